/*
 * Strips fractional seconds, checks the remaining text against a strict shape, lets Qt's ISO
 * reader judge the calendar values and returns the instant in UTC. Any failure gives none.
 */
#include "deploys/DeployDates.h"

#include <QRegularExpression>

namespace DeployDates {

std::optional<QDateTime> parse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression fraction(QStringLiteral("\\.\\d+"));
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    QString rest = *text;
    // Every dot-and-digits run goes, so "12:00:05.123Z" becomes "12:00:05Z" before the shape
    // check.
    rest.remove(fraction);
    if (!shape.match(rest).hasMatch())
        return std::nullopt;
    QDateTime instant = QDateTime::fromString(rest, Qt::ISODate);
    if (!instant.isValid())
        return std::nullopt;
    return instant.toUTC();
}

} // namespace DeployDates
