#include "EntryStatus.h"

#include <iterator>

namespace {

// In the order of the enum.
constexpr QLatin1StringView kTexts[] = {
    QLatin1StringView("sent"),
    QLatin1StringView("sent_unverified"),
    QLatin1StringView("failed"),
    QLatin1StringView("skipped"),
    QLatin1StringView("handed_to_phone"),
};
static_assert(std::size(kTexts) == size_t(EntryStatus::HandedToPhone) + 1);

} // namespace

QLatin1StringView statusText(EntryStatus status)
{
    return kTexts[size_t(status)];
}

std::optional<EntryStatus> entryStatus(QStringView text)
{
    for (size_t i = 0; i < std::size(kTexts); ++i) {
        if (text == kTexts[i])
            return EntryStatus(i);
    }
    return std::nullopt;
}

bool statusCountsAsSent(QStringView text)
{
    // The phone may still send it, or already has: texting the person again could reach them twice.
    return text.startsWith(statusText(EntryStatus::Sent)) || text == statusText(EntryStatus::HandedToPhone);
}
