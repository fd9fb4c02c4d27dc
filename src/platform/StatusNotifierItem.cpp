#include "platform/StatusNotifierItem.h"

#include "platform/DBusSignals.h"
#include "platform/Logging.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// One picture of the icon as the protocol carries it: its size and its pixels as ARGB32
// in network byte order.
struct ItemPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using ItemPixmaps = QList<ItemPixmap>;

// The tooltip: an icon name, its pictures, a title and a longer text.
struct ItemToolTip {
    QString iconName;
    ItemPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ItemPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ItemPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const ItemToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ItemToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

ItemPixmap toItemPixmap(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    ItemPixmap pixmap;
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    pixmap.pixels.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<uchar *>(pixmap.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian(line[x], out);
    }
    return pixmap;
}

// One entry of the menu and, below it, its own entries: the menu's layout as hosts read
// it, with each entry's properties.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

// An entry's properties, and the names of properties an entry lost.
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;
struct MenuItemRemovedProperties {
    int id = 0;
    QStringList names;
};
using MenuItemRemovedPropertiesList = QList<MenuItemRemovedProperties>;

// What the user did to an entry, several at once.
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

} // namespace

Q_DECLARE_METATYPE(ItemPixmap)
Q_DECLARE_METATYPE(ItemToolTip)
Q_DECLARE_METATYPE(MenuLayout)
Q_DECLARE_METATYPE(MenuItemProperties)
Q_DECLARE_METATYPE(MenuItemRemovedProperties)
Q_DECLARE_METATYPE(MenuEvent)

namespace {

// The entries below an entry go as variants, each holding an entry of the same form.
QDBusArgument &operator<<(QDBusArgument &argument, const MenuLayout &layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayout &child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuLayout &layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    layout.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuLayout entry;
        child.variant().value<QDBusArgument>() >> entry;
        layout.children.append(entry);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemProperties &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemProperties &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemRemovedProperties &item)
{
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemRemovedProperties &item)
{
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// Only the properties asked for, or all where none are named.
QVariantMap pick(const QVariantMap &properties, const QStringList &names)
{
    if (names.isEmpty())
        return properties;
    QVariantMap picked;
    for (const QString &name : names) {
        const auto found = properties.constFind(name);
        if (found != properties.constEnd())
            picked.insert(name, *found);
    }
    return picked;
}

} // namespace

// What the item shows and answers on the bus. Its property and method names are the
// protocol's.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(ItemPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(ItemPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(ItemPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    // What a screen reader says for the icon (GNOME's extension reads both with every
    // icon change, and logs an error for each one missing).
    Q_PROPERTY(QString IconAccessibleDesc READ title)
    Q_PROPERTY(QString AttentionAccessibleDesc READ title)
    Q_PROPERTY(ItemToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item)
        : QDBusAbstractAdaptor(item)
        , m_item(item)
    {
        // The host tells the item of changes only through these signals; a property
        // changed without one is never read again.
        setAutoRelaySignals(false);
    }

    [[nodiscard]] static QString category() { return QStringLiteral("ApplicationStatus"); }
    [[nodiscard]] static QString id() { return QStringLiteral("varnelo"); }
    [[nodiscard]] static QString title() { return QStringLiteral("Varnelo"); }
    [[nodiscard]] static QString status() { return QStringLiteral("Active"); }
    [[nodiscard]] static int windowId() { return 0; }
    [[nodiscard]] static QString emptyText() { return {}; }
    [[nodiscard]] static ItemPixmaps noPixmaps() { return {}; }
    [[nodiscard]] static bool itemIsMenu() { return false; }
    // Hosts read the property before they show an item (GNOME's extension drops an item
    // without it).
    [[nodiscard]] static QDBusObjectPath menu() { return QDBusObjectPath(StatusNotifierItem::menuPath); }

