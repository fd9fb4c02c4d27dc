#pragma once

#include "app/StatusItemLook.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>

class QAction;
class QDBusConnection;
class QMenu;
class QSystemTrayIcon;
class StatusItemBar;
class StatusNotifierItem;

// The status item: a system-tray icon painted from the look, or, where the desktop
// has no tray, the strip window that stands in for it. The icon is a StatusNotifier
// item where a host shows those, else Qt's icon docked in the X screen's tray.
class StatusItem : public QObject
{
    Q_OBJECT

public:
    enum class Presentation { tray, bar };

    // The strip, or an icon in the X screen's tray.
    explicit StatusItem(Presentation presentation, QObject *parent = nullptr);
    // An icon shown to the StatusNotifier hosts on `bus`. The app's menu opens when the
    // host asks for the context menu; for hosts that draw the item's menu themselves (and
    // open it on the primary click) the item publishes "Open Varnelo", then the app's menu.
    explicit StatusItem(const QDBusConnection &statusNotifierBus, QObject *parent = nullptr);
    ~StatusItem() override;

    [[nodiscard]] Presentation presentation() const { return m_presentation; }
    // Whether the item is where the user can find it: the strip and an icon docked in the
    // X screen's tray once made, a StatusNotifier item while the watcher lists it.
    [[nodiscard]] bool isHeld() const;
    [[nodiscard]] const StatusItemLook &look() const { return m_look; }
    void setLook(const StatusItemLook &look);
    // Shown while the panel is open.
    void setHighlighted(bool highlighted);

    // The item's place on screen, for the panel to hang from; none while unknown. An icon
    // in a bar along an edge reaches across the bar, so the panel hangs below the bar
    // rather than over its edge. A tray that does not tell its icon's place
    // (StatusNotifierItem hosts) leaves it unknown:
    // the pointer's position at the click is no measure of it, being stale under
    // Xwayland after a click on the compositor's own bar.
    [[nodiscard]] std::optional<QRectF> screenRect() const;
    // Where a StatusNotifier host said its icon was last clicked (Plasma's tray does, in
    // screen coordinates); none where it said nothing (a point of 0, 0) or no click came.
    // A point on the icon, not its place: the panel opens at it, while the icon's reach
    // stays unknown.
    [[nodiscard]] std::optional<QPoint> hostPoint() const { return m_hostPoint; }
    // Whether the pointer is on the item. For a tray icon of unknown place, whether it is
    // still where the icon was last clicked: on X11 the pointer's position is current,
    // while under Xwayland it stands still over Wayland windows, so there it never is.
    [[nodiscard]] bool containsCursor() const;

    // The strip window; null for a tray icon.
    [[nodiscard]] StatusItemBar *barWindow() const;
    // The item's menu (shown on a right click).
    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }

Q_SIGNALS:
    // The user clicked the item with the primary button.
    void clicked();
    // The user chose "Open Varnelo" in the menu the item publishes: the panel opens, or
    // stays open, rather than following the click's toggle.
    void openRequested();
    // The item's menu is about to open.
    void menuOpening();
    void heldChanged();
    // The StatusNotifier watcher dropped the item, and dropped it again when it was handed
    // over once more: no tray shows it.
    void trayRefused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp(const QDBusConnection *statusNotifierBus);
    // Keeps the point a host gave with a click, or forgets the last one where it gave none.
    void noteHostPoint(const QPoint &position);
    // The tooltip as the tray icon is given it.
    [[nodiscard]] QString trayToolTip() const;

    Presentation m_presentation;
    StatusItemLook m_look;
    // The application's own menu: on this desktop there is no menu bar to hold "Quit".
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<StatusNotifierItem> m_notifier;
    // The published menu's entry that opens the panel, as the primary click does.
    std::unique_ptr<QAction> m_openAction;
    std::unique_ptr<StatusItemBar> m_bar;
    std::optional<QPoint> m_lastClickPoint;
    std::optional<QPoint> m_hostPoint;
    bool m_pointerIsCurrent;
    // Whether the tray icon is Qt's own X11 embedded widget, whose tooltip is read as
    // markup when it looks like markup; known once it first asks to show its tooltip.
    // A StatusNotifierItem host is given the tooltip's title, which is plain text.
    bool m_trayReadsMarkup = false;
    // Whether a window of the app's had the focus since the strip's menu opened: only
    // then does the focus going nowhere mean a click elsewhere.
    bool m_menuHeldFocus = false;
};
