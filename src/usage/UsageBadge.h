#pragma once

#include <QString>
#include <QtGlobal>

// The status item's usage badge: the peak percentage of the account nearest a limit.
struct UsageBadge {
    // The peak, rounded to a whole number (halves away from zero).
    qint64 percent = 0;
    // The account the badge describes.
    QString label;
    // The unrounded peak is 95 or more.
    bool isCritical = false;

    bool operator==(const UsageBadge &) const = default;
};