    [[nodiscard]] ItemPixmaps iconPixmap() const
    {
        ItemPixmaps pixmaps;
        for (const QImage &icon : std::as_const(m_item->m_icons))
            pixmaps.append(toItemPixmap(icon));
        return pixmaps;
    }

    [[nodiscard]] ItemToolTip toolTip() const
    {
        ItemToolTip toolTip;
        toolTip.title = m_item->m_toolTip;
        return toolTip;
    }

public Q_SLOTS:
    void Activate(int x, int y) { Q_EMIT m_item->activated(QPoint(x, y)); }
    // The middle button: the same as the primary one, so no click goes unanswered.
    void SecondaryActivate(int x, int y) { Q_EMIT m_item->activated(QPoint(x, y)); }
    void ContextMenu(int x, int y) { Q_EMIT m_item->contextMenuRequested(QPoint(x, y)); }
    void Scroll(int, const QString &) {}

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
};

// The item's menu as hosts that draw menus themselves read it: entry 0 holds the app's
// actions, entry n the n-th of them. The names are the protocol's.
class StatusNotifierMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    StatusNotifierMenuAdaptor(QObject *menuObject, StatusNotifierItem *item)
        : QDBusAbstractAdaptor(menuObject)
        , m_item(item)
    {
        setAutoRelaySignals(false);
    }

    [[nodiscard]] static uint version() { return 3; }
    [[nodiscard]] static QString textDirection() { return QStringLiteral("ltr"); }
    [[nodiscard]] static QString status() { return QStringLiteral("normal"); }
    [[nodiscard]] static QStringList iconThemePath() { return {}; }

    void layoutChanged()
    {
        ++m_revision;
        Q_EMIT LayoutUpdated(m_revision, 0);
    }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, MenuLayout &layout)
    {
        layout = MenuLayout{};
        layout.id = parentId;
        layout.properties = pick(properties(parentId), propertyNames);
        // Only the top entry has entries below it.
        if (parentId == 0 && recursionDepth != 0) {
            for (int id = 1; id <= m_item->m_menuActions.size(); ++id)
                layout.children.append(MenuLayout{id, pick(properties(id), propertyNames), {}});
        }
        return m_revision;
    }

    MenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        MenuItemPropertiesList list;
        for (const int id : ids) {
            if (exists(id))
                list.append(MenuItemProperties{id, pick(properties(id), propertyNames)});
        }
        return list;
    }

    QDBusVariant GetProperty(int id, const QString &name) { return QDBusVariant(properties(id).value(name)); }

    void Event(int id, const QString &eventId, const QDBusVariant &, uint) { handle(id, eventId); }

    QList<int> EventGroup(const MenuEvents &events)
    {
        QList<int> unknown;
        for (const MenuEvent &event : events) {
            if (exists(event.id))
                handle(event.id, event.eventId);
            else
                unknown.append(event.id);
        }
        return unknown;
    }

    // The entries never change as a menu opens: nothing to fetch again.
    bool AboutToShow(int) { return false; }
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
    {
        idErrors.clear();
        for (const int id : ids) {
            if (!exists(id))
                idErrors.append(id);
        }
        return {};
    }

Q_SIGNALS:
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const MenuItemPropertiesList &updatedProperties,
                                const MenuItemRemovedPropertiesList &removedProperties);
    void ItemActivationRequested(int id, uint timestamp);

