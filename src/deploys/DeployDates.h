#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A platform's timestamp to an instant: full date, "T", time with seconds and a zone
// ("Z" or a numeric offset) are required; fractional seconds are dropped first.
namespace DeployDates {

[[nodiscard]] std::optional<QDateTime> parse(const std::optional<QString> &text);

} // namespace DeployDates
