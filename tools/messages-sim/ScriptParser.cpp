#include "ScriptParser.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

const int kSyntaxError = -2741;

class Reader
{
public:
    explicit Reader(const QString &s)
        : m_s(s)
    { }

    qsizetype pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_s.size(); }

    void expect(QLatin1String fixed)
    {
        if (QStringView(m_s).mid(m_pos, fixed.size()) != fixed) {
            // Point at the first character that differs, as a compiler would.
            qsizetype at = m_pos;
            for (qsizetype i = 0; i < fixed.size() && at < m_s.size() && m_s.at(at) == QLatin1Char(fixed[i]); ++i)
                ++at;
            throw ScriptError(ScriptError::Syntax, at, at + 1,
                at >= m_s.size() ? QStringLiteral("Expected end of line but found end of script.")
                                 : QStringLiteral("Expected end of line, etc. but found unknown token."),
                kSyntaxError);
        }
        m_pos += fixed.size();
    }

    // One of the two service types; the scripting language would take other words as undefined variables,
    // which Messages cannot match to an account.
    QString serviceType()
    {
        for (QLatin1String word : { QLatin1String("iMessage"), QLatin1String("SMS") }) {
            if (QStringView(m_s).mid(m_pos, word.size()) == word) {
                m_pos += word.size();
                return QString(word);
            }
        }
        throw ScriptError(ScriptError::Syntax, m_pos, m_pos + 1,
            QStringLiteral("Expected expression but found unknown token."), kSyntaxError);
    }

    QString stringLiteral()
    {
        const qsizetype start = m_pos;
        if (atEnd() || m_s.at(m_pos) != QLatin1Char('"'))
            throw ScriptError(ScriptError::Syntax, m_pos, m_pos + 1,
                QStringLiteral("Expected “\"” but found unknown token."), kSyntaxError);
        ++m_pos;
        QString out;
        while (true) {
            if (atEnd())
                throw ScriptError(ScriptError::Syntax, start, m_pos,
                    QStringLiteral("Expected “\"” but found end of script."), kSyntaxError);
            const QChar c = m_s.at(m_pos++);
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out.append(c);
                continue;
            }
            if (atEnd())
                throw ScriptError(ScriptError::Syntax, start, m_pos,
                    QStringLiteral("Expected “\"” but found end of script."), kSyntaxError);
            const QChar e = m_s.at(m_pos++);
            switch (e.unicode()) {
            case '"':
            case '\\':
                out.append(e);
                break;
            case 'n':
                out.append(QLatin1Char('\n'));
                break;
            case 'r':
                out.append(QLatin1Char('\r'));
                break;
            case 't':
                out.append(QLatin1Char('\t'));
                break;
            default:
                throw ScriptError(ScriptError::Syntax, m_pos - 2, m_pos,
                    QStringLiteral("Expected “\"” but found unknown token."), kSyntaxError);
            }
        }
    }

private:
    const QString &m_s;
    qsizetype m_pos = 0;
};

} // namespace

ScriptParser::Send ScriptParser::parse(const QString &script)
{
    Reader r(script);
    Send out;
    r.expect(
        QLatin1String("tell application \"Messages\"\n    set targetAccount to 1st account whose service type = "));
    out.service = r.serviceType();
    r.expect(QLatin1String("\n    set targetParticipant to participant "));
    const qsizetype handleStart = r.pos();
    out.handle = r.stringLiteral();
    if (out.handle.isEmpty() || out.handle.contains(QChar(0)))
        throw ScriptError(ScriptError::Syntax, handleStart, r.pos(),
            QStringLiteral("Expected expression but found unknown token."), kSyntaxError);
    r.expect(QLatin1String(" of targetAccount\n    "));
    out.sendStart = r.pos();
    r.expect(QLatin1String("send "));
    out.text = r.stringLiteral();
    r.expect(QLatin1String(" to targetParticipant"));
    out.sendEnd = r.pos();
    r.expect(QLatin1String("\nend tell"));
    if (!r.atEnd() && r.pos() == script.size() - 1 && script.back() == QLatin1Char('\n'))
        return out;
    if (!r.atEnd())
        throw ScriptError(ScriptError::Syntax, r.pos(), r.pos() + 1,
            QStringLiteral("Expected end of line but found unknown token."), kSyntaxError);
    return out;
}

QString ScriptParser::decode(const QByteArray &script)
{
    if (script.startsWith("\xEF\xBB\xBF"))
        throw ScriptError(ScriptError::Syntax, 0, 1, QStringLiteral("Expected expression but found unknown token."),
            kSyntaxError);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(script);
    if (utf8.hasError()) {
        // Pointed at the first character that is not what it should be.
        const qsizetype at = std::max<qsizetype>(0, text.indexOf(QChar::ReplacementCharacter));
        throw ScriptError(ScriptError::Syntax, at, at + 1,
            QStringLiteral("Expected expression but found unknown token."), kSyntaxError);
    }
    return text;
}

ScriptParser::Send ScriptParser::parse(const QByteArray &script)
{
    return parse(decode(script));
}
