#pragma once

#include <UserFacingError.h>

// A script that Messages refused, reported the way osascript reports it: character range, kind, message and
// error number, e.g. `157:259: execution error: Messages got an error: … (-1728)`.
class ScriptError : public UserFacingError
{
public:
    enum Kind { Syntax, Execution };

    ScriptError(Kind kind, qsizetype start, qsizetype end, QString message, int number)
        : UserFacingError(osascriptLine(kind, start, end, message, number))
        , m_kind(kind)
        , m_start(start)
        , m_end(end)
        , m_message(std::move(message))
        , m_number(number)
    { }

    Kind kind() const { return m_kind; }
    qsizetype start() const { return m_start; }
    qsizetype end() const { return m_end; }
    QString message() const { return m_message; }
    int number() const { return m_number; }

    // The one line osascript writes on standard error.
    QString osascriptLine() const { return description(); }

private:
    static QString osascriptLine(Kind kind, qsizetype start, qsizetype end, const QString &message, int number)
    {
        return QStringLiteral("%1:%2: %3: %4 (%5)")
            .arg(start)
            .arg(end)
            .arg(kind == Syntax ? QStringLiteral("syntax error") : QStringLiteral("execution error"))
            .arg(message)
            .arg(number);
    }

    Kind m_kind;
    qsizetype m_start;
    qsizetype m_end;
    QString m_message;
    int m_number;
};
