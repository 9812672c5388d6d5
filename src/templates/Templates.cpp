#include "Templates.h"

#include <optional>

const QString &defaultTemplate()
{
    // Signed by nobody: the texts go out from the user's own number, under whatever name they go by.
    static const QString text = QStringLiteral(
        "Hey {first_name}! Something special is coming up and I'm only telling a few people. Want "
        "in?{custom_note}\n---\n{first_name}! I've got a private thing coming up and you were one of the first "
        "people I thought of. Interested?{custom_note}");
    return text;
}

namespace {

bool isSeparator(QStringView line)
{
    qsizetype b = 0;
    qsizetype e = line.size();
    while (b < e && (line[b] == QLatin1Char(' ') || line[b] == QLatin1Char('\t')))
        ++b;
    while (e > b && (line[e - 1] == QLatin1Char(' ') || line[e - 1] == QLatin1Char('\t')))
        --e;
    return line.sliced(b, e - b) == QLatin1String("---");
}

} // namespace

QStringList versions(const QString &of)
{
    QStringList pieces;
    QString chunk;
    bool chunkHasLine = false;
    for (QStringView line : QStringView(of).split(QLatin1Char('\n'))) {
        if (isSeparator(line)) {
            pieces.append(chunk);
            chunk.clear();
            chunkHasLine = false;
            continue;
        }
        if (chunkHasLine)
            chunk.append(QLatin1Char('\n'));
        chunk.append(line);
        chunkHasLine = true;
    }
    pieces.append(chunk);
    QStringList result;
    for (const QString &p : pieces) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            result.append(t);
    }
    return result;
}

int versionIndex(const QString &key, int count)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char byte : key.toUtf8()) {
        h ^= quint64(quint8(byte));
        h *= 0x100000001b3ULL;
    }
    return count <= 0 ? 0 : int(h % quint64(count));
}

namespace {

// One text in braces of a version: where it stands and what it names.
struct Braces
{
    qsizetype at = 0;
    qsizetype length = 0;
    QStringView name;
    QStringView fallback;
    bool hasFallback = false;
};

// The next text in braces from `from` on: a "{" and the first "}" after it, with no "{" or line break
// between; the name is what stands before a "|", the fallback what stands after it.
std::optional<Braces> nextBraces(QStringView text, qsizetype from)
{
    for (qsizetype open = text.indexOf(QLatin1Char('{'), from); open >= 0;
         open = text.indexOf(QLatin1Char('{'), open + 1)) {
        qsizetype close = open + 1;
        while (close < text.size() && text[close] != QLatin1Char('}') && text[close] != QLatin1Char('{')
            && text[close] != QLatin1Char('\n'))
            ++close;
        if (close >= text.size() || text[close] != QLatin1Char('}'))
            continue;
        Braces b;
        b.at = open;
        b.length = close - open + 1;
        const QStringView inner = text.sliced(open + 1, close - open - 1);
        const qsizetype bar = inner.indexOf(QLatin1Char('|'));
        b.name = bar < 0 ? inner : inner.first(bar);
        if (bar >= 0) {
            b.fallback = inner.sliced(bar + 1);
            b.hasFallback = true;
        }
        return b;
    }
    return std::nullopt;
}

const QStringView kFirstNameName = u"first_name";
const QStringView kCustomNoteName = u"custom_note";

bool namesPlaceholder(const Braces &b, const PlaceholderColumns &columns)
{
    if (b.name == kFirstNameName || (b.name == kCustomNoteName && !b.hasFallback))
        return true;
    return columns.indexOf(b.name) >= 0;
}

} // namespace

QString renderText(const QStringList &versions, const QString &phone, const QString &firstName, const QString &note)
{
    return renderText(versions, phone, firstName, note, PlaceholderColumns(), QStringList()).text;
}

RenderedText renderText(const QStringList &versions, const QString &phone, const QString &firstName,
    const QString &note, const PlaceholderColumns &columns, const QStringList &values)
{
    RenderedText rendered;
    if (versions.isEmpty())
        return rendered;
    const QString &version = versions.at(versionIndex(phone, int(versions.size())));
    const QString trimmedNote = note.trimmed();
    const QString noteText = trimmedNote.isEmpty() ? QString() : QLatin1Char(' ') + trimmedNote;
    // One pass over the version: what a placeholder stands for is never read for placeholders again, so a
    // first name, a note or a cell that holds "{custom_note}" is sent as written.
    QString &text = rendered.text;
    text.reserve(version.size() + firstName.size() + noteText.size());
    qsizetype from = 0;
    for (auto b = nextBraces(version, 0); b; b = nextBraces(version, from)) {
        text.append(QStringView(version).sliced(from, b->at - from));
        from = b->at + b->length;
        const QStringView written = QStringView(version).sliced(b->at, b->length);
        QString value;
        bool named = true;
        if (b->name == kFirstNameName) {
            value = firstName;
        } else if (b->name == kCustomNoteName && !b->hasFallback) {
            // The note brings its own space, or nothing: a note-less text ends at the sentence before it.
            text.append(noteText);
            continue;
        } else if (const int column = columns.indexOf(b->name); column >= 0) {
            value = values.value(column);
        } else {
            named = false;
        }
        if (!named) {
            text.append(written);
        } else if (!value.isEmpty()) {
            text.append(value);
        } else if (b->hasFallback) {
            text.append(b->fallback);
        } else {
            // Nobody receives "Your pick-up time is ."
            return RenderedText { QString(), QStringView(version).sliced(b->at, b->length).toString() };
        }
    }
    text.append(QStringView(version).sliced(from));
    text = text.trimmed();
    return rendered;
}

QStringList unknownPlaceholders(const QString &tmpl, const PlaceholderColumns &columns)
{
    QStringList unknown;
    qsizetype from = 0;
    for (auto b = nextBraces(tmpl, 0); b; b = nextBraces(tmpl, from)) {
        from = b->at + b->length;
        if (b->name.trimmed().isEmpty() || namesPlaceholder(*b, columns))
            continue;
        const QString written = QStringView(tmpl).sliced(b->at, b->length).toString();
        if (!unknown.contains(written))
            unknown.append(written);
    }
    return unknown;
}

QString unknownPlaceholderWarning(const QString &placeholder)
{
    return placeholder + QStringLiteral(" is not a placeholder of this list; it would be sent as written.");
}

QStringList placeholdersOf(const PlaceholderColumns &columns)
{
    QStringList out { kFirstNamePlaceholder, kCustomNotePlaceholder };
    for (int i = 0; i < int(columns.columns().size()); ++i) {
        const QString &column = columns.columns().at(i);
        const QString key = PlaceholderColumns::key(column);
        // A column whose name reads as the first name's or the note's is reached under another spelling,
        // and of two columns that read alike only the first is reached at all.
        if (columns.indexOf(column) == i && key != PlaceholderColumns::key(kFirstNameName)
            && key != PlaceholderColumns::key(kCustomNoteName))
            out.append(QLatin1Char('{') + column + QLatin1Char('}'));
    }
    return out;
}

bool templateIsPersonalised(const QString &tmpl)
{
    return tmpl.contains(kFirstNamePlaceholder) || tmpl.contains(kCustomNotePlaceholder) || versions(tmpl).size() > 1;
}
