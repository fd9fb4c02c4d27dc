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

// Whether the keyboard's focus ring of `control` shows: a visible item with a true
// `shown` under it, not counting the rings of the controls it holds.
[[nodiscard]] inline bool focusRingShown(QQuickItem *control)
{
    QList<QQuickItem *> pending = control ? control->childItems() : QList<QQuickItem *>{};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->activeFocusOnTab())
            continue;
        if (item->property("shown").toBool() && item->isVisible())
            return true;
        pending += item->childItems();
    }
    return false;
}
