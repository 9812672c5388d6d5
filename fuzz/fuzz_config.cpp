// The settings file reader: whatever config.json holds, reading it never crashes, and a record it accepts
// survives being written and read back unchanged (else the next change would silently lose settings).
#include "FuzzCheck.h"

#include <AppConfig.h>
#include <RandomSource.h>
#include <Runner.h>
#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <cstdint>

namespace {

// An independent reading of the clock-time rule: pieces between ":", each an optionally signed whole
// decimal number without blanks; exactly two of them.
std::optional<qint64> referenceMinutes(const QString &text)
{
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    QList<qint64> numbers;
    for (const QString &piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!number.match(piece).hasMatch())
            continue;
        bool ok = false;
        const qint64 v = piece.toLongLong(&ok);
        if (ok)
            numbers.append(v);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    qint64 hours = 0;
    qint64 r = 0;
    if (__builtin_mul_overflow(numbers[0], qint64(60), &hours) || __builtin_add_overflow(hours, numbers[1], &r))
        return std::nullopt;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<AppConfig> read = AppConfig::fromJson(bytes)) {
        const QByteArray written = read->toJson();
        const std::optional<AppConfig> again = AppConfig::fromJson(written);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *read);
        FUZZ_CHECK(again->toJson() == written);

        // Hand-edited numbers are held to their range as they are read, so whatever the engine makes of them
        // (the wait between texts, the verification wait in milliseconds, the terms' date) is defined.
        FUZZ_CHECK(read->clamped() == *read);
        for (const double seconds : { read->delayMin, read->delayMax, read->verifyWait })
            FUZZ_CHECK(seconds >= 0 && seconds <= AppConfig::kMaxSeconds);
        FUZZ_CHECK(read->maxPerRun >= 0 && read->maxPerRun <= AppConfig::kMaxCount);
        FUZZ_CHECK(read->maxFailures >= 0 && read->maxFailures <= AppConfig::kMaxCount);
        for (const quint64 draw : { quint64(0), quint64(1) << 52, RandomSource::kMax }) {
            const double wait = Runner::waitFor(*read, draw);
            FUZZ_CHECK(wait >= 0 && wait <= AppConfig::kMaxSeconds);
            const qint64 ms = AppConfig::milliseconds(wait);
            FUZZ_CHECK(ms >= 0 && ms <= qint64(AppConfig::kMaxSeconds) * 1000);
        }
        const qint64 verifyMs = AppConfig::milliseconds(read->verifyWait);
        FUZZ_CHECK(verifyMs >= 0 && verifyMs <= qint64(AppConfig::kMaxSeconds) * 1000);
        if (read->termsAcceptedAt)
            AppConfig::dateFromReference(*read->termsAcceptedAt);

        // The sending-hours test takes whatever clock texts the file held.
        const QDateTime noon(QDate(2025, 3, 9), QTime(12, 0), QTimeZone::utc());
        read->isOutsideSendingHours(noon);
        read->isOutsideSendingHours(noon.addSecs(13 * 3600 + 59 * 60));
    }

    // The same bytes as clock-time text, checked against the rule read independently.
    const QString clock = QString::fromUtf8(bytes.left(256));
    FUZZ_CHECK(minutesOfDay(clock) == referenceMinutes(clock));
    return 0;
}
