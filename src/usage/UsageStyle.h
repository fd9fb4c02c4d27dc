#pragma once

#include "usage/UsageModel.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One limit window as its bar row draws it; every decision made here, so the row only paints.
struct UsageBar {
    Q_GADGET
    QML_VALUE_TYPE(usageBar)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString percentText MEMBER percentText CONSTANT)
    Q_PROPERTY(QString tier MEMBER tier CONSTANT)
    Q_PROPERTY(double fraction MEMBER fraction CONSTANT)
    Q_PROPERTY(QString resetText MEMBER resetText CONSTANT)

public:
    QString id;
    // "Session", "Week" or the model's name.
    QString name;
    // The percentage rounded half away from zero, then "%".
    QString percentText;
    // "normal", "amber" (60 % or more) or "red" (85 % or more), from the unrounded value.
    QString tier;
    // The share of the track the fill covers before its 3-point minimum: at most 1, and
    // negative for a negative reading (the row then draws the minimum).
    double fraction = 0;
    // Empty when the window has no reset line.
    QString resetText;

    bool operator==(const UsageBar &) const = default;
};

// The shared wording of the Usage tab: which windows show, in which order, and how reset
// and update times read.
namespace UsageStyle {

// Windows whose reset has passed come back at 0 % without a reset time; model windows at
// 0 % are left out; sessions first, then weeks, then models in their order.
[[nodiscard]] QList<UsageWindow> visibleWindows(const QList<UsageWindow> &windows, const QDateTime &now);

// "Resetting now", "Resets in 7m", "Resets in 3h 5m", or from a day ahead "Resets Mon 09:05"
// (weekday and time in `zone`, the weekday's name from `locale`); empty without a reset time.
[[nodiscard]] QString resetText(const std::optional<QDateTime> &resetsAt, const QDateTime &now,
                                const QLocale &locale = QLocale(), const QTimeZone &zone = QTimeZone::systemTimeZone());

// "Updated just now", "Updated 12m ago" or "Updated 2h ago"; nothing without a date.
[[nodiscard]] std::optional<QString> updatedText(const std::optional<QDateTime> &date, const QDateTime &now);

// "normal", "amber" or "red" for an unrounded percentage.
[[nodiscard]] QString tier(double percent);
// "60%" for 59.5; a reading that is not a finite number that fits reads "–".
[[nodiscard]] QString percentText(double percent);

[[nodiscard]] UsageBar bar(const UsageWindow &window, const QDateTime &now, const QLocale &locale = QLocale(),
                           const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace UsageStyle
