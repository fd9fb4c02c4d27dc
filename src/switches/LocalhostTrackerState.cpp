/*
 * Holds the state of the localhost dev-server panel: whether it is shown, whether a scan runs, the
 * servers last found and the last error. A scan runs lsof for listening TCP sockets and parses its
 * output on a worker thread into LocalhostServer entries on the tracked ports. The entries are
 * then published through setServers. Stopping a server first asks lsof whether that pid still
 * listens on its port, sends it TERM through kill, waits briefly and rescans. Every setter emits
 * only on a real change, and changingSubtitle emits subtitleChanged and summaryChanged when the
 * derived text differs.
 */
#include "switches/LocalhostTrackerState.h"

#include "platform/DesktopLinks.h"
#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/UserError.h"
#include "switches/Logging.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Limit for every lsof and kill run started here.
constexpr auto kRunLimit = 10s;
// Time for a stopped server to release its socket before the rescan.
constexpr auto kSettleDelay = 250ms;

// Servers on these ports make asksBeforeStopping true.
const QSet<qint64> kDatabasePorts = {5432, 6379, 11434, 27017};

// "No servers", "1 server", "3 servers", with `kind` ("local") before the noun when given.
QString countOfServers(qsizetype count, const QString &kind = QString())
{
    const QString noun = kind.isEmpty() ? QStringLiteral("server") : kind + QStringLiteral(" server");
    if (count == 0)
        return QStringLiteral("No %1s").arg(noun);
    if (count == 1)
        return QStringLiteral("1 %1").arg(noun);
    // The plural is the noun plus "s": count 2 with kind "local" reads "2 local servers".
    return QStringLiteral("%1 %2s").arg(count).arg(noun);
}

QStringList listenArguments()
{
    // Numeric hosts and ports, TCP listening sockets only; the parser needs the port as digits.
    return {QStringLiteral("-nP"), QStringLiteral("-iTCP"), QStringLiteral("-sTCP:LISTEN")};
}

} // namespace

LocalhostTrackerState::LocalhostTrackerState(bool available, QObject *parent)
    : QObject(parent)
    , m_available(available)
{}

bool LocalhostTrackerState::isAvailable()
{
    // Checked once per process: the static keeps its first answer even if lsof appears or
    // disappears later.
    static const bool available = QFileInfo(ToolPaths::path(ToolPaths::Tool::Lsof)).isFile();
    return available;
}

const QSet<qint64> &LocalhostTrackerState::trackedPorts()
{
    // parseLsofOutput keeps a listener only when its port is in this set.
    static const QSet<qint64> ports = {3000, 3001, 3002, 3333, 4000, 4200, 4321, 5000,  5173, 5174,
                                       5432, 6379, 7000, 8000, 8080, 8787, 9000, 11434, 27017};
    return ports;
}

bool LocalhostTrackerState::isDatabasePort(qint64 port)
{
    return kDatabasePorts.contains(port);
}

QList<LocalhostServer> LocalhostTrackerState::parseLsofOutput(const QString &output, const QSet<qint64> &allowedPorts)
{
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QList<LocalhostServer> servers;
    // Nothing, or a header line alone, yields an empty list; the loop below starts at 1 to skip
    // that header.
    if (lines.size() <= 1)
        return servers;

    static const QRegularExpression separators(QStringLiteral("[ \\t]+"));
    QSet<QString> seen;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList columns = lines.at(i).split(separators, Qt::SkipEmptyParts);
        // A line without a pid column is skipped rather than failing the whole parse.
        if (columns.size() < 2)
            continue;
        bool ok = false;
        // A pid that is not a number (a wrapped or odd line) is skipped.
        const qint64 pid = columns.at(1).toLongLong(&ok, 10);
        if (!ok)
            continue;

        const QString address = columns.at(columns.size() - 2).trimmed();
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString portText = address.mid(colon + 1);
        const qint64 port = portText.toLongLong(&ok, 10);
        // An address ending in a colon gives empty port text, and a "*" port fails to convert;
        // both are skipped.
        if (portText.isEmpty() || !ok)
            continue;
        if (!allowedPorts.contains(port))
            continue;

        // The command is the first column, as lsof prints it.
        LocalhostServer server{port, pid, columns.at(0)};
        // A server listening on IPv4 and IPv6 prints two lines for one socket pair.
        if (seen.contains(server.id()))
            continue;
        seen.insert(server.id());
        servers.append(server);
    }
    // Sorted by port, then pid, so the order does not follow lsof's; (3000, pid 900) comes before
    // (3000, pid 1200), which comes before (5173, pid 10).
    std::stable_sort(servers.begin(), servers.end(), [](const LocalhostServer &a, const LocalhostServer &b) {
        return a.port != b.port ? a.port < b.port : a.pid < b.pid;
    });
    return servers;
}

