/*
 * Steps through an XML document held in memory and reports starts, ends and runs of text as views
 * into its bytes, copying little. next() takes one step and leaves the name, attributes or text in
 * the scanner; the reading and skipping methods call it until the element whose start was just
 * reported has ended. Entities stay undecoded until xmlText is applied. The caller's bytes must
 * outlive the scanner and the views, and an error is final.
 */
#include "XmlScanner.h"

#include <QStringDecoder>
#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "x:row" and "row" give the same name, so callers need not know which prefix a writer chose.
QByteArrayView withoutPrefix(QByteArrayView name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i] == ':')
            return name.sliced(i + 1);
    return name;
}

// Whether raw text reads as itself: no entity and no carriage return in it.
bool isPlain(QByteArrayView text)
{
    for (const char c : text)
        if (c == '&' || c == '\r')
            return false;
    return true;
}

// The first occurrence of what in the range, or null when there is none.
const char *find(const char *from, const char *end, QByteArrayView what)
{
    const QByteArrayView rest(from, end - from);
    const qsizetype at = rest.indexOf(what);
    return at < 0 ? nullptr : from + at;
}

// Zero, surrogates and values past U+10FFFF are no characters XML can name, so they become the
// replacement character. fromUcs4 writes a code above U+FFFF as two QChars.
void appendCodePoint(QString &out, uint code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
        out.append(QChar::ReplacementCharacter);
    else
        out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
}

} // namespace

// Copies the stretches between special characters whole; start marks the first byte not yet
// copied. In "a&amp;b" the "&" at 1 copies "a", the entity up to the semicolon at 5 adds "&", and
// start becomes 6, leaving "b" for the last append. The cuts fall on ASCII bytes, so no UTF-8
// sequence is split.
QString xmlText(QByteArrayView raw)
{
    if (isPlain(raw))
        return QString::fromUtf8(raw);
    QString out;
    out.reserve(raw.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c != '&' && c != '\r')
            continue;
        out.append(QString::fromUtf8(raw.sliced(start, i - start)));
        if (c == '\r') {
            out.append(QLatin1Char('\n'));
            // XML reads "\r\n" as one line break, so the "\n" after a "\r" is passed over.
            if (i + 1 < raw.size() && raw.at(i + 1) == '\n')
                ++i;
            start = i + 1;
            continue;
        }
        const qsizetype semicolon = raw.indexOf(';', i);
        // Without a semicolon the entity is empty, matches no name, and the "&" is kept as
        // written.
        const QByteArrayView entity = semicolon < 0 ? QByteArrayView() : raw.sliced(i + 1, semicolon - i - 1);
        if (entity == "lt")
            out.append(QLatin1Char('<'));
        else if (entity == "gt")
            out.append(QLatin1Char('>'));
        else if (entity == "amp")
            out.append(QLatin1Char('&'));
        else if (entity == "quot")
            out.append(QLatin1Char('"'));
        else if (entity == "apos")
            out.append(QLatin1Char('\''));
        else if (entity.size() > 1 && entity.size() <= 10 && entity.at(0) == '#') {
            bool ok = false;
            // "#x41" is read from its third character in base 16 and "#65" from its second in base
            // 10; both give "A".
            const uint code = entity.at(1) == 'x' || entity.at(1) == 'X' ? entity.sliced(2).toUInt(&ok, 16)
                                                                         : entity.sliced(1).toUInt(&ok, 10);
            if (ok)
                appendCodePoint(out, code);
            else
                out.append(QChar::ReplacementCharacter);
        } else {
            // An entity no spreadsheet writes: kept as written.
            out.append(QLatin1Char('&'));
            start = i + 1;
            continue;
        }
        i = semicolon;
        start = i + 1;
    }
    out.append(QString::fromUtf8(raw.sliced(start)));
    return out;
}

