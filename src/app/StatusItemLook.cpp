/*
 * Builds the status item's look from the current state. choose tries four looks in priority order
 * and returns at the first that applies: a running countdown, the deploy pills, the usage badge,
 * then the chosen symbol, with the name as text when that symbol cannot be drawn. countdown
 * formats the timer text, and colour maps each background to its fill.
 */
#include "app/StatusItemLook.h"

#include "core/MenuBarIcon.h"

namespace {

const QString kAppName = QStringLiteral("Varnelo");

} // namespace

QString StatusItemLook::countdown(qint64 remainingSeconds)
{
    // For example, 125 gives "02:05" and 3725 gives "62:05". The casts match the %lld conversions.
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(remainingSeconds / 60),
                             static_cast<long long>(remainingSeconds % 60));
}

QColor StatusItemLook::colour(Background background)
{
    switch (background) {
    case Background::orange:
        return QColor(0xff, 0x95, 0x00);
    case Background::red:
        return QColor(0xff, 0x3b, 0x30);
    case Background::none:
        break;
    }
    // Reached for none, and for any value outside the enum.
    return Qt::transparent;
}

StatusItemLook StatusItemLook::choose(const StatusItemState &state)
{
    // Worked out up front because both the badge look and the symbol look use it.
    const QString chosenSymbol = MenuBarIcons::symbolName(MenuBarIcons::fromStoredValue(state.menuBarIcon));
    StatusItemLook look;

    // A zero or negative remainder means no countdown is running, so the state falls through to
    // the next look.
    if (state.pomodoroRemainingSeconds > 0) {
        const QString time = countdown(state.pomodoroRemainingSeconds);
        look.kind = Kind::pomodoro;
        look.length = pomodoroLength;
        // The leading space separates the digits from the timer image on their left.
        look.title = QLatin1Char(' ') + time;
        look.titlePointSize = 12.5;
        look.toolTip = QStringLiteral("Pomodoro ") + time;
        look.background = Background::orange;
        look.symbolName = QStringLiteral("timer");
        look.symbolSize = 19;
        look.imagePosition = ImagePosition::imageLeft;
        return look;
    }

    // The pills bring their own image, so symbolName stays empty and the width follows the
    // content.
    if (state.deployPills.count > 0) {
        look.kind = Kind::deployPills;
        look.length = std::nullopt;
        look.toolTip = state.deployPills.accessibilityLabel;
        look.image = state.deployPills.image;
        look.imagePosition = ImagePosition::imageOnly;
        return look;
    }

    if (state.usageBadge) {
        const UsageBadge &badge = *state.usageBadge;
        const QString percent = QString::number(badge.percent);
        look.kind = Kind::usageBadge;
        look.length = std::nullopt;
        // A badge at 87 gives the title " 87% " and the tooltip "<label> is at 87% of its limit".
        look.title = QLatin1Char(' ') + percent + QStringLiteral("% ");
        look.titlePointSize = 12;
        look.toolTip = badge.label + QStringLiteral(" is at ") + percent + QStringLiteral("% of its limit");
        look.background = badge.isCritical ? Background::red : Background::orange;
        look.symbolName = chosenSymbol;
        look.symbolSize = 16;
        look.imagePosition = ImagePosition::imageLeft;
        return look;
    }

    look.kind = Kind::symbol;
    look.toolTip = kAppName;
    // hasSymbol may be an empty function, so it is tested before it is called; either way a
    // missing symbol falls back to the text look.
    if (state.hasSymbol && state.hasSymbol(chosenSymbol)) {
        look.length = squareLength;
        look.symbolName = chosenSymbol;
        look.symbolSize = 18;
        look.imagePosition = ImagePosition::imageOnly;
    } else {
        look.length = std::nullopt;
        look.title = kAppName;
        look.imagePosition = ImagePosition::noImage;
    }
    return look;
}
