#include "look/MenuDismissal.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

// The window a key is offered in before it is pressed there: the window itself, or the
// item of a Qt Quick window that has the focus. None for anything else.
QWindow *offeredIn(QObject *watched)
{
    if (auto *window = qobject_cast<QWindow *>(watched))
        return window;
    if (auto *item = qobject_cast<QQuickItem *>(watched))
        return item->window();
    return nullptr;
}

} // namespace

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
    if (!m_menu || !m_menu->isVisible())
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // A key is offered to the focused item first, and unless it claims the key, the
        // window's shortcuts take it before any key press: a view's own Escape (Back)
        // would act under the menu and keep the menu up. Claimed here, so the Escape
        // comes as a key press, which closes the menu below and goes no further.
        QWindow *window = offeredIn(watched);
        if (window && window != m_menu && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return false;
    }
    // Each event is looked at once, where it reaches a window.
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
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
