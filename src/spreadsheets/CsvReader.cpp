#include "CsvReader.h"

#include "TextEncoding.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace {

constexpr QChar kQuote = QLatin1Char('"');

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// The length of an Excel "sep=X" line at the start of the text (with its line end), and X; 0 when there is
// none.
qsizetype separatorHint(QStringView text, QChar *separator)
{
    if (text.size() < 5 || !text.startsWith(QLatin1String("sep="), Qt::CaseInsensitive))
        return 0;
    qsizetype end = 5;
    if (end < text.size() && !isLineEnd(text.at(end)))
        return 0;
    // A quote or a line end cannot separate fields.
    if (text.at(4) == kQuote || isLineEnd(text.at(4)))
        return 0;
    *separator = text.at(4);
    if (end < text.size() && text.at(end) == QLatin1Char('\r'))
        ++end;
    if (end < text.size() && text.at(end) == QLatin1Char('\n'))
        ++end;
    return end;
}

enum class State { StartRecord, StartField, InField, InQuoted, QuoteInQuoted };

} // namespace

SheetRows parseDelimited(QStringView text, QChar separator)
{
    SheetRows rows;
    QStringList record;
    QString field;
    State state = State::StartRecord;
    int number = 0;
    const QChar *p = text.data();
    const QChar *const end = p + text.size();

    auto endField = [&] {
        record.append(field);
        field.clear();
    };
    auto endRecord = [&] {
        rows.append(std::move(record), ++number);
        record = QStringList();
        state = State::StartRecord;
    };
    // A line ends at CR LF, LF or a CR alone.
    auto skipLineEnd = [&] {
        if (*p == QLatin1Char('\r') && p + 1 < end && p[1] == QLatin1Char('\n'))
            ++p;
    };

    // Appends the characters from p up to the first that `stops` (or the end) to the field in one piece,
    // leaving p on the last of them.
    auto appendRun = [&](auto stops) {
        const QChar *from = p;
        while (p + 1 < end && !stops(p[1]))
            ++p;
        field.append(from, p - from + 1);
    };
    const auto unquotedEnd = [separator](QChar q) { return q == separator || isLineEnd(q); };

    for (; p < end; ++p) {
        const QChar c = *p;
        switch (state) {
        case State::StartRecord:
            if (isLineEnd(c)) {
                skipLineEnd();
                endRecord();
                break;
            }
            [[fallthrough]];
        case State::StartField:
            if (isLineEnd(c)) {
                endField();
                skipLineEnd();
                endRecord();
            } else if (c == kQuote) {
                state = State::InQuoted;
            } else if (c == separator) {
                endField();
                state = State::StartField;
            } else {
                appendRun(unquotedEnd);
                state = State::InField;
            }
            break;
        case State::InField:
            if (isLineEnd(c)) {
                endField();
                skipLineEnd();
                endRecord();
            } else if (c == separator) {
                endField();
                state = State::StartField;
            } else {
                appendRun(unquotedEnd);
            }
            break;
        case State::InQuoted:
            if (c == kQuote)
                state = State::QuoteInQuoted;
            else
                appendRun([](QChar q) { return q == kQuote; });
            break;
        case State::QuoteInQuoted:
            if (c == kQuote) {
                field.append(c);
                state = State::InQuoted;
            } else if (c == separator) {
                endField();
                state = State::StartField;
            } else if (isLineEnd(c)) {
                endField();
                skipLineEnd();
                endRecord();
            } else {
                field.append(c);
                state = State::InField;
            }
            break;
        }
    }
    // The last record may lack its line end, and a quote left open keeps what follows it.
    if (state != State::StartRecord) {
        endField();
        endRecord();
    }
    return rows;
}

QChar findSeparator(QStringView text, QChar preferred)
{
    QChar hinted;
    if (separatorHint(text, &hinted) > 0)
        return hinted;
    // Enough lines to see the shape, few enough to stay quick on a large file.
    constexpr qsizetype kSample = 64 * 1024;
    QStringView sample = text.first(std::min(text.size(), kSample));
    if (sample.size() < text.size()) {
        const qsizetype lastBreak
            = std::max(sample.lastIndexOf(QLatin1Char('\n')), sample.lastIndexOf(QLatin1Char('\r')));
        if (lastBreak > 0)
            sample = sample.first(lastBreak);
    }
    const std::array<QChar, 3> candidates { QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t') };
    QChar best = preferred;
    qsizetype bestScore = 0;
    qsizetype bestWidth = 0;
    for (const QChar candidate : candidates) {
        const SheetRows rows = parseDelimited(sample, candidate);
        QHash<qsizetype, qsizetype> widths;
        for (const QStringList &record : rows.cells)
            if (record.size() > 1)
                ++widths[record.size()];
        // The score is how many records share the most common width; a wider shape wins a tie, then the
        // preferred separator.
        qsizetype score = 0;
        qsizetype width = 0;
        for (auto it = widths.cbegin(); it != widths.cend(); ++it)
            if (it.value() > score || (it.value() == score && it.key() > width)) {
                score = it.value();
                width = it.key();
            }
        const bool better = score > bestScore || (score == bestScore && score > 0 && width > bestWidth)
            || (score == bestScore && width == bestWidth && candidate == preferred);
        if (better) {
            best = candidate;
            bestScore = score;
            bestWidth = width;
        }
    }
    return best;
}

SheetTable readDelimited(const QByteArray &bytes, QChar preferredSeparator)
{
    DecodedText decoded = decodeSpreadsheetText(bytes);
    QStringView text(decoded.text);
    QChar separator = findSeparator(text, preferredSeparator);
    QChar hinted;
    const qsizetype hint = separatorHint(text, &hinted);
    SheetRows rows = parseDelimited(text.sliced(hint), separator);
    // The hint line is row 1 in the file.
    if (hint > 0)
        for (int &number : rows.numbers)
            ++number;
    SheetTable table = shapeTable(std::move(rows));
    table.encodingNote = decoded.note;
    return table;
}
