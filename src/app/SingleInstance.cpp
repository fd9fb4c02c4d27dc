#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kReopen = QByteArrayLiteral("reopen\n");
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName()
{
    // The session and the display it shows on: a launch on another display, or in
    // another session of the same user, runs an app of its own.
    QString session = qEnvironmentVariable("XDG_SESSION_ID");
    const QString display = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? qEnvironmentVariable("DISPLAY")
                                                                           : qEnvironmentVariable("WAYLAND_DISPLAY");
    QString key = QStringLiteral("%1-%2").arg(session.isEmpty() ? QStringLiteral("nosession") : session,
                                              display.isEmpty() ? QStringLiteral("nodisplay") : display);
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    key.replace(unsafe, QStringLiteral("_"));
    // The user's runtime folder is theirs alone (mode 0700), so no other user can
    // listen under this name first; a shared temporary folder would let them.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(QStringLiteral("varnelo-%1.socket").arg(key));
}

bool SingleInstance::claim()
{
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
