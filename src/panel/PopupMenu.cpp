#include "panel/PopupMenu.h"

#include "look/DarkScheme.h"
#include "look/MenuDismissal.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

PopupMenu::PopupMenu(QObject *parent)
    : QObject(parent)
{}

PopupMenu::~PopupMenu()
{
    // An open menu reports its hiding while it is destroyed, after the watcher has gone.
    if (m_menu)
        m_menu->disconnect(this);
}

void PopupMenu::setTitles(const QStringList &titles)
{
    if (m_titles == titles)
        return;
    m_titles = titles;
    Q_EMIT titlesChanged();
}

void PopupMenu::setGround(const QColor &colour)
{
    if (m_ground == colour)
        return;
    m_ground = colour;
    Q_EMIT lookChanged();
}

void PopupMenu::setText(const QColor &colour)
{
    if (m_text == colour)
        return;
    m_text = colour;
    Q_EMIT lookChanged();
}

void PopupMenu::setHighlight(const QColor &colour)
{
    if (m_highlight == colour)
        return;
    m_highlight = colour;
    Q_EMIT lookChanged();
}

void PopupMenu::popup(QQuickItem *item, qreal x, qreal y)
{
    if (!item || !item->window())
        return;
    close();
    // Built afresh for each opening, so the titles and colours are the current ones.
    m_menu = std::make_unique<QMenu>();
    // The click that closes the menu closes it and does nothing else.
    m_menu->setAttribute(Qt::WA_NoMouseReplay);
    QPalette palette = DarkScheme::palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, m_ground);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(role, m_text);
    palette.setColor(QPalette::Highlight, m_highlight);
    m_menu->setPalette(palette);
    for (qsizetype index = 0; index < m_titles.size(); ++index) {
        QAction *action = m_menu->addAction(m_titles.at(index));
        connect(action, &QAction::triggered, this, [this, index] { Q_EMIT triggered(int(index)); });
    }
    QMenu *menu = m_menu.get();
    connect(menu, &QMenu::aboutToHide, this, [this] {
        m_dismissal.reset();
        setOpen(false);
    });
    // The menu belongs to the window it opens from: the panel counts a window of its own
    // taking the focus as still its own, and does not close under the menu.
    menu->winId();
    if (QWindow *window = menu->windowHandle())
        window->setTransientParent(item->window());

    const QPoint at = item->mapToGlobal(QPointF(x, y)).toPoint();
    QScreen *screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = item->window()->screen();
    // QMenu keeps itself on the screen too; placing it here first makes the rule ours,
    // and the same under every platform plugin: shifted left or up only as far as needed.
    const QRect room = screen->availableGeometry();
    const QSize size = menu->sizeHint();
    QPoint place = at;
    place.setX(std::max(room.left(), std::min(place.x(), room.right() + 1 - size.width())));
    place.setY(std::max(room.top(), std::min(place.y(), room.bottom() + 1 - size.height())));
    setOpen(true);
    menu->popup(place);
    m_dismissal = std::make_unique<MenuDismissal>(menu->windowHandle(), [this] { close(); });
}

void PopupMenu::close()
{
    if (!m_menu)
        return;
    // Taken first: hiding reports the close, which must find no menu to close again.
    const std::unique_ptr<QMenu> menu = std::move(m_menu);
    m_dismissal.reset();
    menu->hide();
    setOpen(false);
}

void PopupMenu::setOpen(bool open)
{
    if (m_isOpen == open)
        return;
    m_isOpen = open;
    Q_EMIT isOpenChanged();
}
