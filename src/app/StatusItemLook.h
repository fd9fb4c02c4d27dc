#pragma once

#include "usage/UsageBadge.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// What the deploy model shows in the status item right now. The status item needs
// only whether there are pills, how to read them out and their rendered image.
struct DeployPills {
    qsizetype count = 0;
    QString accessibilityLabel;
    QImage image;
};

// Everything the status item's look depends on, read when it re-renders.
struct StatusItemState {
    qint64 pomodoroRemainingSeconds = 0;
    DeployPills deployPills;
    std::optional<UsageBadge> usageBadge;
    // The "menuBarIcon" preference as stored; none when missing or not a string.
    std::optional<QString> menuBarIcon;
    // Whether a system symbol can be drawn; the look falls back to text without it.
    std::function<bool(const QString &symbolName)> hasSymbol;
};

// One rendering of the status item. Exactly one of four looks shows, by priority:
// a running Pomodoro countdown, the deploy pills, the usage badge, the chosen symbol.
struct StatusItemLook {
    enum class Kind { pomodoro, deployPills, usageBadge, symbol };
    enum class Background { none, orange, red };
    enum class ImagePosition { imageOnly, imageLeft, noImage };

    static constexpr qreal squareLength = 28;
    static constexpr qreal pomodoroLength = 92;
    static constexpr qreal cornerRadius = 11;

    Kind kind = Kind::symbol;
    // In points; none means the item is as wide as its content.
    std::optional<qreal> length = squareLength;
    QString title;
    // Bold, monospaced digits, white; 0 when the title uses the standard font.
    qreal titlePointSize = 0;
    // Also the accessibility label.
    QString toolTip;
    Background background = Background::none;
    // Drawn as a template image (one light colour); empty for the pills' own image.
    QString symbolName;
    qreal symbolSize = 0;
    QImage image;
    ImagePosition imagePosition = ImagePosition::imageOnly;

    [[nodiscard]] static StatusItemLook choose(const StatusItemState &state);
    // "%02d:%02d" of whole minutes and the remaining seconds; minutes are not capped.
    [[nodiscard]] static QString countdown(qint64 remainingSeconds);
    [[nodiscard]] static QColor colour(Background background);

    bool operator==(const StatusItemLook &other) const = default;
};
