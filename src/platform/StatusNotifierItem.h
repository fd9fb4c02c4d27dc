#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QAction;
class StatusNotifierItemAdaptor;
class StatusNotifierMenuAdaptor;
class QDBusServiceWatcher;

// The app's icon as a StatusNotifier item on `bus`: what panels and shell extensions that
// show such items draw and send the user's clicks to. It also publishes a menu of the
// actions it is given, for hosts that draw the menu themselves and never ask the app for
// the context menu (GNOME's AppIndicator extension opens it on a single primary click and
// on the secondary one, and sends the primary click only for a double click); a host
// that does ask gets the context-menu request, and the app shows its own menu.
// It tells the watcher about itself whenever a watcher turns up, so a panel restarted or
// started late lists it again.
class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString objectPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString menuPath = QStringLiteral("/MenuBar");

    explicit StatusNotifierItem(QDBusConnection bus, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // The name the item is found by on the bus; empty where the bus refused it.
    [[nodiscard]] QString serviceName() const { return m_serviceName; }

    // The icon at the sizes drawn; a host picks the one that fits its bar.
    void setIcons(const QList<QImage> &icons);
    // Shown as plain text.
    void setToolTip(const QString &text);
    // The menu's entries, in order: each shows its action's text and triggers it when
    // chosen. The actions stay the caller's.
    void setMenuActions(const QList<QAction *> &actions);

Q_SIGNALS:
    // The host's primary click, at this screen position as the host gives it (0, 0 when it
    // gives none).
    void activated(const QPoint &position);
    // The host's request for the context menu (the secondary click).
    void contextMenuRequested(const QPoint &position);

private:
    friend class StatusNotifierItemAdaptor;
    friend class StatusNotifierMenuAdaptor;
    void registerWithWatcher();

    QDBusConnection m_bus;
    QString m_serviceName;
    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    QObject *m_menuObject = nullptr;
    StatusNotifierMenuAdaptor *m_menuAdaptor = nullptr;
    QList<QPointer<QAction>> m_menuActions;
    QDBusServiceWatcher *m_watcher = nullptr;
    QList<QImage> m_icons;
    QString m_toolTip;
};
