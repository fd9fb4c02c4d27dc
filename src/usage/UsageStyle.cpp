/*
 * Turns a snapshot's limit windows into display rows and text: visibleWindows() filters and orders
 * them, and bar() names each window and fills in its percentage text, tier, fill share and reset
 * text from the other helpers. The functions keep no state and take `now` explicitly, so the
 * caller's clock decides when a reset has passed.
 */
#include "usage/UsageStyle.h"

#include <algorithm>
#include <cmath>

namespace UsageStyle {

QList<UsageWindow> visibleWindows(const QList<UsageWindow> &windows, const QDateTime &now)
{
    QList<UsageWindow> kept;
    // Each window is a copy, so zeroing a passed window leaves the caller's list untouched.
    for (UsageWindow window : windows) {
        if (window.resetsAt && *window.resetsAt <= now) {
            window.percent = 0;
            window.resetsAt.reset();
        }
        // !(percent > 0) also drops a NaN reading, which percent <= 0 would keep.
        if (window.kind == UsageWindow::Kind::model && !(window.percent > 0))
            continue;
        kept.append(window);
    }
    // stable_sort keeps input order within a kind, which is how model windows stay in their given
    // order.
    std::stable_sort(kept.begin(), kept.end(), [](const UsageWindow &a, const UsageWindow &b) {
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
    return kept;
}

QString resetText(const std::optional<QDateTime> &resetsAt, const QDateTime &now, const QLocale &locale,
                  const QTimeZone &zone)
{
    if (!resetsAt)
        return {};
    const double left = double(now.msecsTo(*resetsAt)) / 1000.0;
    if (left <= 0)
        return QStringLiteral("Resetting now");
    if (left < 86400) {
        // Minutes round up: 61 s left gives ceil(1.02) = 2, "Resets in 2m"; 3599 s gives 60, which
        // takes the hour form "Resets in 1h 0m".
        const qint64 minutes = qint64(std::ceil(left / 60.0));
        if (minutes <= 59)
            return QStringLiteral("Resets in %1m").arg(minutes);
        return QStringLiteral("Resets in %1h %2m").arg(minutes / 60).arg(minutes % 60);
    }
    const QDateTime local = resetsAt->toTimeZone(zone);
    // Qt numbers the weekdays from Monday (1) to Sunday (7) and names them by that number.
    const QString weekday = locale.dayName(local.date().dayOfWeek(), QLocale::ShortFormat);
    return QStringLiteral("Resets %1 %2:%3")
        .arg(weekday)
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> updatedText(const std::optional<QDateTime> &date, const QDateTime &now)
{
    if (!date)
        return std::nullopt;
    // Whole seconds truncate: 119 s ago reads "Updated 1m ago"; a date in the future gives a
    // negative count and reads "just now".
    const qint64 ago = date->msecsTo(now) / 1000;
    if (ago < 60)
        return QStringLiteral("Updated just now");
    if (ago < 3600)
        return QStringLiteral("Updated %1m ago").arg(ago / 60);
    return QStringLiteral("Updated %1h ago").arg(ago / 3600);
}

QString tier(double percent)
{
    if (percent >= 85)
        return QStringLiteral("red");
    if (percent >= 60)
        return QStringLiteral("amber");
    return QStringLiteral("normal");
}

QString percentText(double percent)
{
    // std::round rounds halves away from zero, so 59.5 reads "60%" and -0.5 reads "-1%".
    const double rounded = std::round(percent);
    // 2^63 is exactly representable; anything at or beyond it does not fit a signed 64-bit integer.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9223372036854775808.0)
        return QStringLiteral("–");
    return QStringLiteral("%1%").arg(qint64(rounded));
}

UsageBar bar(const UsageWindow &window, const QDateTime &now, const QLocale &locale, const QTimeZone &zone)
{
    UsageBar bar;
    bar.id = window.id();
    switch (window.kind) {
    case UsageWindow::Kind::session:
        bar.name = QStringLiteral("Session");
        break;
    case UsageWindow::Kind::week:
        bar.name = QStringLiteral("Week");
        break;
    case UsageWindow::Kind::model:
        bar.name = window.modelName;
        break;
    }
    bar.percentText = percentText(window.percent);
    bar.tier = tier(window.percent);
    // A NaN or infinite reading gets no fill; a negative one stays negative.
    bar.fraction = std::isfinite(window.percent) ? std::min(window.percent, 100.0) / 100.0 : 0.0;
    bar.resetText = resetText(window.resetsAt, now, locale, zone);
    return bar;
}

} // namespace UsageStyle
