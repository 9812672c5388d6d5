#pragma once

#include <UserFacingError.h>

// The transport's failure: the script was not accepted.
class SendError : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};