XmlScanner::XmlScanner(QByteArrayView xml)
{
    // UTF-16 is converted to UTF-8 first, because the scanning compares single bytes. The result
    // is held in a member, since the views handed out then point into it and not into the caller's
    // bytes.
    if (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(xml.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        m_converted = QString(decoder.decode(xml.sliced(2))).toUtf8();
        xml = m_converted;
    } else if (xml.startsWith("\xEF\xBB\xBF")) {
        xml = xml.sliced(3);
    }
    m_p = xml.data();
    m_end = xml.data() + xml.size();
}

XmlScanner::Kind XmlScanner::next()
{
    // After the end or an error, further calls repeat the same answer. The null position left by
    // fail() must not reach the loop below, which would read through it.
    if (m_kind == Kind::EndOfDocument || (m_kind == Kind::Error && m_p == nullptr))
        return m_kind;
    // An empty element such as <v/> was reported as a start; its end follows here without moving
    // on, and m_name still holds its name. Callers can so treat <v/> and <v></v> alike.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        --m_depth;
        return m_kind = Kind::End;
    }
    auto fail = [this] {
        m_p = nullptr;
        return m_kind = Kind::Error;
    };
    while (m_p < m_end) {
        if (*m_p != '<') {
            const char *lt = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            const char *stop = lt ? lt : m_end;
            m_text = QByteArrayView(m_p, stop - m_p);
            m_cdata = false;
            m_p = stop;
            // White space between elements outside any element is no text.
            if (m_depth == 0)
                continue;
            return m_kind = Kind::Text;
        }
        const char *p = m_p + 1;
        if (p >= m_end)
            return fail();
        if (*p == '?') {
            const char *close = find(p, m_end, "?>");
            if (!close)
                return fail();
            m_p = close + 2;
            continue;
        }
        if (*p == '!') {
            const QByteArrayView rest(p, m_end - p);
            if (rest.startsWith("!--")) {
                const char *close = find(p + 3, m_end, "-->");
                if (!close)
                    return fail();
                m_p = close + 3;
                continue;
            }
            // The content is flagged as CDATA because "&" stands for itself there and must not be
            // decoded.
            if (rest.startsWith("![CDATA[")) {
                const char *close = find(p + 8, m_end, "]]>");
                if (!close)
                    return fail();
                m_text = QByteArrayView(p + 8, close - (p + 8));
                m_cdata = true;
                m_p = close + 3;
                return m_kind = Kind::Text;
            }
            // A DOCTYPE, with an internal subset in brackets or without.
            const char *bracket = static_cast<const char *>(std::memchr(p, '[', size_t(m_end - p)));
            const char *gt = static_cast<const char *>(std::memchr(p, '>', size_t(m_end - p)));
            if (!gt)
                return fail();
            // Declarations inside the brackets have their own ">", so with a "[" before the first
            // ">" the DOCTYPE ends at "]>" instead.
            if (bracket && bracket < gt) {
                const char *close = find(bracket, m_end, "]>");
                if (!close)
                    return fail();
                gt = close + 1;
            }
            m_p = gt + 1;
            continue;
        }
        const bool end = *p == '/';
        if (end)
            ++p;
        const char *nameStart = p;
        while (p < m_end && !isSpace(*p) && *p != '>' && *p != '/')
            ++p;
        // A tag without a name, or one the document breaks off in, is an error.
        if (p == nameStart || p >= m_end)
            return fail();
        m_name = withoutPrefix(QByteArrayView(nameStart, p - nameStart));
        const char *attributesStart = p;
        // The tag ends at the first '>' outside a quoted value.
        char quote = 0;
        while (p < m_end && (quote || *p != '>')) {
            if (quote && *p == quote)
                quote = 0;
            else if (!quote && (*p == '"' || *p == '\''))
                quote = *p;
            ++p;
        }
        if (p >= m_end)
            return fail();
        // The slash of an empty element is cut off the attributes. For "<a>" p equals
        // attributesStart, so the name's last letter isn't tested.
        const bool empty = !end && p > attributesStart && p[-1] == '/';
        m_attributes = QByteArrayView(attributesStart, (empty ? p - 1 : p) - attributesStart);
        m_p = p + 1;
        if (end) {
            // An end tag with nothing open is an error. Nesting is followed by count; the name is
            // not compared with the start tag's.
            if (m_depth == 0)
                return fail();
            --m_depth;
            return m_kind = Kind::End;
        }
        ++m_depth;
        m_pendingEnd = empty;
        return m_kind = Kind::Start;
    }
    // The bytes ran out with elements still open, so the document was cut short.
    if (m_depth != 0)
        return fail();
    return m_kind = Kind::EndOfDocument;
}