private:
    [[nodiscard]] bool exists(int id) const { return id >= 0 && id <= m_item->m_menuActions.size(); }

    [[nodiscard]] QVariantMap properties(int id) const
    {
        if (id == 0)
            return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
        if (!exists(id))
            return {};
        const QAction *action = m_item->m_menuActions.at(id - 1);
        if (!action)
            return {{QStringLiteral("visible"), false}};
        return {
            {QStringLiteral("type"), QStringLiteral("standard")},
            {QStringLiteral("label"), action->text()},
            {QStringLiteral("enabled"), action->isEnabled()},
            {QStringLiteral("visible"), action->isVisible()},
        };
    }

    void handle(int id, const QString &eventId)
    {
        if (eventId != QStringLiteral("clicked") || id <= 0 || !exists(id))
            return;
        // After the host has its answer: the action may end the app.
        QPointer<QAction> action = m_item->m_menuActions.at(id - 1);
        QMetaObject::invokeMethod(
            this,
            [action] {
                if (action && action->isEnabled())
                    action->trigger();
            },
            Qt::QueuedConnection);
    }

    StatusNotifierItem *m_item;
    uint m_revision = 1;
};

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    static const bool registered = [] {
        qDBusRegisterMetaType<ItemPixmap>();
        qDBusRegisterMetaType<ItemPixmaps>();
        qDBusRegisterMetaType<ItemToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
        qDBusRegisterMetaType<MenuItemRemovedProperties>();
        qDBusRegisterMetaType<MenuItemRemovedPropertiesList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEvents>();
        // The bus finds a slot's or a signal's argument types by the names written there.
        qRegisterMetaType<MenuItemPropertiesList>("MenuItemPropertiesList");
        qRegisterMetaType<MenuItemRemovedPropertiesList>("MenuItemRemovedPropertiesList");
        qRegisterMetaType<MenuEvents>("MenuEvents");
        return true;
    }();
    Q_UNUSED(registered)
    // Refused until it is on the bus for a watcher to list.
    m_listing = Listing::refused;
    if (!m_bus.isConnected())
        return;
    m_adaptor = new StatusNotifierItemAdaptor(this);
    // A name of the form hosts know, unique to this item: an item made again (the tray
    // came back) is a new one to the host.
    static std::atomic_int count = 0;
    const QString name =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
    m_menuObject = new QObject(this);
    m_menuAdaptor = new StatusNotifierMenuAdaptor(m_menuObject, this);
    if (!m_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors) ||
        !m_bus.registerObject(menuPath, m_menuObject, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcSessionBus, "Couldn't show the status item on the bus: %s",
                  qPrintable(m_bus.lastError().message()));
        m_bus.unregisterObject(objectPath);
        return;
    }
    if (!m_bus.registerService(name)) {
        qCWarning(lcSessionBus, "Couldn't name the status item on the bus: %s",
                  qPrintable(m_bus.lastError().message()));
        m_bus.unregisterObject(objectPath);
        m_bus.unregisterObject(menuPath);
        return;
    }
    m_serviceName = name;
    // A watcher that drops the item may say so; one that does not is asked (checkListing).
    DBusSignals::subscribe(m_bus, watcherService, kWatcherPath, watcherService,
                           QStringLiteral("StatusNotifierItemUnregistered"), this, "onItemUnregistered(QString)");
    // A watcher that starts, or starts again, learns of the item at once.
    m_watcher = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithNewWatcher);
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Gone from every host at once, rather than when the process ends.
    if (!m_serviceName.isEmpty()) {
        m_bus.unregisterService(m_serviceName);
        m_bus.unregisterObject(objectPath);
        m_bus.unregisterObject(menuPath);
    }
}

void StatusNotifierItem::registerWithNewWatcher()
{
    m_handedOverAgain = false;
    registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher()
{
    if (m_serviceName.isEmpty()) {
        // Nothing on the bus for a watcher to list.
        setListing(Listing::refused);
        return;
    }
    const quint64 handOver = ++m_handOver;
    setListing(Listing::pending);
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, kWatcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    // By its path, as most items register: the watcher knows it by the connection it came
    // from. GNOME's extension drops an item it knows by a name of its own while it first
    // reads it (the first launch of a session, every time here), and reads one it knows by
    // its connection as any other.
    call << objectPath;
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, handOver] {
        pending->deleteLater();
        if (handOver != m_handOver)
            return;
        if (pending->isError()) {
            qCInfo(lcSessionBus, "The tray's watcher didn't take the status item: %s",
                   qPrintable(pending->error().message()));
            dropped();
            return;
        }
        // Listed at once by the watchers known; whether it stays listed is asked again
        // once the host has had time to read the item.
        checkListing(handOver, Check::hopeful);
        QTimer::singleShot(firstListingCheckMilliseconds, this,
                           [this, handOver] { checkListing(handOver, Check::decisive); });
        QTimer::singleShot(lastListingCheckMilliseconds, this,
                           [this, handOver] { checkListing(handOver, Check::settling); });
    });
}

