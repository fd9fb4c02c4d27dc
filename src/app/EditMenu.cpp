#include "app/EditMenu.h"

#include "look/DarkScheme.h"
#include "look/MenuDismissal.h"
#include "platform/WindowSystem.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

bool isTextItem(const QQuickItem *item)
{
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

} // namespace

EditMenu::EditMenu(std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_quit(std::move(quit))
    , m_placement(WindowSystem::isNativeWayland() ? Placement::atClick : Placement::keptOnScreen)
    , m_menu(std::make_unique<QMenu>())
{
    m_undo = addEditAction(QStringLiteral("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")), "undo");
    m_redo = addEditAction(QStringLiteral("Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")), "redo");
    m_menu->addSeparator();
    m_cut = addEditAction(QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X")), "cut");
    m_copy = addEditAction(QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")), "copy");
    m_paste = addEditAction(QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")), "paste");
    m_selectAll = addEditAction(QStringLiteral("Select All"), QKeySequence(QStringLiteral("Ctrl+A")), "selectAll");
    // Drawn like the panel and the status item's menu, not in the light default.
    m_menu->setPalette(DarkScheme::palette());
    // The click that closes the menu closes it and does nothing else.
    m_menu->setAttribute(Qt::WA_NoMouseReplay);
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
        m_dismissal.reset();
        m_handingBack = true;
    });
}

EditMenu::~EditMenu()
{
    // An open menu reports its hiding while it is destroyed, after the watcher has gone.
    m_menu->disconnect(this);
}

void EditMenu::install()
{
    qApp->installEventFilter(this);
}

QAction *EditMenu::addEditAction(const QString &title, const QKeySequence &keys, const char *method)
{
    QAction *action = m_menu->addAction(title);
    // Shown beside the title; the field handles the key itself.
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [this, method] {
        if (m_target)
            QMetaObject::invokeMethod(m_target.data(), method);
    });
    return action;
}

void EditMenu::updateActions()
{
    const QQuickItem *field = m_target;
    const bool readOnly = field->property("readOnly").toBool();
    const bool hasSelection = !field->property("selectedText").toString().isEmpty();
    // A password field's text never leaves it: no cut and no copy.
    const QVariant echoMode = field->property("echoMode");
    const bool concealed = echoMode.isValid() && echoMode.toInt() != 0;
    m_undo->setEnabled(!readOnly && field->property("canUndo").toBool());
    m_redo->setEnabled(!readOnly && field->property("canRedo").toBool());
    m_cut->setEnabled(!readOnly && hasSelection && !concealed);
    m_copy->setEnabled(hasSelection && !concealed);
    m_paste->setEnabled(!readOnly && field->property("canPaste").toBool());
    m_selectAll->setEnabled(!field->property("text").toString().isEmpty());
}

bool EditMenu::popUp(QQuickItem *item, const QPoint &globalPosition)
{
    if (!item || !isTextItem(item))
        return false;
    m_target = item;
    m_handingBack = false;
    item->forceActiveFocus(Qt::PopupFocusReason);
    updateActions();
    // The menu belongs to the field's window, so a window that closes when a window it
    // doesn't know takes the focus (the panel) stays open under it.
    m_menu->winId();
    if (QWindow *menuWindow = m_menu->windowHandle())
        menuWindow->setTransientParent(item->window());
    if (m_placement == Placement::atClick)
        m_opening = globalPosition;
    m_menu->popup(globalPosition);
    m_opening.reset();
    m_dismissal = std::make_unique<MenuDismissal>(m_menu->windowHandle(), [this] { m_menu->hide(); });
    return true;
}

QQuickItem *EditMenu::textItemAt(QQuickItem *root, const QPointF &scenePoint)
{
    if (!root || !root->isVisible() || !root->isEnabled())
        return nullptr;
    // The topmost child first: the last one is drawn over the others.
    QList<QQuickItem *> children = root->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QQuickItem *found = textItemAt(*child, scenePoint))
            return found;
    }
    if (isTextItem(root) && root->contains(root->mapFromScene(scenePoint)))
        return root;
    return nullptr;
}

bool EditMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The menu moves itself within the screen it takes its window to be on before it
    // shows; its window is placed against the field's window when it is mapped, just
    // after this, so this is the last moment to put it back at the click.
    if (watched == m_menu.get() && event->type() == QEvent::Show && m_opening) {
        m_menu->move(*m_opening);
        return false;
    }
    // Each event is looked at once, where it reaches one of the app's windows.
    auto *window = qobject_cast<QQuickWindow *>(watched);
    if (!window)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A shortcut recorder that is listening takes Ctrl+Q as the shortcut to store.
        const QQuickItem *focus = window->activeFocusItem();
        const bool recording = focus && focus->property("recording").toBool();
        if (key->key() == Qt::Key_Q && key->modifiers() == Qt::ControlModifier && !recording) {
            if (m_quit)
                m_quit();
            return true;
        }
        return handBack(window, event);
    }
    if (event->type() == QEvent::KeyRelease)
        return handBack(window, event);
    // Once the window holds the focus again, or has gone, its keys are its own.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::Hide) && m_target && window == m_target->window())
        m_handingBack = false;
    if (event->type() == QEvent::MouseButtonPress) {
        // A press in the window chooses where the keys go from now on.
        m_handingBack = false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::RightButton)
            return false;
        QQuickItem *field = textItemAt(window->contentItem(), mouse->scenePosition());
        return popUp(field, mouse->globalPosition().toPoint());
    }
    return false;
}

bool EditMenu::handBack(QQuickWindow *window, QEvent *event)
{
    if (!m_handingBack || !m_target || window != m_target->window())
        return false;
    // The window's own focus holds the keys again: the menu's part is over.
    if (window->activeFocusItem() || m_menu->isVisible()) {
        m_handingBack = false;
        return false;
    }
    // The menu took the field's window's focus, and Qt gives it back only when the window
    // system says the window is active again. Natively on Wayland that word comes after a
    // round trip to the compositor, which already sends the keys typed meanwhile to the
    // window: with no item focused there they would be lost. They go to the field, and
    // up from it to whoever takes what the field leaves, as a focused field's keys do.
    QQuickItem *item = m_target;
    do {
        event->accept();
        QCoreApplication::sendEvent(item, event);
    } while (!event->isAccepted() && (item = item->parentItem()));
    return true;
}