std::optional<QString> XmlScanner::attribute(QByteArrayView name) const
{
    const std::optional<QByteArrayView> raw = rawAttribute(name);
    if (!raw)
        return std::nullopt;
    return xmlText(*raw);
}

// Walks the attributes afresh at each call and returns the first match by local name, so "r:id" is
// found as "id". The value is still escaped; attribute() decodes it. Markup that isn't
// name="value" ends the search with nullopt, as if the attribute were absent.
std::optional<QByteArrayView> XmlScanner::rawAttribute(QByteArrayView name) const
{
    const char *p = m_attributes.data();
    const char *const end = p + m_attributes.size();
    while (p < end) {
        while (p < end && isSpace(*p))
            ++p;
        const char *nameStart = p;
        while (p < end && *p != '=' && !isSpace(*p))
            ++p;
        const QByteArrayView found = withoutPrefix(QByteArrayView(nameStart, p - nameStart));
        while (p < end && isSpace(*p))
            ++p;
        if (p >= end || *p != '=')
            return std::nullopt;
        ++p;
        while (p < end && isSpace(*p))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            return std::nullopt;
        const char quote = *p++;
        const char *valueStart = p;
        while (p < end && *p != quote)
            ++p;
        if (p >= end)
            return std::nullopt;
        if (found == name)
            return QByteArrayView(valueStart, p - valueStart);
        ++p;
    }
    return std::nullopt;
}

QString XmlScanner::text() const
{
    return m_cdata ? QString::fromUtf8(m_text) : xmlText(m_text);
}

// Call right after a start: depth begins at 1 for that element, and its end tag is consumed. Text
// of nested elements is joined in as well.
QString XmlScanner::readElementText()
{
    QString out;
    int depth = 1;
    while (depth > 0 && !atEnd()) {
        switch (next()) {
        case Kind::Start:
            ++depth;
            break;
        case Kind::End:
            --depth;
            break;
        case Kind::Text:
            out += text();
            break;
        default:
            break;
        }
    }
    return out;
}

// Call right after a start, like readElementText. The view points into the document or, when
// decoding or joining was needed, into m_scratch, which a later call may overwrite: use or copy it
// before then.
QByteArrayView XmlScanner::readElementBytes()
{
    // Most elements hold one run of plain text: that is handed out as it stands in the document.
    QByteArrayView first;
    bool firstPlain = false;
    bool firstCdata = false;
    QString gathered;
    int texts = 0;
    int depth = 1;
    while (depth > 0 && !atEnd()) {
        switch (next()) {
        case Kind::Start:
            ++depth;
            break;
        case Kind::End:
            --depth;
            break;
        case Kind::Text:
            if (texts == 0) {
                // Kept aside because the next step may replace m_text before it is known whether
                // more text follows.
                first = m_text;
                firstCdata = m_cdata;
                firstPlain = m_cdata || isPlain(m_text);
            } else {
                // A second run means the bytes no longer lie together, so the first is decoded
                // now. In "1<!-- -->2" the comment splits the text, and gathered becomes "12".
                if (texts == 1)
                    gathered = firstCdata ? QString::fromUtf8(first) : xmlText(first);
                gathered += text();
            }
            ++texts;
            break;
        default:
            break;
        }
    }
    if (texts == 0)
        return QByteArrayView();
    if (texts == 1 && firstPlain)
        return first;
    // Encoded back to UTF-8, so the caller gets the same kind of bytes as from the direct view.
    m_scratch = (texts == 1 ? (firstCdata ? QString::fromUtf8(first) : xmlText(first)) : gathered).toUtf8();
    return m_scratch;
}

// Moves past the end tag of the element just started. An empty element works too, as its pending
// end brings the depth to 0.
void XmlScanner::skipElement()
{
    int depth = 1;
    while (depth > 0 && !atEnd()) {
        const Kind kind = next();
        if (kind == Kind::Start)
            ++depth;
        else if (kind == Kind::End)
            --depth;
    }
}
