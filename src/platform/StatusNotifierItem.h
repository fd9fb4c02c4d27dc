#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class StatusNotifierItemAdaptor;
class QDBusServiceWatcher;

// The app's icon as a StatusNotifier item on `bus`: what panels and shell extensions that
// show such items draw and send the user's clicks to. It publishes no menu of its own: a
// host that holds one opens it on the primary click (some do), where the app wants that
// click for itself; the app shows its own menu when the host asks for the context menu.
// It tells the watcher about itself whenever a watcher turns up, so a panel restarted or
// started late lists it again.
class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString objectPath = QStringLiteral("/StatusNotifierItem");

    explicit StatusNotifierItem(QDBusConnection bus, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // The name the item is found by on the bus; empty where the bus refused it.
    [[nodiscard]] QString serviceName() const { return m_serviceName; }

    // The icon at the sizes drawn; a host picks the one that fits its bar.
    void setIcons(const QList<QImage> &icons);
    // Shown as plain text.
    void setToolTip(const QString &text);

Q_SIGNALS:
    // The host's primary click, at this screen position as the host gives it (0, 0 when it
    // gives none).
    void activated(const QPoint &position);
    // The host's request for the context menu (the secondary click).
    void contextMenuRequested(const QPoint &position);

private:
    friend class StatusNotifierItemAdaptor;
    void registerWithWatcher();

    QDBusConnection m_bus;
    QString m_serviceName;
    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    QList<QImage> m_icons;
    QString m_toolTip;
};
