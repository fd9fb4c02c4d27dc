#include "app/SingleInstance.h"

#include "platform/LoggingCategory.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {
VARNELO_LOGGING_CATEGORY(lcSingleInstance, "Varnelo.SingleInstance")
const QByteArray kReopen = QByteArrayLiteral("reopen\n");
// The running instance's answer to kReopen: it has taken the request.
const QByteArray kTaken = QByteArrayLiteral("taken\n");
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

namespace {

// This user's own folder in the temporary folder, made with mode 0700; empty when what is
// there could be reached by another user. mkdir fails on anything already there, a link
// included; what is there is used only after the check, so a folder another user made
// first is never ours.
QString ownTemporaryFolder()
{
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("varnelo-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), S_IRWXU);
    return isPrivateFolder(own) ? own : QString();
}

} // namespace

QString SingleInstance::privateFolder()
{
    // Qt answers with XDG_RUNTIME_DIR, or its own folder in the temporary folder when
    // that is not set; either may be refused (another user's, open to others): empty then.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isPrivateFolder(runtime))
        return runtime;
    const QString own = ownTemporaryFolder();
    if (!own.isEmpty())
        return own;
    qCWarning(lcSingleInstance,
              "No folder only this user can reach for the single-instance socket; running without one.");
    return {};
}

bool SingleInstance::fitsASocket(const QString &path)
{
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

QString SingleInstance::socketIn(const QString &folder, const QString &key)
{
    // The key as it is, for whoever looks in the folder; where that would not fit, a
    // digest of it, which names the same session and display for every launch alike.
    const QString readable = QDir(folder).filePath(QStringLiteral("varnelo-%1.socket").arg(safeInName(key)));
    if (fitsASocket(readable))
        return readable;
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("varnelo-%1.socket").arg(QLatin1String(digest)));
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
    const QString key = QStringLiteral("%1-%2").arg(session.isEmpty() ? QStringLiteral("nosession") : session,
                                                    display.isEmpty() ? QStringLiteral("nodisplay") : display);
    // Only in a folder that is this user's alone, so no other user can listen under this
    // name first; a shared temporary folder would let them.
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return {};
    const QString name = socketIn(folder, key);
    if (fitsASocket(name))
        return name;
    // A runtime folder too deep for a socket's path: every launch of this session and
    // display meets in this user's own temporary folder instead.
    const QString own = ownTemporaryFolder();
    const QString fallback = own.isEmpty() ? QString() : socketIn(own, key);
    if (!fallback.isEmpty() && fitsASocket(fallback))
        return fallback;
    qCWarning(lcSingleInstance,
              "The single-instance socket's path is longer than %d bytes in the runtime folder %s and no shorter "
              "folder of this user's own can be had; running without one.",
              int(sizeof(sockaddr_un::sun_path)) - 1, qUtf8Printable(folder));
    return {};
}

namespace {

// Where QLocalServer and QLocalSocket put a name that is not a path.
QString socketPath(const QString &name)
{
    return name.startsWith(QLatin1Char('/')) ? name : QDir::tempPath() + QLatin1Char('/') + name;
}

// Closes the descriptor when it goes, and with it any lock taken on it.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {}
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    [[nodiscard]] int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// What is left of the deadline, at least 1 ms: a socket time limit of 0 means none at all.
timeval timeLeft(const QDeadlineTimer &deadline)
{
    const qint64 ms = std::max<qint64>(1, deadline.remainingTime());
    return timeval{time_t(ms / 1000), suseconds_t((ms % 1000) * 1000)};
}

// Sleeps for `pause`, or until the deadline when that comes first.
void napFor(std::chrono::milliseconds pause, const QDeadlineTimer &deadline)
{
    const qint64 ms = std::min<qint64>(pause.count(), std::max<qint64>(1, deadline.remainingTime()));
    const timespec interval{time_t(ms / 1000), long((ms % 1000) * 1000000)};
    ::nanosleep(&interval, nullptr);
}

enum class Turn { Taken, NotInTime, NoLock };

// Takes the lock, waiting until the deadline. Between attempts the process sleeps, twice
// as long each time up to 50 ms, so a long wait costs next to no processor time.
Turn takeTurn(int lock, const QDeadlineTimer &deadline)
{
    std::chrono::milliseconds pause(1);
    for (;;) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            return Turn::Taken;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Turn::NoLock;
        if (deadline.hasExpired())
            return Turn::NotInTime;
        napFor(pause, deadline);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

enum class Answer { Nobody, TookIt, Silent };

// Asks the instance listening at `path` to open its panel, and waits until the deadline
// for it to say it took the request. Every wait is a blocking call limited to the time
// left: a connect to a full queue sleeps in the kernel until the instance accepts.
// The turn's lock (when held) is given up once the request is on its way: the name is
// then plainly taken, and the next launch need not wait for this one's answer. An instance
// takes every request waiting for it in one pass, so launches that come together are
// answered together rather than one after another, each after a turn of a busy instance.
Answer askToReopen(const QString &path, const QDeadlineTimer &deadline, int turnLock)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= qsizetype(sizeof(address.sun_path)))
        return Answer::Nobody; // Nobody can listen there either.
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Answer::Nobody;
    for (;;) {
        const timeval limit = timeLeft(deadline);
        ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        // The queue stayed full for the whole limit: the instance is alive but busy. (Out
        // of memory for the connection the kernel says the same at once; a short pause
        // then keeps the retries from spinning.)
        if (errno == EAGAIN) {
            if (deadline.hasExpired())
                return Answer::Silent;
            napFor(std::chrono::milliseconds(10), deadline);
            continue;
        }
        // No socket, or one left over from an instance that died.
        return Answer::Nobody;
    }

