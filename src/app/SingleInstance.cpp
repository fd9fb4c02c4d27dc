#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcSingleInstance, "Varnelo.SingleInstance")
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kReopen = QByteArrayLiteral("reopen\n");
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::normalizedDisplay(const QString &display)
{
    // [host]:display[.screen]: the screen is a part of the same display, and "unix" is
    // the local host written out.
    static const QRegularExpression x11(QStringLiteral("^(.*):(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = x11.match(display);
    if (!match.hasMatch())
        return display;
    QString host = match.captured(1).toLower();
    if (host == QLatin1String("unix"))
        host.clear();
    return host + QLatin1Char(':') + QString::number(match.captured(2).toULongLong());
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

QString SingleInstance::defaultName()
{
    // The session and the display it shows on: a launch on another display, or in
    // another session of the same user, runs an app of its own.
    QString session = qEnvironmentVariable("XDG_SESSION_ID");
    const QString display = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                ? normalizedDisplay(qEnvironmentVariable("DISPLAY"))
                                : qEnvironmentVariable("WAYLAND_DISPLAY");
    QString key = QStringLiteral("%1-%2").arg(session.isEmpty() ? QStringLiteral("nosession") : session,
                                              display.isEmpty() ? QStringLiteral("nodisplay") : display);
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    key.replace(unsafe, QStringLiteral("_"));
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
    probe.connectToServer(m_name);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        probe.write(kReopen);
        probe.waitForBytesWritten(kConnectTimeoutMs);
        probe.disconnectFromServer();
        return false;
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
