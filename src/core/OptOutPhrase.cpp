#include "OptOutPhrase.h"

#include <QStringList>

namespace {

// The reply folded to lower-case words separated by single spaces. Compatibility forms are read as the
// letters they stand for first (NFKC: full-width "ＳＴＯＰ", the styled letters of fancy-text keyboards), and
// case folding catches what lower-casing misses. Apostrophes vanish without splitting the word, so "don't"
// and "dont" read the same; other punctuation separates words.
QString folded(const QString &text)
{
    const QString plain = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString out;
    out.reserve(plain.size());
    bool space = false;
    for (const QChar c : plain) {
        if (c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x2018))
            continue;
        if (c.isLetterOrNumber()) {
            if (space && !out.isEmpty())
                out.append(QLatin1Char(' '));
            space = false;
            out.append(c.toLower());
        } else {
            space = true;
        }
    }
    return out;
}

} // namespace

bool isOptOutReply(const QString &text)
{
    static const QStringList whole { QStringLiteral("stop"), QStringLiteral("stop all"), QStringLiteral("unsubscribe"),
        QStringLiteral("cancel"), QStringLiteral("end"), QStringLiteral("quit"), QStringLiteral("opt out"),
        QStringLiteral("optout") };
    static const QStringList openings { QStringLiteral("stop texting"), QStringLiteral("please stop"),
        QStringLiteral("remove me"), QStringLiteral("dont text me"), QStringLiteral("do not text me") };
    const QString f = folded(text);
    if (whole.contains(f))
        return true;
    for (const QString &o : openings) {
        // A whole word: "remove meat" is not "remove me".
        if (f.startsWith(o) && (f.size() == o.size() || f.at(o.size()) == QLatin1Char(' ')))
            return true;
    }
    return false;
}
