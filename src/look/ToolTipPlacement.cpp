#include "look/ToolTipPlacement.h"

#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtMath>

#include <algorithm>
#include <array>

namespace {

// Between the tip and the control it names.
constexpr int kGap = 3;

bool isControl(const QQuickItem *item)
{
    // The kinds of items a pointer acts on; handlers leave no trace a placement can read,
    // and the views here put them on buttons.
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit") || item->inherits("QQuickMouseArea") || item->inherits("QQuickSlider") ||
           item->inherits("QQuickComboBox") || item->inherits("QQuickSpinBox");
}

// Where the item shows in its window's coordinates.
QRect inWindow(const QQuickItem *item)
{
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    const QPointF bottomRight = item->mapToScene(QPointF(item->width(), item->height()));
    return QRectF(topLeft, bottomRight).normalized().toAlignedRect();
}

void collect(QQuickItem *item, const QQuickItem *control, const QRect &controlRect, const QRect &clip,
             QList<QRect> &found)
{
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0)
        return;
    const QRect place = inWindow(item);
    if (item != control && isControl(item) && item->width() > 0 && item->height() > 0) {
        const QRect shown = place & clip;
        if (!shown.isEmpty() && !place.contains(controlRect))
            found.append(shown);
    }
    const QRect childClip = item->clip() ? clip & place : clip;
    if (childClip.isEmpty())
        return;
    for (QQuickItem *child : item->childItems())
        collect(child, control, controlRect, childClip, found);
}

qint64 coveredArea(const QRect &tip, const QList<QRect> &others)
{
    qint64 area = 0;
    for (const QRect &other : others) {
        const QRect overlap = tip & other;
        if (!overlap.isEmpty())
            area += qint64(overlap.width()) * overlap.height();
    }
    return area;
}

QPoint within(const QPoint &at, const QSize &tip, const QRect &room)
{
    // Wider or taller than the room: its top left corner at least stays in it.
    const int x = std::max(room.left(), std::min(at.x(), room.left() + room.width() - tip.width()));
    const int y = std::max(room.top(), std::min(at.y(), room.top() + room.height() - tip.height()));
    return {x, y};
}

} // namespace

QPoint ToolTipPlacement::choose(const QRect &control, const QSize &tip, const QRect &room, const QList<QRect> &others,
                                OnControl onControl)
{
    const int centredX = control.left() + (control.width() - tip.width()) / 2;
    const int centredY = control.top() + (control.height() - tip.height()) / 2;
    const bool fitsInside =
        onControl == OnControl::allowed && tip.width() <= control.width() && tip.height() + 4 <= control.height();

    struct Candidate {
        QPoint at;
        bool inside = false;
    };
    std::array<Candidate, 5> candidates{{
        {{centredX, control.top() + control.height() - tip.height() - 2}, true},
        {{centredX, control.top() + control.height() + kGap}, false},
        {{centredX, control.top() - tip.height() - kGap}, false},
        {{control.left() + control.width() + kGap, centredY}, false},
        {{control.left() - tip.width() - kGap, centredY}, false},
    }};

    QPoint best;
    bool hasBest = false;
    qint64 bestOthers = 0;
    qint64 bestSelf = 0;
    for (const Candidate &candidate : candidates) {
        if (candidate.inside && !fitsInside)
            continue;
        const QPoint at = within(candidate.at, tip, room);
        const QRect place(at, tip);
        const qint64 coversOthers = coveredArea(place, others);
        // Outside places pushed back over the control by the room's edge hide the very
        // thing the tip names: the last resort after every clean place. Where the tip may
        // not sit on its control at all, worse than covering any other control.
        const qint64 coversSelf = candidate.inside ? 0 : coveredArea(place, {control});
        const bool better = onControl == OnControl::refused
                                ? coversSelf < bestSelf || (coversSelf == bestSelf && coversOthers < bestOthers)
                                : coversOthers < bestOthers || (coversOthers == bestOthers && coversSelf < bestSelf);
        if (!hasBest || better) {
            best = at;
            bestOthers = coversOthers;
            bestSelf = coversSelf;
            hasBest = true;
        }
        if (coversOthers == 0 && coversSelf == 0)
            break;
    }
    return best;
}

QList<QRect> ToolTipPlacement::otherControls(QQuickItem *control)
{
    QList<QRect> found;
    if (!control || !control->window())
        return found;
    QQuickItem *root = control->window()->contentItem();
    const QRect windowRect(QPoint(0, 0), control->window()->size());
    collect(root, control, inWindow(control), windowRect, found);
    return found;
}

bool ToolTipPlacement::movesOnlyWhenShownAfresh() const
{
    return WindowSystem::isNativeWayland();
}

QPoint ToolTipPlacement::place(QQuickItem *control, qreal tipWidth, qreal tipHeight) const
{
    // Qt's Wayland windows take the pointer whatever their flags ask, so there a tip on its
    // control would take the pointer from it, end the hover and go, and come back, over and
    // over.
    const bool nativeWayland = WindowSystem::isNativeWayland();
    return place(control, QSize(qCeil(tipWidth), qCeil(tipHeight)), nativeWayland ? Room::window : Room::screen,
                 nativeWayland ? OnControl::refused : OnControl::allowed);
}

QPoint ToolTipPlacement::place(QQuickItem *control, QSize tip, Room room, OnControl onControl)
{
    QQuickWindow *window = control ? control->window() : nullptr;
    if (!window)
        return {};
    const QRect controlRect = inWindow(control);
    QRect area(QPoint(0, 0), window->size());
    if (room == Room::screen) {
        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
        QScreen *screen = QGuiApplication::screenAt(origin + controlRect.center());
        if (!screen)
            screen = window->screen();
        if (screen)
            area = screen->availableGeometry().translated(-origin);
    }
    return choose(controlRect, tip, area, otherControls(control), onControl);
}
