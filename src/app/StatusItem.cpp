#include "app/StatusItem.h"

#include "app/StatusItemBar.h"
#include "app/StatusItemPainter.h"
#include "look/DarkScheme.h"
#include "platform/DesktopWindows.h"
#include "platform/DisplaySession.h"
#include "platform/StatusNotifierItem.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <array>

namespace {

// Painted large; the tray scales it to its own size.
constexpr int kTrayIconSide = 64;
// A StatusNotifier host picks the picture nearest its bar's height: the common ones, and
// the large one for the rest.
constexpr std::array kNotifierIconSides{22, 32, kTrayIconSide};

} // namespace

StatusItem::StatusItem(Presentation presentation, QObject *parent)
    : QObject(parent)
    , m_presentation(presentation)
    , m_menu(std::make_unique<QMenu>())
    , m_pointerIsCurrent(!DisplaySession::isWayland(DisplaySession::Environment::current()))
{
    setUp(nullptr);
}

StatusItem::StatusItem(const QDBusConnection &statusNotifierBus, QObject *parent)
    : QObject(parent)
    , m_presentation(Presentation::tray)
    , m_menu(std::make_unique<QMenu>())
    , m_pointerIsCurrent(!DisplaySession::isWayland(DisplaySession::Environment::current()))
{
    setUp(&statusNotifierBus);
}

void StatusItem::setUp(const QDBusConnection *statusNotifierBus)
{
    QAction *quit = m_menu->addAction(QStringLiteral("Quit Varnelo"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // Drawn like the panel it belongs to, not in the light default.
    m_menu->setPalette(DarkScheme::palette());
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItem::menuOpening);
    if (statusNotifierBus) {
        m_notifier = std::make_unique<StatusNotifierItem>(*statusNotifierBus, this);
        connect(m_notifier.get(), &StatusNotifierItem::activated, this, [this](const QPoint &position) {
            m_lastClickPoint = QCursor::pos();
            noteHostPoint(position);
            Q_EMIT clicked();
        });
        // The panel is closed first and the menu opens on the next turn, once the panel's
        // window is gone; at the host's click, or at the pointer where the host gives none.
        connect(m_notifier.get(), &StatusNotifierItem::contextMenuRequested, this, [this](const QPoint &position) {
            noteHostPoint(position);
            Q_EMIT menuOpening();
            const QPoint at = position.isNull() ? QCursor::pos() : position;
            QTimer::singleShot(0, m_menu.get(), [this, at] { m_menu->popup(at); });
        });
        // For hosts that draw the item's menu themselves and open it on the primary click:
        // its first entry opens the panel, or leaves it open, then the app's own menu.
        m_openAction = std::make_unique<QAction>(QStringLiteral("Open Varnelo"));
        connect(m_openAction.get(), &QAction::triggered, this, [this] {
            m_lastClickPoint = QCursor::pos();
            Q_EMIT openRequested();
        });
        m_notifier->setMenuActions(QList<QAction *>{m_openAction.get()} + m_menu->actions());
        connect(m_notifier.get(), &StatusNotifierItem::listingChanged, this, [this] {
            Q_EMIT heldChanged();
            if (m_notifier->listing() == StatusNotifierItem::Listing::refused)
                Q_EMIT trayRefused();
        });
        // An item the bus did not take is told once the owner has heard of the item.
        if (m_notifier->listing() == StatusNotifierItem::Listing::refused)
            QTimer::singleShot(0, this, &StatusItem::trayRefused);
    } else if (m_presentation == Presentation::tray) {
        m_tray = std::make_unique<QSystemTrayIcon>(this);
        m_tray->setContextMenu(m_menu.get());
        m_tray->installEventFilter(this);
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A quick second click reaches a tray as a double-click; it is a click all the same.
            if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
                return;
            m_lastClickPoint = QCursor::pos();
            Q_EMIT clicked();
        });
    } else {
        m_bar = std::make_unique<StatusItemBar>();
        connect(m_bar.get(), &StatusItemBar::clicked, this, &StatusItem::clicked);
        // The panel is closed first and the menu opens on the next turn, once the panel's
        // window is gone.
        connect(m_bar.get(), &StatusItemBar::menuRequested, this, [this](const QPoint &globalPosition) {
            Q_EMIT menuOpening();
            QTimer::singleShot(0, m_menu.get(), [this, globalPosition] {
                // The strip is the app's active window while its menu is open: a compositor
                // gives an X client's menu the keys, and tells it of a click in another
                // app, only through the client's active window.
                m_menuHeldFocus = false;
                DesktopWindows::holdFocus(m_bar->windowHandle(), true, m_bar->lastClickTime());
                // The menu belongs to the strip: a menu of no window's is made transient for
                // the toolkit's hidden leader window, which is never shown.
                m_menu->winId();
                if (QWindow *menuWindow = m_menu->windowHandle())
                    menuWindow->setTransientParent(m_bar->windowHandle());
                m_menu->popup(globalPosition);
            });
        });
        connect(m_menu.get(), &QMenu::aboutToHide, this,
                [this] { DesktopWindows::holdFocus(m_bar->windowHandle(), false, 0); });
        // The focus going to no window of the app's while the menu is open is the click
        // elsewhere; the menu's grab cannot see one in a window the compositor draws.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            if (!m_menu->isVisible())
                return;
            if (focus)
                m_menuHeldFocus = true;
            else if (m_menuHeldFocus)
                m_menu->close();
        });
    }
    setLook(m_look);
    if (m_tray)
        m_tray->show();
    else if (m_bar)
        m_bar->show();
}

