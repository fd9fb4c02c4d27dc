/*
 * Turns the gap from a moment to now into words, climbing from seconds to minutes, hours, calendar
 * days, weeks, months and years. The first unit whose count stays under its limit is chosen, and a
 * count of 1 reads as its named phrase.
 */
#include "settings/RelativeDate.h"

namespace RelativeDate {

namespace {

QString ago(qint64 count, const QString &unit, const QString &named)
{
    // A count of 1 gives the named phrase, such as "yesterday"; otherwise the unit is pluralised,
    // as in 3 and "hour" giving "3 hours ago".
    if (count == 1)
        return named;
    return QStringLiteral("%1 %2s ago").arg(count).arg(unit);
}

} // namespace

QString named(const QDateTime &moment, const QDateTime &now)
{
    // A moment after now gives a negative count, which falls into "just now".
    const qint64 seconds = moment.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return ago(minutes, QStringLiteral("minute"), QStringLiteral("1 minute ago"));
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return ago(hours, QStringLiteral("hour"), QStringLiteral("1 hour ago"));
    // Days count calendar days in local time, so last evening is "yesterday" this morning.
    const qint64 days = moment.toLocalTime().date().daysTo(now.toLocalTime().date());
    if (days < 7)
        return ago(qMax<qint64>(days, 1), QStringLiteral("day"), QStringLiteral("yesterday"));
    if (days < 30)
        return ago(days / 7, QStringLiteral("week"), QStringLiteral("last week"));
    if (days < 365)
        return ago(days / 30, QStringLiteral("month"), QStringLiteral("last month"));
    return ago(days / 365, QStringLiteral("year"), QStringLiteral("last year"));
}

} // namespace RelativeDate
