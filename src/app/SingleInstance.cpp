#include "app/SingleInstance.h"

#include "platform/LoggingCategory.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {
VARNELO_LOGGING_CATEGORY(lcSingleInstance, "Varnelo.SingleInstance")
constexpr int kConnectTimeoutMs = 1000;
constexpr int kBusyWaitMs = 10000;
const QByteArray kReopen = QByteArrayLiteral("reopen\n");
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{}

SingleInstance::~SingleInstance() = default;

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allAsciiDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

bool isSafeInName(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'.' || c == U'_' ||
           c == U'-';
}

} // namespace

// Plain string work rather than regular expressions: this runs on every launch, before
// anything else, and a compiled pattern would bring the expression engine in with it.
QString SingleInstance::normalizedDisplay(const QString &display)
{
    // [host]:display[.screen]: the screen is a part of the same display, and "unix" is
    // the local host written out. The host is everything before the last colon.
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return display;
    const QStringView rest = QStringView(display).mid(colon + 1);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    const QStringView number = dot < 0 ? rest : rest.left(dot);
    if (!allAsciiDigits(number) || (dot >= 0 && !allAsciiDigits(rest.mid(dot + 1))))
        return display;
    QString host = display.left(colon).toLower();
    if (host == QLatin1String("unix"))
        host.clear();
    return host + QLatin1Char(':') + QString::number(number.toULongLong());
}

QString SingleInstance::safeInName(const QString &text)
{
    // One underscore for each character outside the portable file-name set, a character
    // outside the basic plane included.
    QString safe;
    safe.reserve(text.size());
    for (const char32_t c : QStringView(text).toUcs4())
        safe.append(isSafeInName(c) ? QChar(char16_t(c)) : QLatin1Char('_'));
    return safe;
}

namespace {

// A real folder (not a link to one) of this user's that no one else can enter.
bool isPrivateFolder(const QString &path)
{
    struct stat info {
    };
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace

QString SingleInstance::privateFolder()
{
    // Qt answers with XDG_RUNTIME_DIR, or its own folder in the temporary folder when
    // that is not set; either may be refused (another user's, open to others): empty then.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isPrivateFolder(runtime))
        return runtime;
    // mkdir fails on anything already there, a link included; what is there is used
    // only after the same check, so a folder another user made first is never ours.
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("varnelo-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), S_IRWXU);
    if (isPrivateFolder(own))
        return own;
    qCWarning(lcSingleInstance,
              "No folder only this user can reach for the single-instance socket; running without one.");
    return {};
}

QString SingleInstance::displayInUse(const QString &platform, const QString &display, const QString &waylandDisplay,
                                     const QString &runtimeFolder)
{
    const bool onWayland = platform.startsWith(QLatin1String("wayland"));
    if (platform == QLatin1String("xcb") || (!onWayland && (!display.isEmpty() || waylandDisplay.isEmpty())))
        return normalizedDisplay(display);
    // The compositor's socket, found as libwayland finds it.
    const QString socket = waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay;
    if (QDir::isAbsolutePath(socket))
        return QDir::cleanPath(socket);
    if (runtimeFolder.isEmpty())
        return socket;
    return QDir::cleanPath(QDir(runtimeFolder).absoluteFilePath(socket));
}

QString SingleInstance::defaultName()
{
    return defaultName(QGuiApplication::platformName());
}

QString SingleInstance::defaultName(const QString &platform)
{
    // The session and the display it shows on: a launch on another display, or in
    // another session of the same user, runs an app of its own. The display is the one
    // the platform in use shows on: a launch that runs on X beside a Wayland compositor
    // is one app with a launch on that X display alone.
    QString session = qEnvironmentVariable("XDG_SESSION_ID");
    const QString display =
        displayInUse(platform, qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                     qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QString key = QStringLiteral("%1-%2").arg(session.isEmpty() ? QStringLiteral("nosession") : session,
                                              display.isEmpty() ? QStringLiteral("nodisplay") : display);
    key = safeInName(key);
    // Only in a folder that is this user's alone, so no other user can listen under this
    // name first; a shared temporary folder would let them.
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("varnelo-%1.socket").arg(key));
}

bool SingleInstance::claim()
{
    if (m_name.isEmpty())
        return true;
    QLocalSocket probe;
    // An instance whose queue of connections is full is alive but busy (its event loop
    // has not come round to them yet): connecting then times out rather than being
    // refused. It is waited for; taking its name would run a second app beside it.
    const QDeadlineTimer busyDeadline(kBusyWaitMs);
    for (;;) {
        probe.connectToServer(m_name);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            probe.write(kReopen);
            probe.waitForBytesWritten(kConnectTimeoutMs);
            probe.disconnectFromServer();
            return false;
        }
        // Still connecting when the wait ends: the queue is full, the instance busy.
        if (probe.state() != QLocalSocket::ConnectingState && probe.error() != QLocalSocket::SocketTimeoutError)
            break;
        probe.abort();
        if (busyDeadline.hasExpired()) {
            qCWarning(lcSingleInstance, "Varnelo is already running but did not take the request to open its panel");
            return false;
        }
    }

    m_server = new QLocalServer(this);
    // Only this user may connect and ask the app to open its panel.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // Nobody answered, so the name is left over from an instance that died.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return true; // Run without hand-over rather than not at all.
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Read only what a launch sends; anything else is ignored.
            while (socket->canReadLine()) {
                if (socket->readLine(64) == kReopen)
                    Q_EMIT reopenRequested();
            }
            if (socket->bytesAvailable() > 64)
                socket->abort();
        });
    }
}
