#pragma once

#include "UserFacingError.h"

// The address book could not be read; the description says why.
class ContactStoreError : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};
