// Phone numbers: normalising every number of the 5,000-contact address book as typed into the cards, in a
// North American region (the rules of the normaliser before regions, with the library only for what they
// cannot read) and in regions read through libphonenumber, next to the normaliser as it was before regions,
// the floor of the North American row; showing the normalised numbers, which the people list does for every
// row on each change; and the first use of the library's metadata, in a fresh process each time, which is
// work the window waits for at start-up. The second argument of the normalising and showing rows is 0 for a
// first reading (the phone module's kept answers forgotten before each pass, as in a new session or after a
// change of region) and 1 for the same numbers again (a reload, the next change of the people list).

#include "BenchEnv.h"

#include <Phone.h>
#include <PhoneRegion.h>
#include <QElapsedTimer>
#include <QProcess>
#include <VCardContactStore.h>
#include <benchmark/benchmark.h>
#include <phonenumbers/phonenumberutil.h>
#include <string>
#include <vector>

namespace {

const char *const kRegions[] = { "US", "GB", "DE", "IN" };

QStringList bookNumbers()
{
    static const QStringList numbers = [] {
        VCardContactStore store(BenchData::contactsFolder(BenchEnv::data().home(5000)));
        QStringList out;
        for (const StoreContact &c : store.allContacts()) {
            for (const LabeledPhone &p : c.phoneNumbers)
                out.append(p.number);
        }
        return out;
    }();
    return numbers;
}

// The normaliser as it was before regions, kept here as the reference the North American row is held to.
std::optional<QString> normalizedBefore(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString digits;
    digits.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    const qsizetype n = digits.size();
    if (trimmed.startsWith(QLatin1Char('+')) && n >= 8 && n <= 15)
        return QLatin1Char('+') + digits;
    if (n == 10)
        return QLatin1String("+1") + digits;
    if (n == 11 && digits.startsWith(QLatin1Char('1')))
        return QLatin1Char('+') + digits;
    return std::nullopt;
}

// The phone module keeps the library's answers for the region they were given in; an answer asked for in
// another region makes it forget them.
void forgetAnswers(const QString &region)
{
    setPhoneRegion(QStringLiteral("FR"));
    normalizedPhone(QStringLiteral("01 23 45 67 89"));
    setPhoneRegion(region);
}

template<typename Normalise>
void normaliseBook(benchmark::State &state, Normalise normalise, bool again = true)
{
    const QStringList numbers = bookNumbers();
    const QString region = phoneRegion();
    qint64 usable = 0;
    for (const QString &n : numbers)
        normalise(n);
    for (auto _ : state) {
        if (!again) {
            state.PauseTiming();
            forgetAnswers(region);
            state.ResumeTiming();
        }
        usable = 0;
        for (const QString &n : numbers)
            usable += normalise(n).has_value();
    }
    state.counters["numbers"] = benchmark::Counter(double(numbers.size()));
    state.counters["usable"] = benchmark::Counter(double(usable));
}

void BM_NormalisePhones(benchmark::State &state)
{
    setPhoneRegion(QLatin1String(kRegions[state.range(0)]));
    state.SetLabel(kRegions[state.range(0)]);
    normaliseBook(state, normalizedPhone, state.range(1) != 0);
}

void BM_NormalisePhones_Before(benchmark::State &state)
{
    normaliseBook(state, normalizedBefore);
}

// The floor of a first reading through the library: the calls that decide the same answers, on texts
// converted beforehand: parse in the region, the length check, E.164, and the parse of that back that keeps
// every result a number that normalises to itself.
void BM_NormalisePhones_LibraryFloor(benchmark::State &state)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil &u = *PhoneNumberUtil::GetInstance();
    const std::string region = kRegions[state.range(0)];
    std::vector<std::string> texts;
    for (const QString &n : bookNumbers())
        texts.push_back(n.trimmed().toStdString());
    qint64 usable = 0;
    for (auto _ : state) {
        usable = 0;
        for (const std::string &text : texts) {
            PhoneNumber parsed;
            if (u.Parse(text, region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR
                || u.IsPossibleNumberForTypeWithReason(parsed, PhoneNumberUtil::FIXED_LINE_OR_MOBILE)
                    != PhoneNumberUtil::IS_POSSIBLE)
                continue;
            std::string e164;
            u.Format(parsed, PhoneNumberUtil::E164, &e164);
            PhoneNumber again;
            usable += u.Parse(e164, "ZZ", &again) == PhoneNumberUtil::NO_PARSING_ERROR;
        }
    }
    state.SetLabel(kRegions[state.range(0)]);
    state.counters["usable"] = benchmark::Counter(double(usable));
}

void BM_DisplayPhones(benchmark::State &state)
{
    setPhoneRegion(QLatin1String(kRegions[state.range(0)]));
    state.SetLabel(kRegions[state.range(0)]);
    QStringList normalised;
    for (const QString &n : bookNumbers()) {
        if (const auto e164 = normalizedPhone(n))
            normalised.append(*e164);
    }
    const bool again = state.range(1) != 0;
    const QString region = phoneRegion();
    qint64 chars = 0;
    for (auto _ : state) {
        if (!again) {
            state.PauseTiming();
            forgetAnswers(region);
            state.ResumeTiming();
        }
        chars = 0;
        for (const QString &n : normalised)
            chars += displayPhone(n).size();
    }
    benchmark::DoNotOptimize(chars);
    state.counters["numbers"] = benchmark::Counter(double(normalised.size()));
}

// The child prints the microseconds its first number took: the metadata read, the first parse with its
// regular expressions, the first format.
void BM_PhoneMetadataFirstUse(benchmark::State &state)
{
    const QString program = BenchEnv::phoneFirstUseProgram();
    for (auto _ : state) {
        QProcess p;
        p.start(program, { QLatin1String(kRegions[state.range(0)]) });
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("the first-use program failed");
            return;
        }
        state.SetIterationTime(p.readAllStandardOutput().trimmed().toDouble() / 1e6);
    }
    state.SetLabel(kRegions[state.range(0)]);
}

} // namespace

BENCHMARK(BM_NormalisePhones)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalisePhones_LibraryFloor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalisePhones_Before)->ComputeStatistics("min", BenchEnv::fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPhones)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneMetadataFirstUse)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
