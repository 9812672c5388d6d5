#pragma once

#include <QString>
#include <exception>

// A script that Messages refused, reported the way osascript reports it: character range, kind, message and
// error number, e.g. `157:259: execution error: Messages got an error: … (-1728)`.
class ScriptError : public std::exception
{
public:
    enum Kind { Syntax, Execution };

    ScriptError(Kind kind, qsizetype start, qsizetype end, QString message, int number)
        : m_kind(kind)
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
    const char *what() const noexcept override { return "script error"; }

    // The one line osascript writes on standard error.
    QString osascriptLine() const
    {
        return QStringLiteral("%1:%2: %3: %4 (%5)")
            .arg(m_start)
            .arg(m_end)
            .arg(m_kind == Syntax ? QStringLiteral("syntax error") : QStringLiteral("execution error"))
            .arg(m_message)
            .arg(m_number);
    }

private:
    Kind m_kind;
    qsizetype m_start;
    qsizetype m_end;
    QString m_message;
    int m_number;
};
