#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Presses Tab in `window` until `target` holds the keyboard focus, at most `limit` times
// (enough to go round a page once); false when Tab never reaches it.
[[nodiscard]] inline bool tabTo(QQuickWindow *window, QQuickItem *target, int limit = 80)
{
    if (!window || !target)
        return false;
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    for (int press = 0; press < limit && !target->hasActiveFocus(); ++press)
        QTest::keyClick(window, Qt::Key_Tab);
    return target->hasActiveFocus();
}

// The keyboard's focus ring of `control` while it shows: a visible item with a true
// `shown` under it, not counting the rings of the controls it holds; none while none shows.
[[nodiscard]] inline QQuickItem *shownFocusRing(QQuickItem *control)
{
    QList<QQuickItem *> pending = control ? control->childItems() : QList<QQuickItem *>{};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->activeFocusOnTab())
            continue;
        if (item->property("shown").toBool() && item->isVisible())
            return item;
        pending += item->childItems();
    }
    return nullptr;
}

// Whether the keyboard's focus ring of `control` shows.
[[nodiscard]] inline bool focusRingShown(QQuickItem *control)
{
    return shownFocusRing(control) != nullptr;
}

// Whether the focus ring of `control` shows whole: within every item above it that clips
// what it holds (a list's frame), so none of its edges is cut off.
[[nodiscard]] inline bool focusRingWhole(QQuickItem *control)
{
    QQuickItem *ring = shownFocusRing(control);
    if (!ring)
        return false;
    const QRectF drawn = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    for (QQuickItem *above = ring->parentItem(); above; above = above->parentItem()) {
        if (above->clip() && !above->mapRectToScene(above->boundingRect()).contains(drawn))
            return false;
    }
    return true;
}
