#include "look/MenuDismissal.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

MenuDismissal::MenuDismissal(QWindow *menu, std::function<void()> close, QObject *parent)
    : QObject(parent)
    , m_menu(menu)
    , m_close(std::move(close))
{
    QCoreApplication::instance()->installEventFilter(this);
}

MenuDismissal::~MenuDismissal()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool MenuDismissal::eventFilter(QObject *watched, QEvent *event)
{
    // Each event is looked at once, where it reaches a window.
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window || !m_menu || !m_menu->isVisible())
        return false;
    bool dismisses = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        dismisses = window != m_menu;
        break;
    case QEvent::KeyPress:
        // The menu's own Escape closes it there; elsewhere it would reach the window
        // under the menu first (closing the panel with the menu still up).
        dismisses = window != m_menu && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        break;
    default:
        break;
    }
    if (!dismisses)
        return false;
    // Closed on the next turn: closing may end this watcher, which is in the middle of
    // filtering; and closing runs from a copy, since it may end the watcher that holds it.
    QTimer::singleShot(0, this, [this] {
        const std::function<void()> close = m_close;
        if (close)
            close();
    });
    return true;
}
