#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace ShortTime {

// A time of day as hours and minutes in the locale's short form ("17:08", "5:08 PM").
// Some locales' short form carries seconds (the C locale's is "HH:mm:ss"); they are left
// out, with the separator before them, so such a time fits where hours and minutes do.
[[nodiscard]] QString text(const QTime &time, const QLocale &locale = QLocale());

} // namespace ShortTime
