/*
 * Maps each keep-awake duration to its stored name, menu title and length through one table,
 * kFacts. The table is indexed by the enum's numeric value, so its row order must match the enum's
 * order. Lookups by duration index the table directly; lookups by name scan it in order.
 */
#include "core/KeepAwakeDuration.h"

#include <array>

namespace {

struct DurationFacts {
    KeepAwakeDuration duration;
    const char *rawValue;
    const char *title;
    // Zero marks the unlimited case, and seconds() turns it into none.
    qint64 seconds; // 0 for no limit
};

constexpr std::array<DurationFacts, 6> kFacts = {{
    {KeepAwakeDuration::oneHour, "oneHour", "1 hour", 3600},
    {KeepAwakeDuration::threeHours, "threeHours", "3 hours", 10800},
    {KeepAwakeDuration::sixHours, "sixHours", "6 hours", 21600},
    {KeepAwakeDuration::twelveHours, "twelveHours", "12 hours", 43200},
    {KeepAwakeDuration::twentyFourHours, "twentyFourHours", "24 hours", 86400},
    {KeepAwakeDuration::indefinitely, "indefinitely", "Indefinitely", 0},
}};

const DurationFacts &facts(KeepAwakeDuration duration)
{
    // Example: twelveHours is the fourth enumerator, so it reads index 3 and gets 43200 seconds.
    return kFacts[static_cast<size_t>(duration)];
}

} // namespace

QList<KeepAwakeDuration> KeepAwakeDurations::allCases()
{
    QList<KeepAwakeDuration> result;
    // Table order is menu order, as allCases() requires.
    for (const DurationFacts &entry : kFacts)
        result.append(entry.duration);
    return result;
}

QString KeepAwakeDurations::rawValue(KeepAwakeDuration duration)
{
    return QString::fromLatin1(facts(duration).rawValue);
}

std::optional<KeepAwakeDuration> KeepAwakeDurations::fromRawValue(const QString &rawValue)
{
    for (const DurationFacts &entry : kFacts) {
        // The comparison is exact and case-sensitive, so "OneHour" gives none.
        if (rawValue == QLatin1String(entry.rawValue))
            return entry.duration;
    }
    return std::nullopt;
}

QString KeepAwakeDurations::title(KeepAwakeDuration duration)
{
    return QString::fromLatin1(facts(duration).title);
}

std::optional<qint64> KeepAwakeDurations::seconds(KeepAwakeDuration duration)
{
    const qint64 value = facts(duration).seconds;
    // Example: indefinitely holds 0 and returns none; threeHours returns 10800.
    if (value == 0)
        return std::nullopt;
    return value;
}