    qsizetype sent = 0;
    while (sent < kReopen.size()) {
        const ssize_t written =
            ::send(socket.get(), kReopen.constData() + sent, size_t(kReopen.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Answer::Silent;
        sent += written;
    }
    if (turnLock >= 0)
        ::flock(turnLock, LOCK_UN);

    // The instance answers once its event loop has read the request: a stopped or stuck
    // instance whose queue still takes connections never does.
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < 64) {
        pollfd readable{socket.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return Answer::Silent;
        char buffer[64];
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Answer::Silent;
        reply.append(buffer, got);
    }
    return reply.startsWith(kTaken) ? Answer::TookIt : Answer::Silent;
}

} // namespace

SingleInstance::Claim SingleInstance::claim()
{
    if (m_name.isEmpty())
        return Claim::Running;
    const QDeadlineTimer deadline(m_handOverLimit);
    const QString path = socketPath(m_name);
    if (!fitsASocket(path)) {
        qCWarning(lcSingleInstance,
                  "The single-instance socket's path %s is longer than %d bytes; running without hand-over.",
                  qUtf8Printable(path), int(sizeof(sockaddr_un::sun_path)) - 1);
        return Claim::Running;
    }
    // Held from the look for a running instance until this process listens or has handed
    // over: a launch that comes meanwhile finds the instance listening or waits its turn,
    // so two launches never both find the name free, and a leftover socket is removed only
    // while no other launch can be listening on it. The file stays: one removed while
    // another launch waits on it would let a third take a fresh one beside them.
    const FileDescriptor lock(::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
    const Turn turn = lock.get() < 0 ? Turn::NoLock : takeTurn(lock.get(), deadline);
    const int lockError = errno;
    if (turn == Turn::NotInTime) {
        qCWarning(lcSingleInstance, "Another launch kept the single-instance lock for more than %lld ms",
                  qint64(m_handOverLimit.count()));
        return Claim::NotHandedOver;
    }
    if (turn == Turn::NoLock)
        qCWarning(lcSingleInstance, "No lock beside the single-instance socket (%s); launches that meet may both run",
                  std::strerror(lockError));

    switch (askToReopen(path, deadline, turn == Turn::Taken ? lock.get() : -1)) {
    case Answer::TookIt:
        return Claim::HandedOver;
    case Answer::Silent:
        qCWarning(lcSingleInstance, "The running instance did not confirm the request to open its panel within %lld ms",
                  qint64(m_handOverLimit.count()));
        return Claim::NotHandedOver;
    case Answer::Nobody:
        break;
    }

    m_server = new QLocalServer(this);
    // Only this user may connect and ask the app to open its panel.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // Nobody answered, so the name is left over from an instance that died.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) {
            // Run without hand-over rather than not at all.
            qCWarning(lcSingleInstance, "Could not listen for later launches at %s (%s); they will not hand over.",
                      qUtf8Printable(path), qUtf8Printable(m_server->errorString()));
            return Claim::Running;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Claim::Running;
}

namespace {

// Whether the launch at the other end still has its end open. It closes it only when it
// gives up or has its answer, so a closed end means nobody waits for this request.
bool isStillWaiting(const QLocalSocket &socket)
{
    pollfd end{int(socket.socketDescriptor()), POLLRDHUP, 0};
    if (end.fd < 0)
        return false;
    int ready = 0;
    do
        ready = ::poll(&end, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready == 0 || (ready > 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0);
}

} // namespace

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Read only what a launch sends; anything else is ignored.
            while (socket->canReadLine()) {
                if (socket->readLine(64) == kReopen) {
                    // A launch that stopped waiting (its limit passed while this process
                    // was stopped or held up) has already said the panel could not be
                    // opened: opening it now would come out of nowhere.
                    if (!isStillWaiting(*socket)) {
                        qCInfo(lcSingleInstance, "Dropped a request to open the panel: its launch no longer waits.");
                        socket->abort();
                        return;
                    }
                    Q_EMIT reopenRequested();
                    // The launch waits for this before it ends, and says so when it
                    // does not come.
                    socket->write(kTaken);
                }
            }
            if (socket->bytesAvailable() > 64)
                socket->abort();
        });
    }
}
