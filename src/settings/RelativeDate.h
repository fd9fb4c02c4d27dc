#pragma once

#include <QDateTime>
#include <QString>

// A past moment relative to now in words, with named days where English has them and
// whole unit names: "just now", "5 minutes ago", "yesterday", "3 days ago",
// "last week", "2 months ago", "last year". A moment in the future reads "just now".
namespace RelativeDate {

[[nodiscard]] QString named(const QDateTime &moment, const QDateTime &now);

} // namespace RelativeDate