QString LocalhostTrackerState::urlText(const LocalhostServer &server)
{
    // Always http on localhost, whatever address the socket was bound to.
    return QStringLiteral("http://localhost:%1").arg(server.port);
}

void LocalhostTrackerState::setPresented(bool presented)
{
    if (m_isPresented == presented)
        return;
    // Presentation is part of the subtitle, so it changes inside changingSubtitle.
    changingSubtitle([&] { m_isPresented = presented; });
    Q_EMIT isPresentedChanged();
}

QString LocalhostTrackerState::subtitle() const
{
    // Closed, the tile shows a fixed label; open, it shows scanning or the count.
    if (!m_isPresented)
        return QStringLiteral("Dev servers");
    if (m_isLoading)
        return QStringLiteral("Scanning...");
    return countOfServers(m_servers.size());
}

QString LocalhostTrackerState::summary() const
{
    // Servers already listed stay counted through a rescan.
    if (m_isLoading && m_servers.isEmpty())
        return QStringLiteral("Scanning\u2026");
    return countOfServers(m_servers.size(), QStringLiteral("local"));
}

QCoro::Task<> LocalhostTrackerState::toggle()
{
    // Closing never scans; every opening scans again.
    if (m_isPresented) {
        setPresented(false);
        co_return;
    }
    setPresented(true);
    co_await refresh();
}

QCoro::Task<> LocalhostTrackerState::refresh(CancellationToken cancellation)
{
    // Without lsof the list is emptied and an error is shown, and nothing is run.
    if (!m_available) {
        setServers({});
#ifdef Q_OS_MACOS
        setLastError(QStringLiteral("lsof is not available on this Mac."));
#else
        setLastError(QStringLiteral("lsof is not available on this computer."));
#endif
        co_return;
    }
    if (m_isLoading) {
        // The scan running now may have run lsof before the server this request is
        // about was listening: its list would be stale the moment it arrives. Another
        // scan follows it, however it ends (a cancelled one too: the panel that closed
        // is not the caller asking now), under this caller's token.
        m_followUp = std::move(cancellation);
        co_return;
    }
    setLoading(true);

    QPointer<LocalhostTrackerState> self(this);
    // Clears loading and any pending follow-up on every way out of the loop, an exception
    // included. It checks self because the object may be gone by then.
    const auto done = qScopeGuard([self] {
        if (self) {
            self->m_followUp.reset();
            self->setLoading(false);
        }
    });

    CancellationToken token = std::move(cancellation);
    // Loops while callers asked during the scan. Each pass runs under the newest token, and only
    // the latest request is kept because m_followUp holds one.
    while (true) {
        QCoro::Task<bool> scan = scanOnce(token);
        co_await std::move(scan);
        if (!self || !m_followUp)
            co_return;
        token = *std::exchange(m_followUp, std::nullopt);
    }
}

QCoro::Task<bool> LocalhostTrackerState::scanOnce(CancellationToken cancellation)
{
    QPointer<LocalhostTrackerState> self(this);
    // The previous error is cleared first, so each scan reports only its own failure.
    setLastError(std::nullopt);
    ProcessResult result;
    try {
        result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Lsof), listenArguments(), std::nullopt,
                                             kRunLimit, cancellation);
    } catch (const CancelledError &) {
        // A newer opening or a closed panel: the list shown stays as it was.
        co_return false;
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        qCWarning(lcLocalhost) << "scan did not run:" << error.what();
        // A run that fails empties the list and shows why, unlike a cancellation, which keeps it.
        setServers({});
        setLastError(describe(error));
        co_return false;
    }
    if (!self)
        co_return false;

    // lsof exits with 1 when nothing matched, which is an empty result.
    if (result.exitCode != 0 && result.exitCode != 1) {
        const QString detail = result.stderr.trimmed();
        setServers({});
        // stderr is preferred; only when it is blank does the exit code show, such as "lsof failed
        // (exit 2).".
        setLastError(detail.isEmpty() ? QStringLiteral("lsof failed (exit %1).").arg(result.exitCode) : detail);
        co_return false;
    }
    // A busy machine lists thousands of sockets: parsed on a worker thread, so the
    // panel keeps drawing meanwhile.
    QFuture<QList<LocalhostServer>> parsing =
        QtConcurrent::run([output = std::move(result.stdout)] { return parseLsofOutput(output, trackedPorts()); });
    const QList<LocalhostServer> servers = co_await parsing;
    // A scan cancelled during parsing drops its result, so the list shown stays unchanged.
    if (!self || cancellation.isCancelled())
        co_return false;
    setServers(servers);
    co_return true;
}