void StatusNotifierItem::checkListing(quint64 handOver, Check check)
{
    if (handOver != m_handOver || m_listing == Listing::refused)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << watcherService << QStringLiteral("RegisteredStatusNotifierItems");
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, handOver, check] {
        pending->deleteLater();
        if (handOver != m_handOver || m_listing == Listing::refused)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *pending;
        bool listed = false;
        if (reply.isError()) {
            // A watcher that keeps no list it shows is taken at its word; one that is gone
            // lists nothing.
            const QDBusError::ErrorType type = reply.error().type();
            listed = type != QDBusError::ServiceUnknown && type != QDBusError::Disconnected &&
                     reply.error().name() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        } else {
            const QStringList entries = reply.value().variant().toStringList();
            listed = std::any_of(entries.cbegin(), entries.cend(),
                                 [this](const QString &entry) { return isThisItem(entry); });
        }
        if (listed) {
            setListing(Listing::listed);
            // Kept through the time a host reads a new item: a drop after this is a new
            // one, with a hand-over of its own.
            if (check == Check::settling)
                m_handedOverAgain = false;
        } else if (check != Check::hopeful) {
            dropped();
        }
    });
}

void StatusNotifierItem::onItemUnregistered(const QString &entry)
{
    if (!isThisItem(entry) || m_listing == Listing::refused)
        return;
    setListing(Listing::pending);
    // Asked again a moment later rather than handed over at once: a host that stops (a
    // shell extension turned off) drops its items before its watcher goes, and then no
    // hand-over is due.
    QTimer::singleShot(dropSettleMilliseconds, this,
                       [this, handOver = m_handOver] { checkListing(handOver, Check::decisive); });
}

void StatusNotifierItem::dropped()
{
    if (m_handedOverAgain) {
        // The app says where the item went instead.
        ++m_handOver;
        setListing(Listing::refused);
        return;
    }
    qCInfo(lcSessionBus, "The tray's watcher dropped the status item; it is handed over once more.");
    m_handedOverAgain = true;
    registerWithWatcher();
}

void StatusNotifierItem::setListing(Listing listing)
{
    if (listing == m_listing)
        return;
    m_listing = listing;
    Q_EMIT listingChanged();
}

bool StatusNotifierItem::isThisItem(const QString &entry) const
{
    if (m_serviceName.isEmpty())
        return false;
    for (const QString &name : {m_serviceName, m_bus.baseService()}) {
        if (name.isEmpty() || !entry.startsWith(name))
            continue;
        const QStringView rest = QStringView(entry).mid(name.size());
        if (rest.isEmpty() || rest == objectPath || (rest.startsWith(QLatin1Char('@')) && rest.mid(1) == objectPath))
            return true;
    }
    return false;
}

void StatusNotifierItem::setIcons(const QList<QImage> &icons)
{
    m_icons = icons;
    if (m_adaptor)
        Q_EMIT m_adaptor->NewIcon();
}

void StatusNotifierItem::setMenuActions(const QList<QAction *> &actions)
{
    m_menuActions.clear();
    for (QAction *action : actions)
        m_menuActions.append(action);
    if (m_menuAdaptor)
        m_menuAdaptor->layoutChanged();
}

void StatusNotifierItem::setToolTip(const QString &text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    if (m_adaptor)
        Q_EMIT m_adaptor->NewToolTip();
}

#include "StatusNotifierItem.moc"
