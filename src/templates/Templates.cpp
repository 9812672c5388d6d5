#include "Templates.h"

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

QString renderText(const QStringList &versions, const QString &phone, const QString &firstName, const QString &note)
{
    if (versions.isEmpty())
        return QString();
    const QString &version = versions.at(versionIndex(phone, int(versions.size())));
    const QString trimmedNote = note.trimmed();
    const QString noteText = trimmedNote.isEmpty() ? QString() : QLatin1Char(' ') + trimmedNote;
    // One pass over the version: what a placeholder stands for is never read for placeholders again, so a
    // first name or a note that holds "{custom_note}" is sent as written.
    QString text;
    text.reserve(version.size() + firstName.size() + noteText.size());
    // The two placeholders cannot overlap (braces only at their ends), so each is looked for past the last.
    qsizetype from = 0;
    qsizetype name = version.indexOf(kFirstNamePlaceholder);
    qsizetype noteAt = version.indexOf(kCustomNotePlaceholder);
    while (name >= 0 || noteAt >= 0) {
        const bool isName = noteAt < 0 || (name >= 0 && name < noteAt);
        const qsizetype at = isName ? name : noteAt;
        text.append(QStringView(version).sliced(from, at - from));
        if (isName) {
            text.append(firstName);
            from = at + kFirstNamePlaceholder.size();
            name = version.indexOf(kFirstNamePlaceholder, from);
        } else {
            text.append(noteText);
            from = at + kCustomNotePlaceholder.size();
            noteAt = version.indexOf(kCustomNotePlaceholder, from);
        }
    }
    text.append(QStringView(version).sliced(from));
    return text.trimmed();
}

bool templateIsPersonalised(const QString &tmpl)
{
    return tmpl.contains(kFirstNamePlaceholder) || tmpl.contains(kCustomNotePlaceholder) || versions(tmpl).size() > 1;
}