void LocalhostTrackerState::open(const LocalhostServer &server) const
{
    // StrictMode rejects a malformed URL, and then nothing opens.
    const QUrl url(urlText(server), QUrl::StrictMode);
    if (!url.isValid())
        return;
    DesktopLinks::open(url);
}

void LocalhostTrackerState::copyURL(const LocalhostServer &server) const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(urlText(server));
}

QCoro::Task<> LocalhostTrackerState::kill(LocalhostServer server)
{
    QPointer<LocalhostTrackerState> self(this);
    // A pid of 1 or less would signal init, a process group or every process.
    // Awaited into a local, never inside the condition: see MirrorPreviewState.
    bool listens = false;
    if (server.pid > 1) {
        listens = co_await stillListens(server);
        if (!self)
            co_return;
    }
    // The pid test is repeated because listens stays false for such pids, which would otherwise
    // land in the "no longer listens" branch.
    if (server.pid <= 1) {
        qCWarning(lcLocalhost) << "refused to stop pid" << server.pid;
    } else if (listens) {
        try {
            const QStringList arguments = {QStringLiteral("-TERM"), QString::number(server.pid)};
            co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Kill), arguments, std::nullopt, kRunLimit);
        } catch (const std::exception &error) {
            // The rescan shows whether the server went away.
            qCInfo(lcLocalhost) << "kill did not run:" << error.what();
        }
    } else {
        qCInfo(lcLocalhost) << "pid" << server.pid << "no longer listens on port" << server.port << "- not signalled";
    }

    // Every path, whether it signalled, refused or found the server gone, waits and then rescans,
    // so the list drops a server that had already left.
    co_await QCoro::sleepFor(kSettleDelay);
    if (!self)
        co_return;
    co_await refresh();
}

QCoro::Task<bool> LocalhostTrackerState::stillListens(LocalhostServer server)
{
    // "-a" joins the selections: this pid AND a listening socket on this port.
    const QStringList arguments = {QStringLiteral("-nP"),
                                   QStringLiteral("-a"),
                                   QStringLiteral("-p"),
                                   QString::number(server.pid),
                                   QStringLiteral("-iTCP:%1").arg(server.port),
                                   QStringLiteral("-sTCP:LISTEN")};
    try {
        const ProcessResult result =
            co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Lsof), arguments, std::nullopt, kRunLimit);
        // Any non-zero exit, 1 for no match included, counts as not listening.
        if (result.exitCode != 0)
            co_return false;
        // Parsed with only this port allowed and then matched on pid, so a line for another port
        // or pid cannot confirm it.
        const QList<LocalhostServer> listening = parseLsofOutput(result.stdout, {server.port});
        co_return std::any_of(listening.cbegin(), listening.cend(),
                              [&](const LocalhostServer &found) { return found.pid == server.pid; });
    } catch (const std::exception &error) {
        qCInfo(lcLocalhost) << "could not confirm the listener:" << error.what();
        // If the check cannot run, the server counts as not listening, so no signal is sent.
        co_return false;
    }
}

void LocalhostTrackerState::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    changingSubtitle([&] { m_isLoading = loading; });
    Q_EMIT isLoadingChanged();
}

void LocalhostTrackerState::setServers(QList<LocalhostServer> servers)
{
    // Compared by value with LocalhostServer's ==, so a rescan that finds the same servers emits
    // nothing.
    if (m_servers == servers)
        return;
    changingSubtitle([&] { m_servers = std::move(servers); });
    Q_EMIT serversChanged();
}

void LocalhostTrackerState::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    // The error is not part of the subtitle or summary, so it changes outside changingSubtitle.
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

template <typename Change> void LocalhostTrackerState::changingSubtitle(Change &&change)
{
    const QString before = subtitle();
    const QString summaryBefore = summary();
    // summaryChanged also fires when hasServers() flips, even if the summary text reads the same.
    const bool hadServers = hasServers();
    change();
    if (subtitle() != before)
        Q_EMIT subtitleChanged();
    if (summary() != summaryBefore || hasServers() != hadServers)
        Q_EMIT summaryChanged();
}

void LocalhostTrackerState::scan()
{
    // Started and not awaited, for callers that cannot await a task.
    auto task = refresh();
    Q_UNUSED(task);
}

void LocalhostTrackerState::stop(const LocalhostServer &server)
{
    // Starts kill without awaiting it, the same way scan starts refresh.
    auto task = kill(server);
    Q_UNUSED(task);
}

bool LocalhostTrackerState::asksBeforeStopping(const LocalhostServer &server) const
{
    // Only the port decides: any server on a port in kDatabasePorts asks first, whatever its
    // command.
    return isDatabasePort(server.port);
}
