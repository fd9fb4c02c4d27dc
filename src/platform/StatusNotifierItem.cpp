#include "platform/StatusNotifierItem.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QtEndian>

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

} // namespace

Q_DECLARE_METATYPE(ItemPixmap)
Q_DECLARE_METATYPE(ItemToolTip)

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
    // without it); this path is how an item says it has no menu.
    [[nodiscard]] static QDBusObjectPath menu() { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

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

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    static const bool registered = [] {
        qDBusRegisterMetaType<ItemPixmap>();
        qDBusRegisterMetaType<ItemPixmaps>();
        qDBusRegisterMetaType<ItemToolTip>();
        return true;
    }();
    Q_UNUSED(registered)
    if (!m_bus.isConnected())
        return;
    m_adaptor = new StatusNotifierItemAdaptor(this);
    // A name of the form hosts know, unique to this item: an item made again (the tray
    // came back) is a new one to the host.
    static std::atomic_int count = 0;
    const QString name =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
    if (!m_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcSessionBus, "Couldn't show the status item on the bus: %s",
                  qPrintable(m_bus.lastError().message()));
        return;
    }
    if (!m_bus.registerService(name)) {
        qCWarning(lcSessionBus, "Couldn't name the status item on the bus: %s",
                  qPrintable(m_bus.lastError().message()));
        m_bus.unregisterObject(objectPath);
        return;
    }
    m_serviceName = name;
    // A watcher that starts, or starts again, learns of the item at once.
    m_watcher = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Gone from every host at once, rather than when the process ends.
    if (!m_serviceName.isEmpty()) {
        m_bus.unregisterService(m_serviceName);
        m_bus.unregisterObject(objectPath);
    }
}

void StatusNotifierItem::registerWithWatcher()
{
    if (m_serviceName.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, kWatcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // No answer is waited for: a watcher that refuses leaves the item unlisted, and the
    // app goes by whether a host is there, not by this answer.
    m_bus.asyncCall(call);
}

void StatusNotifierItem::setIcons(const QList<QImage> &icons)
{
    m_icons = icons;
    if (m_adaptor)
        Q_EMIT m_adaptor->NewIcon();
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
