/*
 * Turns the bytes of a vCard file into cards, each a list of decoded properties, and notes what
 * was passed over. LineFeeder settles the text encoding and cuts chunks into physical lines;
 * Reader joins these into logical lines, decides from the head of each whether its value is worth
 * keeping, and assembles the cards. A logical line is handled only when the next one starts or the
 * input ends, so finish() has to follow the last chunk. Values keep their backslash escapes;
 * split() and unescape() resolve them afterwards.
 */
#include "VCardParser.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QStringDecoder>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Everything else (PHOTO, LOGO, SOUND, KEY, NOTE, ADR, …) is stepped over without being decoded or kept.
bool isWanted(const QByteArray &name)
{
    // Upper case, as parseHead() makes the names. A property missing here never reaches a card,
    // because decideHead() drops its value.
    static const QSet<QByteArray> wanted = {
        "BEGIN",
        "END",
        "VERSION",
        "AGENT",
        "UID",
        "X-ABUID",
        "N",
        "FN",
        "NICKNAME",
        "ORG",
        "TEL",
        "EMAIL",
        "X-ABLABEL",
        "KIND",
        "X-ADDRESSBOOKSERVER-KIND",
        "MEMBER",
        "X-ADDRESSBOOKSERVER-MEMBER",
        "CATEGORIES",
        "X-ABSHOWAS",
    };
    return wanted.contains(name);
}

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Answers -1 for anything but a hexadecimal digit, which is how decodeQuotedPrintable() tells an
// escape from a plain "=".
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray unquoted(QByteArrayView v)
{
    QByteArray out = v.trimmed().toByteArray();
    out.replace('"', QByteArray());
    return out;
}

// The parts of `text` between separators that are not inside double quotes.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    // The parts are views into `text`, which must outlive them. There is at least one part, even
    // for empty text, and parseHead() relies on that when it takes the first.
    QList<QByteArrayView> out;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == separator && !quoted) {
            out.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    out.append(text.sliced(start));
    return out;
}

// What stands before the colon of a property. It stays invalid until parseHead() has got through
// the whole of it.
struct Head
{
    bool valid = false;
    QByteArray group;
    QByteArray name;
    QStringList types;
    QByteArray encoding; // upper-cased
    QByteArray charset;
};

// "item1.TEL;TYPE=cell,voice;PREF" gives group "item1", name "TEL" and the types "cell", "voice"
// and "PREF". The group is lower-cased and the name upper-cased, so later comparisons needn't mind
// case.
Head parseHead(QByteArrayView head)
{
    Head h;
    const QList<QByteArrayView> tokens = splitOutsideQuotes(head, ';');
    const QByteArrayView first = tokens.first().trimmed();
    const qsizetype dot = first.lastIndexOf('.');
    const QByteArrayView name = dot >= 0 ? first.sliced(dot + 1) : first;
    if (name.isEmpty())
        return h;
    // This is what tells a property from stray text: "See you at 10:30" has blanks before its
    // colon and is refused.
    for (const char c : name) {
        if (!isNameChar(c))
            return h;
    }
    h.name = name.toByteArray().toUpper();
    // With a leading dot, as in ".TEL", the name counts and the group stays empty.
    if (dot > 0)
        h.group = first.first(dot).toByteArray().toLower();
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const QByteArrayView t = tokens[i].trimmed();
        if (t.isEmpty())
            continue;
        const qsizetype eq = t.indexOf('=');
        if (eq < 0) {
            // Version 2.1 writes parameters bare: TEL;CELL;PREF, N;QUOTED-PRINTABLE.
            const QByteArray upper = t.toByteArray().toUpper();
            // A bare word is either one of these encodings or a type; there is no parameter name
            // to tell them apart.
            if (upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "B" || upper == "8BIT" || upper == "7BIT")
                h.encoding = upper;
            else
                h.types.append(QString::fromUtf8(t));
            continue;
        }
        const QByteArray param = t.first(eq).trimmed().toByteArray().toUpper();
        const QByteArrayView value = t.sliced(eq + 1);
        if (param == "TYPE") {
            // 4.0 quotes the whole list: TYPE="cell,voice".
            const QByteArray list = unquoted(value);
            for (const QByteArrayView part : splitOutsideQuotes(list, ',')) {
                const QByteArray type = part.trimmed().toByteArray();
                if (!type.isEmpty())
                    h.types.append(QString::fromUtf8(type));
            }
        } else if (param == "ENCODING") {
            // Upper-cased for the comparisons in decideHead() and handle(). Parameters not named
            // in this chain are ignored.
            h.encoding = unquoted(value).toUpper();
        } else if (param == "CHARSET") {
            h.charset = unquoted(value);
        }
    }
    h.valid = true;
    return h;
}

