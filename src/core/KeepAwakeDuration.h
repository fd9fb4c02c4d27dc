#pragma once

#include <QList>
#include <QString>

#include <optional>

// How long Keep Awake stays on once chosen from its duration menu. Stored by case name.
enum class KeepAwakeDuration {
    oneHour,
    threeHours,
    sixHours,
    twelveHours,
    twentyFourHours,
    indefinitely,
};

namespace KeepAwakeDurations {

// In menu order.
[[nodiscard]] QList<KeepAwakeDuration> allCases();
[[nodiscard]] QString rawValue(KeepAwakeDuration duration);
// Exactly the six case names; anything else gives none.
[[nodiscard]] std::optional<KeepAwakeDuration> fromRawValue(const QString &rawValue);
[[nodiscard]] QString title(KeepAwakeDuration duration);
// None for indefinitely.
[[nodiscard]] std::optional<qint64> seconds(KeepAwakeDuration duration);

} // namespace KeepAwakeDurations
