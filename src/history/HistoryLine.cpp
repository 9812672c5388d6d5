#include "HistoryLine.h"

#include <Phone.h>

namespace {

constexpr QLatin1String kPrefixes[] = { QLatin1String("tel:"), QLatin1String("p:"), QLatin1String("e:") };

} // namespace

qsizetype HistoryLine::prefixLength(QStringView line)
{
    for (const QLatin1String prefix : kPrefixes) {
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return prefix.size();
    }
    return 0;
}

qsizetype HistoryLine::prefixLength(QByteArrayView utf8)
{
    for (const QLatin1String prefix : kPrefixes) {
        if (utf8.size() < prefix.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < prefix.size() && same; ++i) {
            char c = utf8[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            same = c == prefix[i].toLatin1();
        }
        if (same)
            return prefix.size();
    }
    return 0;
}

QString HistoryLine::folded(const QString &line)
{
    const qsizetype prefix = prefixLength(line);
    return prefix == 0 ? line : line.sliced(prefix);
}

bool HistoryLine::isOtherNumber(QStringView line, QStringView senderNumber)
{
    const QStringView bare = line.sliced(prefixLength(line));
    const QStringView sender = senderNumber.sliced(prefixLength(senderNumber));
    // Numbers compare as numbers: the same line written in two forms is one line.
    return bare.startsWith(QLatin1Char('+')) && !sender.isEmpty() && !sameLine(bare.toString(), sender.toString());
}