// Gives bytes, not text: "=C3=A9" becomes the two bytes C3 A9, which toText() then reads as one
// letter. A "=" without two hexadecimal digits after it is kept as it stands.
QByteArray decodeQuotedPrintable(QByteArrayView raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '=' && i + 2 < raw.size()) {
            const int hi = hexValue(raw[i + 1]);
            const int lo = hexValue(raw[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                // Two digits are stepped over here, and the loop itself steps over the third
                // character.
                i += 2;
                continue;
            }
        }
        if (c == '=' && i == raw.size() - 1)
            break; // a soft break that ended the value
        out.append(c);
    }
    return out;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// Drops control characters (NUL and the like from binary junk, CR from quoted-printable line ends).
QString withoutControls(QString s)
{
    // Line feeds and tabs stay, since a decoded value may hold several lines.
    s.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) || c.unicode() == 0x7f;
    });
    return s;
}

// Assembles logical lines and cards from physical lines. A logical line opens in start(), grows in
// append(), has its head settled by scanHead() and decideHead(), and is closed by flush(), which
// passes a kept one to handle(). Once m_skip is set its further lines are still recognised as
// belonging to it, but not stored.
class Reader
{
public:
    void line(QByteArrayView l);
    // A line too long to hold: it and its continuation lines are stepped over, as an oversized value is.
    void junkLine();
    void finish();
    // Moves the cards out, so it is for one call, after finish().
    QList<VCardParser::Card> takeCards() { return std::move(m_cards); }
    QList<VCardParser::Skipped> takeSkipped() { return std::move(m_skipped); }

private:
    void start(QByteArrayView l);
    void append(QByteArrayView l);
    void scanHead();
    void decideHead(qsizetype colon);
    void flush();
    void handle(const Head &h, QByteArrayView raw);
    void endCard();
    QString toText(const QByteArray &bytes, const QByteArray &charset);
    QStringDecoder *decoderFor(const QByteArray &charset);
    void skipped(qsizetype line, const QString &reason);

    static inline const QString kLongLine = QStringLiteral("A line longer than 4 MB was skipped.");
    static inline const QString kNotAProperty = QStringLiteral("A line that isn't a vCard property was skipped.");
    static inline const QString kTooManyProperties
        = QStringLiteral("A card holds more than 10,000 properties; the rest of it was skipped.");
    static inline const QString kAgent = QStringLiteral("A card embedded in an AGENT property was skipped.");
    static inline const QString kCutOff = QStringLiteral("The file ends inside a card; what was read of it is kept.");
    static inline const QString kNoEnd = QStringLiteral("A card has no END; it was read up to the next card.");

    // Bounds the search for the colon in scanHead().
    static constexpr qsizetype maxHead = 64 * 1024;

    QList<VCardParser::Card> m_cards;
    QList<VCardParser::Skipped> m_skipped;
    qsizetype m_lineNumber = 0; // of the physical line being read
    qsizetype m_startLine = 0; // of the logical line being assembled
    // The last property was one the address book does not use: lines that follow it without being
    // properties are its irregularly folded data (2.1 photos), not a loss.
    bool m_afterUnwanted = false;
    bool m_blank = false;
    bool m_junk = false;
    bool m_propertiesFull = false;
    // The logical line being assembled from its physical lines.
    QByteArray m_buf;
    bool m_have = false;
    bool m_skip = false; // unwanted, oversized or junk: its further lines are stepped over
    bool m_headDone = false;
    // Where scanHead() goes on when a folded line adds to the head, so no byte is looked at twice.
    qsizetype m_scan = 0;
    bool m_quoted = false;
    // The first colon of all, quoted or not; the fallback when no colon is found outside quotes.
    qsizetype m_firstColon = -1;
    qsizetype m_valueStart = 0;
    Head m_head;
    bool m_qp = false;
    bool m_softBreak = false; // the last line of a quoted-printable value ended in "="
    // The card being read.
    bool m_inCard = false;
    int m_depth = 0; // inside a 2.1 AGENT's embedded card
    bool m_lastWasAgent = false;
    VCardParser::Card m_card;
    // One decoder for each charset met, by lower-cased name; null for a name Qt doesn't know.
    QHash<QByteArray, std::shared_ptr<QStringDecoder>> m_decoders;
};

