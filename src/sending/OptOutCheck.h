#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

// Who asked not to be texted, as the layer that keeps track of replies knows it; the sending engine asks
// before each text and the preflight before a run.
class OptOutCheck
{
public:
    virtual ~OptOutCheck() = default;
    virtual bool askedNotToBeTexted(const QString &phone) const = 0;
    // Looks for new replies first, off the caller's thread, when the history changed since the last look.
    virtual QCoro::Task<> lookAgain() = 0;
    // False until what was noted earlier has been read: until then nobody can be vouched for.
    virtual bool ready() const = 0;
};