StatusItem::~StatusItem() = default;

void StatusItem::noteHostPoint(const QPoint &position)
{
    // 0, 0 is how a host says it has no point to give.
    if (position.isNull())
        m_hostPoint.reset();
    else
        m_hostPoint = position;
}

bool StatusItem::isHeld() const
{
    return !m_notifier || m_notifier->listing() == StatusNotifierItem::Listing::listed;
}

void StatusItem::setLook(const StatusItemLook &look)
{
    m_look = look;
    if (m_tray) {
        m_tray->setIcon(QIcon(QPixmap::fromImage(StatusItemPainter::trayImage(look, kTrayIconSide))));
        m_tray->setToolTip(trayToolTip());
    } else if (m_notifier) {
        QList<QImage> icons;
        for (const int side : kNotifierIconSides)
            icons.append(StatusItemPainter::trayImage(look, side));
        m_notifier->setIcons(icons);
        m_notifier->setToolTip(look.toolTip);
    } else {
        m_bar->setLook(look);
    }
}

QString StatusItem::trayToolTip() const
{
    // The tooltip may carry outside text (an account's label, a project's name): it is
    // shown as the text it is.
    return m_trayReadsMarkup && !m_look.toolTip.isEmpty() ? StatusItemBar::literalToolTip(m_look.toolTip)
                                                          : m_look.toolTip;
}

bool StatusItem::eventFilter(QObject *watched, QEvent *event)
{
    // Only Qt's embedded tray widget hands the icon a tooltip event, just before it shows
    // its own copy of the tooltip: from then on that copy is given in a form that shows
    // the text as it is, this time included.
    if (watched == m_tray.get() && event->type() == QEvent::ToolTip && !m_trayReadsMarkup) {
        m_trayReadsMarkup = true;
        m_tray->setToolTip(trayToolTip());
    }
    return QObject::eventFilter(watched, event);
}

void StatusItem::setHighlighted(bool highlighted)
{
    if (m_bar)
        m_bar->setHighlighted(highlighted);
}

std::optional<QRectF> StatusItem::screenRect() const
{
    if (m_bar)
        return QRectF(m_bar->geometry());
    const QRect geometry = m_tray ? m_tray->geometry() : QRect();
    if (geometry.isEmpty())
        return std::nullopt;
    // An embedded icon is a little shorter than the bar it sits in; only a bar along the
    // top or bottom edge (no taller than wide: a tray of one icon is square) is reached
    // across.
    QRect place = geometry;
    if (const std::optional<QRect> bar = DesktopWindows::holdingWindow(geometry.center());
        bar && bar->height() <= bar->width()) {
        place.setTop(std::min(place.top(), bar->top()));
        place.setBottom(std::max(place.bottom(), bar->bottom()));
    }
    return QRectF(place);
}

bool StatusItem::containsCursor() const
{
    if (const std::optional<QRectF> rect = screenRect())
        return rect->contains(QCursor::pos());
    if (!m_lastClickPoint || !m_pointerIsCurrent)
        return false;
    const QSizeF size(StatusItemLook::squareLength, StatusItemPainter::barHeight);
    return QRectF(QPointF(*m_lastClickPoint) - QPointF(size.width() / 2, size.height() / 2), size)
        .contains(QCursor::pos());
}

StatusItemBar *StatusItem::barWindow() const
{
    return m_bar.get();
}