bool isEndLine(QByteArrayView l)
{
    return l.trimmed().compare("END:VCARD", Qt::CaseInsensitive) == 0;
}

void Reader::skipped(qsizetype line, const QString &reason)
{
    for (VCardParser::Skipped &s : m_skipped) {
        if (s.reason == reason) {
            ++s.count;
            return;
        }
    }
    m_skipped.append({ line, reason, 1 });
}

void Reader::line(QByteArrayView l)
{
    ++m_lineNumber;
    // Files joined by concatenation carry a byte-order mark at the start of each.
    if (l.startsWith("\xEF\xBB\xBF"))
        l = l.sliced(3);
    // END:VCARD is never taken as the rest of a value: a last value that ends in "=" would
    // otherwise swallow the end of its card.
    if (m_have && m_headDone && m_qp && m_softBreak && !isEndLine(l)) {
        // A quoted-printable soft line break: the value goes on in this line, which is not indented.
        if (!m_skip) {
            // Removes the "=" that marked the break, so the two halves meet without it.
            m_buf.chop(1);
            append(l);
        }
        // Asked of the line, not of m_buf, which is empty when the value is being skipped.
        m_softBreak = l.endsWith('=');
        return;
    }
    // An indented line continues the one before and loses just its first blank: "FN:Jo" followed
    // by " hn" gives "John". An empty line is no continuation.
    if (m_have && !l.isEmpty() && (l[0] == ' ' || l[0] == '\t')) {
        if (!m_skip)
            append(l.sliced(1));
        // The fold may have come within the head, before its colon.
        if (!m_headDone && !m_skip)
            scanHead();
        m_softBreak = m_qp && l.endsWith('=');
        return;
    }
    // Only now is it certain that the previous logical line has no more to come.
    flush();
    start(l);
}

void Reader::junkLine()
{
    flush();
    ++m_lineNumber;
    // Opens an empty logical line in place of the long one, so that indented lines after it are
    // stepped over too. With the head marked as done, flush() doesn't report it a second time.
    start(QByteArrayView());
    m_skip = true;
    m_headDone = true;
    if (m_inCard)
        skipped(m_lineNumber, kLongLine);
}

void Reader::start(QByteArrayView l)
{
    m_have = true;
    m_startLine = m_lineNumber;
    // Blank lines between properties are not worth a note.
    m_blank = l.trimmed().isEmpty();
    m_junk = false;
    m_buf.clear();
    m_skip = false;
    m_headDone = false;
    m_scan = 0;
    m_quoted = false;
    m_firstColon = -1;
    m_valueStart = 0;
    m_head = Head();
    m_qp = false;
    append(l);
    // append() may already have refused the line as too long and emptied the buffer.
    if (!m_skip)
        scanHead();
    m_softBreak = m_qp && l.endsWith('=');
}

void Reader::append(QByteArrayView l)
{
    // The limit holds for the whole logical line, head included, and is checked before the bytes
    // are added, so m_buf never grows past it.
    if (m_buf.size() + l.size() > VCardParser::maxValueBytes) {
        if (m_inCard)
            skipped(m_startLine,
                m_headDone ? QStringLiteral("A %1 value longer than 4 MB was skipped.").arg(QLatin1String(m_head.name))
                           : QStringLiteral("A value longer than 4 MB was skipped."));
        m_skip = true;
        // Marked as done so that neither scanHead() nor flush() looks for a head in the emptied
        // buffer.
        m_headDone = true;
        m_buf.clear();
        return;
    }
    m_buf.append(l);
}

// Looks for the first colon outside quotes: in TEL;TYPE="a:b":123 the colon at 11 is only
// remembered and the one at 14 ends the head. Without one it returns with the head open, and a
// folded line may still bring it.
void Reader::scanHead()
{
    while (m_scan < m_buf.size()) {
        const char c = m_buf[m_scan];
        if (c == '"') {
            m_quoted = !m_quoted;
        } else if (c == ':') {
            if (m_firstColon < 0)
                m_firstColon = m_scan;
            if (!m_quoted) {
                decideHead(m_scan);
                return;
            }
        }
        ++m_scan;
        if (m_scan > maxHead) {
            // No head is this long: an unbalanced quote (2.1 has no quoting) or junk.
            if (m_firstColon >= 0) {
                // Settles for the first colon, even though a quote seemed to be open there.
                decideHead(m_firstColon);
            } else {
                m_skip = true;
                m_headDone = true;
                m_buf.clear();
            }
            return;
        }
    }
}

