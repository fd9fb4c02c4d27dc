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
// started late lists it again. A host may take the item and drop it a moment later (GNOME's
// extension does when it fails to read the item under load), so after each hand-over the
// item checks that the watcher lists it: a dropped item is handed over once more, and one
// still not listed after that is refused, for the app to show itself elsewhere.
class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString objectPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString menuPath = QStringLiteral("/MenuBar");

    explicit StatusNotifierItem(QDBusConnection bus, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // How long after the watcher took the item it is asked whether it still lists it: a
    // host that drops an item does so while it first reads it.
    static constexpr int firstListingCheckMilliseconds = 2000;
    static constexpr int lastListingCheckMilliseconds = 5000;
    // How long after the watcher said it dropped the item it is asked again.
    static constexpr int dropSettleMilliseconds = 1000;

    // Whether the watcher lists the item: pending from each hand-over until the watcher
    // says it does; refused once it dropped the item a second time, or has none to list it.
    enum class Listing { pending, listed, refused };

    // The name the item is found by on the bus; empty where the bus refused it.
    [[nodiscard]] QString serviceName() const { return m_serviceName; }
    [[nodiscard]] Listing listing() const { return m_listing; }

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
    void listingChanged();

private Q_SLOTS:
    void onItemUnregistered(const QString &entry);

private:
    friend class StatusNotifierItemAdaptor;
    friend class StatusNotifierMenuAdaptor;
    // Hands the item to the watcher that is there now, as a first hand-over to it.
    void registerWithNewWatcher();
    void registerWithWatcher();
    // hopeful: only a listing counts; decisive: not listed is a drop; settling: decisive,
    // and a listing ends the hand-over.
    enum class Check { hopeful, decisive, settling };
    void checkListing(quint64 handOver, Check check);
    // The watcher does not list the item after it was handed over.
    void dropped();
    void setListing(Listing listing);
    // Whether an entry of the watcher's list is this item: its name or its connection's,
    // alone or followed by the item's path, as watchers write them.
    [[nodiscard]] bool isThisItem(const QString &entry) const;

    QDBusConnection m_bus;
    QString m_serviceName;
    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    QObject *m_menuObject = nullptr;
    StatusNotifierMenuAdaptor *m_menuAdaptor = nullptr;
    QList<QPointer<QAction>> m_menuActions;
    QDBusServiceWatcher *m_watcher = nullptr;
    QList<QImage> m_icons;
    QString m_toolTip;
    Listing m_listing = Listing::pending;
    // Bumped by every hand-over; a check or answer for an older one is dropped.
    quint64 m_handOver = 0;
    // Whether the item was handed over again after the watcher dropped it.
    bool m_handedOverAgain = false;
};
