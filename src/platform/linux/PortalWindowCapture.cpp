#include "platform/linux/PortalWindowCapture.h"

#include "platform/SessionBus.h"
#include "platform/linux/Logging.h"

#include <QCoroDBusPendingReply>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>

#include <optional>

#include <sys/prctl.h>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The picture the portal already took.
class TakenWindow : public PickedWindow
{
public:
    explicit TakenWindow(QImage image)
        : m_image(std::move(image))
    {}
    QCoro::Task<QImage> capture() override { co_return m_image; }

private:
    QImage m_image;
};

// The object path the portal will give the request: known before the call, so the
// answer cannot arrive before anyone listens for it.
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Keeps the process dumpable while it lives. The portal tells which app calls it by
// opening /proc/<pid>/root of the caller; a process kept out of core dumps has that entry
// owned by root, so the portal refuses every request it makes ("Unable to open
// /proc/<pid>/root"). The portal looks the caller up once, when the request comes in, and
// keeps what it found for the connection: the process is dumpable only until the portal
// has taken the request, and the core size limit of zero still stands meanwhile.
class DumpableWhileAsking
{
public:
    DumpableWhileAsking()
        : m_wasDumpable(::prctl(PR_GET_DUMPABLE) == 1)
    {
        if (!m_wasDumpable)
            ::prctl(PR_SET_DUMPABLE, 1);
    }
    ~DumpableWhileAsking()
    {
        if (!m_wasDumpable)
            ::prctl(PR_SET_DUMPABLE, 0);
    }
    DumpableWhileAsking(const DumpableWhileAsking &) = delete;
    DumpableWhileAsking &operator=(const DumpableWhileAsking &) = delete;

private:
    bool m_wasDumpable;
};

} // namespace

// Receives the Response signal of one request.
class PortalResponse : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    uint code = 2;
    QVariantMap results;
    bool done = false;

    void finish(uint response, const QVariantMap &answer)
    {
        if (done)
            return;
        done = true;
        code = response;
        results = answer;
        Q_EMIT answered();
    }

public Q_SLOTS:
    void onResponse(uint response, const QVariantMap &answer) { finish(response, answer); }

Q_SIGNALS:
    void answered();
};

QCoro::Task<std::unique_ptr<PickedWindow>> PortalWindowCapture::pickWindow(CancellationToken cancel)
{
    QDBusConnection bus = SessionBus::connection();
    if (!bus.isConnected())
        throw WindowPickFailed();
    const QString token = QStringLiteral("varnelo%1").arg(QRandomGenerator::global()->generate());
    const QString path = requestPath(bus, token);

    PortalResponse response;
    if (!bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), &response,
                     SLOT(onResponse(uint, QVariantMap))))
        throw WindowPickFailed();
    // A cancel closes the request; the portal sends no answer then, so the wait ends here.
    cancel.onCancelled(&response, [bus, path, &response]() mutable {
        bus.asyncCall(QDBusMessage::createMethodCall(portalService, path, requestInterface, QStringLiteral("Close")));
        response.finish(1, {});
    });

    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("modal"), true},
                              {QStringLiteral("interactive"), true}};
    call << QString() << options;
    std::optional<DumpableWhileAsking> dumpable(std::in_place);
    QDBusPendingReply<QDBusObjectPath> reply = bus.asyncCall(call);
    co_await reply;
    dumpable.reset();
    if (reply.isError()) {
        qCWarning(lcCapture) << "The screenshot portal refused:" << reply.error().message();
        bus.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), &response,
                       SLOT(onResponse(uint, QVariantMap)));
        throw WindowPickFailed();
    }
    if (!response.done)
        co_await qCoro(&response, &PortalResponse::answered);
    bus.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), &response,
                   SLOT(onResponse(uint, QVariantMap)));

    if (cancel.isCancelled() || response.code == 1)
        throw CancelledError();
    if (response.code != 0)
        throw WindowPickFailed();
    const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        throw WindowPickFailed();
    // The portal hands the picture over as a file of its own making; nothing keeps it.
    const QString file = uri.toLocalFile();
    QImage image;
    QImageReader reader(file);
    const bool read = reader.read(&image);
    QFile::remove(file);
    if (!read)
        throw WindowPickFailed();
    co_return std::make_unique<TakenWindow>(std::move(image));
}

#include "PortalWindowCapture.moc"