// Takes the position of the colon in m_buf: for "FN:Ann" it is 2 and the value starts at 3.
// Deciding this early spares the memory of long unwanted values, whose further lines are never
// stored.
void Reader::decideHead(qsizetype colon)
{
    m_headDone = true;
    m_head = parseHead(QByteArrayView(m_buf).first(colon));
    m_valueStart = colon + 1;
    // Needed before the physical line ends, since start() and line() use it to tell whether a
    // closing "=" is a soft break.
    m_qp = m_head.encoding == "QUOTED-PRINTABLE";
    if (!m_head.valid) {
        m_junk = true;
        m_skip = true;
        m_buf.clear();
    } else if (!isWanted(m_head.name)) {
        m_afterUnwanted = true;
        m_skip = true;
        m_buf.clear();
    } else if (m_head.name != "END") {
        m_afterUnwanted = false;
    }
}

void Reader::flush()
{
    if (!m_have)
        return;
    m_have = false;
    // The line ended with a quote still open. In FN;X="a:Ann the head is then taken up to the
    // colon, and "Ann" is the value.
    if (!m_headDone && !m_skip && m_firstColon >= 0)
        decideHead(m_firstColon);
    // Stray text is noted only inside a card of the file itself; outside cards, in an embedded
    // card or after an unwanted property it is passed over silently.
    if ((m_junk || (!m_headDone && !m_skip)) && m_inCard && m_depth == 0 && !m_blank && !m_afterUnwanted)
        skipped(m_startLine, kNotAProperty);
    if (m_skip || !m_headDone)
        return;
    handle(m_head, QByteArrayView(m_buf).sliced(m_valueStart));
}

// Takes a complete logical line and moves the card along: BEGIN opens, END closes, anything else
// becomes a property of the open card.
void Reader::handle(const Head &h, QByteArrayView raw)
{
    if (h.name == "BEGIN") {
        if (raw.trimmed().compare("VCARD", Qt::CaseInsensitive) != 0)
            return;
        if (!m_inCard) {
            m_inCard = true;
            m_card.line = m_startLine;
        } else if (m_lastWasAgent) {
            // The embedded card's own END has to be matched first, so the levels are counted;
            // otherwise it would close the card around it.
            ++m_depth;
            skipped(m_startLine, kAgent);
        } else {
            // The card before had no END.
            skipped(m_card.line, kNoEnd);
            // The unfinished card is kept with what it has, and the new one starts at once.
            endCard();
            m_inCard = true;
            m_card.line = m_startLine;
        }
        m_afterUnwanted = false;
        m_lastWasAgent = false;
        return;
    }
    if (h.name == "END") {
        if (raw.trimmed().compare("VCARD", Qt::CaseInsensitive) != 0)
            return;
        // Inside an embedded card END leads one level out; at level 0 it closes the card itself.
        if (m_depth > 0)
            --m_depth;
        else if (m_inCard)
            endCard();
        return;
    }
    // An embedded card can hold an AGENT of its own: its card is one level deeper, not a person of the file.
    m_lastWasAgent = m_inCard && h.name == "AGENT" && raw.trimmed().isEmpty();
    // Properties outside a card or within an embedded one belong to no person of the file.
    if (!m_inCard || m_depth > 0 || h.name == "AGENT")
        return;
    if (h.name == "VERSION") {
        m_card.version = raw.trimmed().toByteArray();
        return;
    }
    // Comes after END has been dealt with, so a card that is full can still be closed. The excess
    // is noted once for each card.
    if (m_card.properties.size() >= VCardParser::maxProperties) {
        if (!m_propertiesFull)
            skipped(m_startLine, kTooManyProperties);
        m_propertiesFull = true;
        return;
    }
    // The transfer encoding is undone first and the charset applied to the resulting bytes; a
    // letter of several bytes may be spread over several escapes.
    QByteArray bytes;
    if (h.encoding == "QUOTED-PRINTABLE") {
        bytes = decodeQuotedPrintable(raw);
    } else if (h.encoding == "BASE64" || h.encoding == "B") {
        bytes = QByteArray::fromBase64(raw.toByteArray());
    } else {
        bytes = raw.toByteArray();
    }
    m_card.properties.append({ h.group, h.name, h.types, withoutControls(toText(bytes, h.charset)) });
}

void Reader::endCard()
{
    m_cards.append(std::move(m_card));
    // A moved-from card has no dependable content, so the next one starts from a fresh object,
    // with the flags of the old card cleared.
    m_card = VCardParser::Card();
    m_inCard = false;
    m_depth = 0;
    m_lastWasAgent = false;
    m_afterUnwanted = false;
    m_propertiesFull = false;
}

void Reader::finish()
{
    // The last line has no successor to push it out, and it may be the very END:VCARD that closes
    // the card.
    flush();
    // A cut-off file: what was read of its last card still counts.
    if (m_inCard) {
        skipped(m_card.line, kCutOff);
        endCard();
    }
}

QStringDecoder *Reader::decoderFor(const QByteArray &charset)
{
    const QByteArray key = charset.toLower();
    auto it = m_decoders.find(key);
    if (it == m_decoders.end()) {
        auto decoder = std::make_shared<QStringDecoder>(key.constData());
        // An unknown charset is remembered as null, so it isn't looked up again for each value.
        // The hash owns the decoder; callers just borrow it.
        it = m_decoders.insert(key, decoder->isValid() ? decoder : nullptr);
    }
    return it->get();
}

// Tries the named charset, then UTF-8, then Windows-1252, and goes on when one finds the bytes
// invalid. The single byte E9 is not valid UTF-8, so without a named charset it is read as "é" by
// the third.
QString Reader::toText(const QByteArray &bytes, const QByteArray &charset)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    const QByteArray cs = charset.toLower();
    if (!cs.isEmpty() && cs != "utf-8" && cs != "utf8" && cs != "us-ascii") {
        if (QStringDecoder *d = decoderFor(cs)) {
            // The decoder is shared between values: state or an error left by the last one must
            // not carry over.
            d->resetState();
            const QString s = d->decode(bytes);
            if (!d->hasError())
                return s;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    // Old exports in the Windows code page say nothing of it.
    if (QStringDecoder *d = decoderFor("windows-1252")) {
        d->resetState();
        return d->decode(bytes);
    }
    // Reached when Qt has no converter for that code page. Latin-1 has a character for each byte,
    // so this can't fail.
    return QString::fromLatin1(bytes);
}

// Cuts a stream of bytes into physical lines for the reader. The text arrives as UTF-8: a UTF-8 byte-order
// mark is dropped, UTF-16 (with a mark, or recognised by its zero bytes) is converted as it comes.
class LineFeeder
{
public:
    void feed(QByteArrayView chunk);
    QList<VCardParser::Card> finish(QList<VCardParser::Skipped> *skipped);

private:
    void lines(bool atEnd);

    // A line this long without a line break is junk; it is dropped and the next line starts afresh.
    static constexpr qsizetype maxLine = VCardParser::maxValueBytes + 64 * 1024;

    Reader m_reader;
    bool m_started = false;
    // Lives from chunk to chunk, because a chunk may end in the middle of a UTF-16 character.
    std::optional<QStringDecoder> m_utf16;
    bool m_crOnly = false;
    bool m_separatorKnown = false;
    // The start of an overlong line has been thrown away, and the rest, up to its line break,
    // still has to go.
    bool m_dropping = false;
    // The beginning of a line whose end has not arrived yet.
    QByteArray m_pending;
};

// May be called with chunks of any length. The encoding is judged once, from the first chunk.
void LineFeeder::feed(QByteArrayView chunk)
{
    if (!m_started) {
        m_started = true;
        if (chunk.startsWith("\xEF\xBB\xBF")) {
            chunk = chunk.sliced(3);
        } else if (chunk.startsWith("\xFF\xFE")) {
            m_utf16.emplace(QStringDecoder::Utf16LE);
            chunk = chunk.sliced(2);
        } else if (chunk.startsWith("\xFE\xFF")) {
            m_utf16.emplace(QStringDecoder::Utf16BE);
            chunk = chunk.sliced(2);
        } else if (chunk.size() >= 4 && chunk[0] != 0 && chunk[1] == 0 && chunk[2] != 0 && chunk[3] == 0) {
            // Without a mark, the zero bytes tell: ASCII letters in little-endian UTF-16 read 42
            // 00 45 00, in big-endian 00 42 00 45.
            m_utf16.emplace(QStringDecoder::Utf16LE);
        } else if (chunk.size() >= 4 && chunk[0] == 0 && chunk[1] != 0 && chunk[2] == 0 && chunk[3] != 0) {
            m_utf16.emplace(QStringDecoder::Utf16BE);
        }
    }
    // Held in a variable because `text` is a view into it. Either way the lines below are cut from
    // bytes that need no further UTF-16 handling.
    const QByteArray converted = m_utf16 ? QString(m_utf16->decode(chunk)).toUtf8() : QByteArray();
    const QByteArrayView text = m_utf16 ? QByteArrayView(converted) : chunk;
    // Settled by the first chunk that has a line break and not changed after that; one with
    // neither character leaves the question open.
    if (!m_separatorKnown) {
        // Classic Mac files end lines with CR alone.
        if (text.indexOf('\n') >= 0)
            m_separatorKnown = true;
        else if (text.indexOf('\r') >= 0)
            m_separatorKnown = m_crOnly = true;
    }
    m_pending.append(text);
    lines(false);
}

// Hands on the complete lines and keeps the rest: of "FN:Ann", CR, LF, "TEL:1" the first goes to
// the reader and "TEL:1" waits in m_pending, unless `atEnd` says that nothing follows.
void LineFeeder::lines(bool atEnd)
{
    const char separator = m_crOnly ? '\r' : '\n';
    const char *const begin = m_pending.constData();
    const char *p = begin;
    const char *const end = begin + m_pending.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, separator, size_t(end - p)));
        if (!nl && !atEnd)
            break;
        const char *e = nl ? nl : end;
        // Takes the CR off a CR LF pair, which would otherwise end up in the value and hide a
        // closing "=".
        if (!m_crOnly && e > p && e[-1] == '\r')
            --e;
        // This tail is not given to the reader, to which junkLine() has already announced the
        // line.
        if (m_dropping)
            m_dropping = false; // the end of a line that was too long
        else
            m_reader.line(QByteArrayView(p, e - p));
        p = nl ? nl + 1 : end;
    }
    // Done after the loop, as the views passed to the reader and the pointers here all point into
    // m_pending.
    m_pending.remove(0, p - begin);
    if (m_pending.size() > maxLine) {
        m_pending.clear();
        m_dropping = true;
        m_reader.junkLine();
    }
}

QList<VCardParser::Card> LineFeeder::finish(QList<VCardParser::Skipped> *skipped)
{
    // The last line of a file often has no line break; it is handed over as it is, before the
    // reader closes.
    lines(true);
    m_reader.finish();
    // Replaces what the caller's list held, rather than adding to it.
    if (skipped)
        *skipped = m_reader.takeSkipped();
    return m_reader.takeCards();
}

} // namespace

QList<VCardParser::Card> VCardParser::parse(QByteArrayView bytes, QList<Skipped> *skipped)
{
    LineFeeder feeder;
    feeder.feed(bytes);
    return feeder.finish(skipped);
}

QList<VCardParser::Card> VCardParser::parse(QIODevice &device, QList<Skipped> *skipped)
{
    LineFeeder feeder;
    QByteArray chunk;
    while (!device.atEnd()) {
        chunk = device.read(chunkBytes);
        // A read that brings nothing ends the loop even if the device doesn't report its end, as
        // after a read error. The cards read so far are still returned.
        if (chunk.isEmpty())
            break;
        feeder.feed(chunk);
    }
    return feeder.finish(skipped);
}

// Splits at separators that are not escaped and unescapes each part: "Smith;Ann\;Bo;" at ";" gives
// "Smith", "Ann;Bo" and an empty part. Empty parts are kept, so positions in a structured value
// hold; an empty value gives one empty part.
QStringList VCardParser::split(const QString &value, QChar separator)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            // Both characters are kept as a pair, so an escaped separator doesn't split and
            // unescape() still sees the escape whole.
            part.append(c);
            part.append(value.at(++i));
        } else if (c == separator) {
            parts.append(unescape(part));
            part.clear();
        } else {
            part.append(c);
        }
    }
    parts.append(unescape(part));
    return parts;
}

// Works from left to right and uses up both characters of an escape, so two backslashes followed
// by "n" give a backslash and an "n", not a line feed. A lone backslash at the end stays.
QString VCardParser::unescape(const QString &text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        const QChar n = text.at(++i);
        if (n == QLatin1Char('n') || n == QLatin1Char('N'))
            out.append(QLatin1Char('\n'));
        else if (n == QLatin1Char(',') || n == QLatin1Char(';') || n == QLatin1Char('\\') || n == QLatin1Char(':'))
            out.append(n);
        else {
            // Not an escape known here: both characters stay, so the "\t" in "C:\temp" is kept as
            // written.
            out.append(c);
            out.append(n);
        }
    }
    return out;
}
