/*
 * Tests NetworkState, which gathers the local address, a public address fetched over HTTP and the
 * active DNS provider. init points the endpoint preference at a local HTTP server with a default
 * reply and builds the state on a fake platform and a fake clock. The fake logs each step it runs
 * in calls, fails one named step with a given exception, and can hold work behind a gate so
 * refreshes and provider changes overlap. Only advancing the fake clock expires the cached public
 * address. Two tests use this machine's real tools instead of the fake.
 */
#include "platform/Cancellation.h"
#include "platform/NetworkError.h"
#include "platform/NetworkPlatform.h"
#include "platform/Preferences.h"
#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "support/FakeClock.h"
#include "support/FakeNetworkPlatform.h"
#include "support/LocalHttpServer.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/NetworkState.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// Upper bound on waiting for a task, so one that never finishes fails the wait instead of stalling
// the run.
constexpr int hangLimitMs = 20000;

} // namespace

class TestNetworkState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    // Shared because NetworkState is given the same pointer; the test keeps it to configure the
    // fake and read its calls.
    std::shared_ptr<FakeNetworkPlatform> m_platform;
    std::unique_ptr<FakeClock> m_clock;
    // Not recreated for each case, so cleanup removes the endpoint key that init writes.
    Preferences m_preferences;
    std::unique_ptr<NetworkState> m_state;

    // Sets the server's reply for GET / to a plain-text body with the given status; each later
    // request gets it.
    void answer(const QByteArray &body, int status = 200)
    {
        m_server->respond("GET", QStringLiteral("/"), status, body, {{"Content-Type", "text/plain"}});
    }

    // Runs one refresh to the end and requires it to report success and leave isRefreshing off. A
    // failing platform step still ends in a successful refresh, and the failure shows through
    // errorMessage instead.
    void refresh()
    {
        const auto run = startTask(m_state->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY(run->value);
        QVERIFY(!m_state->isRefreshing());
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        // Points the public-address lookup at the local server; endpointIsASetting shows the key
        // is read again at refresh time.
        m_preferences.setString(NetworkState::kPublicAddressEndpointKey, m_server->url());
        answer("203.0.113.7\n");
        m_platform = std::make_shared<FakeNetworkPlatform>();
        m_clock = std::make_unique<FakeClock>();
        m_state = std::make_unique<NetworkState>(m_platform, *m_clock, m_preferences);
    }
    void cleanup()
    {
        // The server and the fake are left for the next init to replace.
        m_state.reset();
        m_preferences.remove(NetworkState::kPublicAddressEndpointKey);
    }

    void refreshReadsEverything()
    {
        m_platform->servers = {QStringLiteral("8.8.4.4"), QStringLiteral("8.8.8.8")};
        QSignalSpy refreshing(m_state.get(), &NetworkState::isRefreshingChanged);
        refresh();
        // One refresh runs the four platform steps in this order. The interface found first is
        // passed to the address and service steps, and the service name is passed to the DNS step.
        QCOMPARE(m_platform->calls, (QStringList{QStringLiteral("interface"), QStringLiteral("address en0"),
                                                 QStringLiteral("service en0"), QStringLiteral("dns Wi-Fi")}));
        QCOMPARE(m_state->localIP(), std::optional(QStringLiteral("192.168.1.20")));
        QCOMPARE(m_state->globalIP(), std::optional(QStringLiteral("203.0.113.7")));
        QCOMPARE(m_state->activeProvider(), std::optional(DNSProvider::google));
        QCOMPARE(m_state->errorMessage(), std::nullopt);
        // isRefreshingChanged fires once when the refresh starts and once when it ends, and the
        // public address costs one GET of the root path.
        QCOMPARE(refreshing.count(), 2);
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->lastRequest().method, QByteArray("GET"));
        QCOMPARE(m_server->lastRequest().path(), QStringLiteral("/"));
    }

    void theCardLinesFollowTheState()
    {
        // Before any refresh the card reads offline, with no public address.
        QVERIFY(!m_state->isOnline());
        QCOMPARE(m_state->summary(), QStringLiteral("Offline"));
        QCOMPARE(m_state->detail(), QStringLiteral("No global IP"));
        QSignalSpy lines(m_state.get(), &NetworkState::summaryChanged);

        refresh();
        QVERIFY(m_state->isOnline());
        QCOMPARE(m_state->summary(), QStringLiteral("192.168.1.20"));
        QCOMPARE(m_state->detail(), QStringLiteral("203.0.113.7"));
        const int announced = int(lines.count());
        QVERIFY(announced >= 2);

        // The same addresses again: the lines read the same, so nobody is told.
        m_clock->advance(60s);
        refresh();
        QCOMPARE(lines.count(), announced);

        // No local address after a failed step: offline, the public address kept.
        m_clock->advance(60s);
        // With the interface step failing, no local address is read, while the public address from
        // before is kept.
        m_platform->failingStep = QStringLiteral("interface");
        m_platform->error = std::make_exception_ptr(NetworkError(NetworkError::Kind::noActiveInterface));
        refresh();
        QVERIFY(!m_state->isOnline());
        QCOMPARE(m_state->summary(), QStringLiteral("Offline"));
        QCOMPARE(m_state->detail(), QStringLiteral("203.0.113.7"));
        QVERIFY(lines.count() > announced);
    }

    // A provider matches only when the server set equals its pair, in either order. An empty list
    // is the system default, and a subset, an extra server, a mix or an IPv6 address are custom.
    void providerFromServers_data()
    {
        QTest::addColumn<QStringList>("servers");
        QTest::addColumn<DNSProvider>("provider");
        QTest::newRow("google") << QStringList{QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")}
                                << DNSProvider::google;
        QTest::newRow("google reversed") << QStringList{QStringLiteral("8.8.4.4"), QStringLiteral("8.8.8.8")}
                                         << DNSProvider::google;
        QTest::newRow("cloudflare") << QStringList{QStringLiteral("1.0.0.1"), QStringLiteral("1.1.1.1")}
                                    << DNSProvider::cloudflare;
        QTest::newRow("none") << QStringList{} << DNSProvider::systemDefault;
        QTest::newRow("subset") << QStringList{QStringLiteral("1.1.1.1")} << DNSProvider::custom;
        QTest::newRow("extra") << QStringList{QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4"),
                                              QStringLiteral("9.9.9.9")}
                               << DNSProvider::custom;
        QTest::newRow("mixed") << QStringList{QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1")}
                               << DNSProvider::custom;
        QTest::newRow("IPv6") << QStringList{QStringLiteral("2606:4700:4700::1111")} << DNSProvider::custom;
    }
    void providerFromServers()
    {
        QFETCH(QStringList, servers);
        QFETCH(DNSProvider, provider);
        m_platform->servers = servers;
        refresh();
        QCOMPARE(m_state->activeProvider(), std::optional(provider));
    }

    // A failing step clears the local address and provider, shows its message, and
    // leaves the public address logic running.
    void failingStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // Whether the local address read before the failing step stays on the card.
        QTest::addColumn<bool>("keepsAddress");
        QTest::newRow("interface") << "interface" << int(NetworkError::Kind::noActiveInterface)
                                   << "No active network connection." << false;
        QTest::newRow("address") << "address" << int(NetworkError::Kind::noLocalAddress) << "Local IP unavailable."
                                 << false;
        QTest::newRow("service list") << "service" << int(NetworkError::Kind::networkServicesUnavailable)
                                      << "Couldn't read the network connections." << true;
        QTest::newRow("service match") << "service" << int(NetworkError::Kind::networkServiceNotFound)
                                       << "Couldn't match the active connection to a network service." << true;
        QTest::newRow("dns") << "dns" << int(NetworkError::Kind::dnsStatusUnavailable)
                             << "Couldn't read the current DNS settings." << true;
        // The two rows with kind -1 throw a ProcessRunner launch error instead of a NetworkError,
        // and their message is taken from that error in failingStep.
        QTest::newRow("no network manager") << "service" << -1 << "" << true;
        QTest::newRow("tool did not start") << "dns" << -1 << "" << true;
    }
    void failingStep()
    {
        QFETCH(QString, step);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, keepsAddress);
        // A first refresh with a known provider shows that the failure clears it.
        m_platform->servers = {QStringLiteral("1.1.1.1"), QStringLiteral("1.0.0.1")};
        refresh();
        QCOMPARE(m_state->activeProvider(), std::optional(DNSProvider::cloudflare));
        // Moving past the one-minute cache makes the failing refresh fetch the public address
        // again, so the new reply is seen.
        m_clock->advance(60s);

        m_platform->failingStep = step;
        if (kind < 0) {
            // ENOENT marks the program as missing; the expected message is read from the same
            // error object, so the test does not depend on its wording.
            const ProcessRunner::LaunchError launch(QStringLiteral("/usr/bin/nmcli"), ENOENT);
            message = launch.message();
            m_platform->error = std::make_exception_ptr(launch);
        } else {
            m_platform->error = std::make_exception_ptr(NetworkError(NetworkError::Kind(kind)));
        }
        answer("198.51.100.2");
        refresh();
        // A failure at the interface or address step drops the address, while a failure at a later
        // step keeps the address already read; being online follows the address.
        QCOMPARE(m_state->localIP(), keepsAddress ? std::optional(QStringLiteral("192.168.1.20")) : std::nullopt);
        QCOMPARE(m_state->isOnline(), keepsAddress);
        QCOMPARE(m_state->activeProvider(), std::nullopt);
        QCOMPARE(m_state->errorMessage(), std::optional(message));
        QCOMPARE(m_state->globalIP(), std::optional(QStringLiteral("198.51.100.2")));

        // The next refresh starts clean.
        m_platform->failingStep.clear();
        refresh();
        QCOMPARE(m_state->errorMessage(), std::nullopt);
        QCOMPARE(m_state->localIP(), std::optional(QStringLiteral("192.168.1.20")));
    }

    // Without a tool to switch DNS with, the card says so in place of the providers and
    // shows no error; the address and public address still show. A later refresh that
    // reads the servers offers the providers again.
    void withoutDnsSwitchingTheCardSaysSoInsteadOfAnError()
    {
        m_platform->failingStep = QStringLiteral("service");
        // dnsSwitchingUnavailable at the service step is shown as the DNS text, not as an error
        // message.
        m_platform->error = std::make_exception_ptr(NetworkError(NetworkError::Kind::dnsSwitchingUnavailable));
        QSignalSpy changes(m_state.get(), &NetworkState::dnsUnavailableTextChanged);
        answer("198.51.100.2");
        refresh();
        QCOMPARE(m_state->dnsUnavailableText(), QStringLiteral("DNS switching needs NetworkManager."));
        QCOMPARE(m_state->errorMessage(), std::nullopt);
        QCOMPARE(m_state->localIP(), std::optional(QStringLiteral("192.168.1.20")));
        QCOMPARE(m_state->globalIP(), std::optional(QStringLiteral("198.51.100.2")));
        QCOMPARE(m_state->activeProvider(), std::nullopt);
        refresh();
        // A second refresh with the same result does not announce the text again, so only one
        // change has been signalled.
        QCOMPARE(changes.size(), 1);

        m_platform->failingStep.clear();
        m_platform->servers = {QStringLiteral("1.1.1.1"), QStringLiteral("1.0.0.1")};
        refresh();
        QCOMPARE(m_state->dnsUnavailableText(), QString());
        QCOMPARE(m_state->activeProvider(), std::optional(DNSProvider::cloudflare));
        // Reading the servers clears the text, which is the second change.
        QCOMPARE(changes.size(), 2);
    }

    // A machine without the means to switch DNS says so at once and while offline, when
    // a refresh stops before it reaches the DNS step.
    void withoutDnsSwitchingOfflineTheCardStillSaysSo()
    {
        // Set before construction; the text is checked right after the constructor with no
        // refresh, so the state reads the platform's capability when it is built.
        m_platform->dnsSwitchable = false;
        NetworkState state(m_platform, *m_clock, m_preferences);
        QCOMPARE(state.dnsUnavailableText(), QStringLiteral("DNS switching needs NetworkManager."));
        m_platform->failingStep = QStringLiteral("interface");
        m_platform->error = std::make_exception_ptr(NetworkError(NetworkError::Kind::noActiveInterface));
        const auto run = startTask(state.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QCOMPARE(state.dnsUnavailableText(), QStringLiteral("DNS switching needs NetworkManager."));
        QCOMPARE(state.errorMessage(), std::optional(QStringLiteral("No active network connection.")));
    }

    // Reply rules: surrounding whitespace is trimmed, and 64 characters are accepted but 65
    // rejected. A body padded with 8192 spaces is rejected although it would trim to a valid
    // address. Blank and invalid UTF-8 bodies are rejected, and so is any status other than 200,
    // including 204.
    void publicAddressReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("trimmed") << 200 << QByteArray(" \r\n2001:db8::1\n") << QStringLiteral("2001:db8::1");
        QTest::newRow("64 characters") << 200 << QByteArray(64, 'a') << QString(64, QLatin1Char('a'));
        QTest::newRow("65 characters") << 200 << QByteArray(65, 'a') << QString();
        QTest::newRow("padded past the answer limit")
            << 200 << QByteArray("203.0.113.7").append(QByteArray(8192, ' ')) << QString();
        QTest::newRow("blank") << 200 << QByteArray(" \n\t") << QString();
        QTest::newRow("not UTF-8") << 200 << QByteArray("203.0.\xff\xfe.7") << QString();
        QTest::newRow("server error") << 500 << QByteArray("203.0.113.7") << QString();
        QTest::newRow("not found") << 404 << QByteArray("203.0.113.7") << QString();
        QTest::newRow("no content") << 204 << QByteArray() << QString();
    }
    void publicAddressReply()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        answer(body, status);
        refresh();
        QCOMPARE(m_state->globalIP(), expected.isEmpty() ? std::nullopt : std::optional(expected));

        // A failed fetch is retried by the very next refresh; a good one is cached.
        refresh();
        // One request when the first answer was accepted, two when it was rejected.
        QCOMPARE(m_server->requestCount(), expected.isEmpty() ? 2 : 1);
    }

    // At 59 s the old address stays and no request is made; one more second reaches 60 s, and the
    // next refresh fetches the new reply.
    void publicAddressIsCachedForAMinute()
    {
        refresh();
        m_clock->advance(59s);
        answer("198.51.100.9");
        refresh();
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_state->globalIP(), std::optional(QStringLiteral("203.0.113.7")));

        m_clock->advance(1s);
        refresh();
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(m_state->globalIP(), std::optional(QStringLiteral("198.51.100.9")));
    }

    void changedLocalAddressRefetches_data()
    {
        QTest::addColumn<QString>("failingStep");
        QTest::newRow("new address") << QString();
        QTest::newRow("address lost") << QStringLiteral("interface");
    }
    // A local address that changes or disappears makes the public address fetch again, only 10 s
    // into the cache minute.
    void changedLocalAddressRefetches()
    {
        QFETCH(QString, failingStep);
        refresh();
        m_clock->advance(10s);
        m_platform->address = QStringLiteral("10.0.0.5");
        m_platform->failingStep = failingStep;
        // error applies only when failingStep names a step; in the new-address row failingStep is
        // empty, so this error is never thrown.
        m_platform->error = std::make_exception_ptr(NetworkError(NetworkError::Kind::noActiveInterface));
        answer("198.51.100.9");
        refresh();
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(m_state->globalIP(), std::optional(QStringLiteral("198.51.100.9")));
    }

    // The other server answers at /ip and the default local server gets no request. The built-in
    // default endpoint is also required to use https.
    void endpointIsASetting()
    {
        LocalHttpServer other;
        QVERIFY(other.isListening());
        other.respond("GET", QStringLiteral("/ip"), 200, "192.0.2.44");
        m_preferences.setString(NetworkState::kPublicAddressEndpointKey, other.url(QStringLiteral("/ip")));
        refresh();
        QCOMPARE(m_state->globalIP(), std::optional(QStringLiteral("192.0.2.44")));
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(NetworkState::kDefaultPublicAddressEndpoint.left(8), QStringLiteral("https://"));
    }

    // A refresh cancelled by a newer opening changes nothing; the newer one does not
    // collapse into it but runs once it has ended.
    void aCancelledRefreshGivesWayToTheNext()
    {
        refresh();
        QCOMPARE(m_state->localIP(), std::optional(QStringLiteral("192.168.1.20")));
        // Closing the gate holds the platform steps, so the first refresh stays in progress.
        m_platform->gate.isOpen = false;
        CancellationSource older;
        const auto first = startTask(m_state->refresh(older.token()));
        QTRY_VERIFY(m_state->isRefreshing());
        older.cancel();
        CancellationSource newer;
        const auto second = startTask(m_state->refresh(newer.token()));
        // The newer refresh waits for the cancelled one instead of finishing at once, unlike
        // overlappingRefreshesCollapse, where nothing was cancelled.
        QVERIFY(!second->finished);

        m_platform->address = QStringLiteral("10.0.0.5");
        QSignalSpy errors(m_state.get(), &NetworkState::errorMessageChanged);
        m_platform->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(first->finished && second->finished, hangLimitMs);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(m_state->errorMessage(), std::nullopt);
        // interface ran three times: the setup refresh, the cancelled one and the newer one. The
        // address step ran only twice, so the cancelled refresh stopped after its first step and
        // never emitted an error.
        QCOMPARE(m_platform->calls.count(QStringLiteral("interface")), 3);
        QCOMPARE(m_platform->calls.count(QStringLiteral("address en0")), 2);
        QCOMPARE(m_state->localIP(), std::optional(QStringLiteral("10.0.0.5")));
        QVERIFY(!m_state->isRefreshing());
    }

    // Destroying the state ends the refresh waiting behind the cancelled one without running its
    // steps. The cancelled refresh stays blocked until the gate opens, and interface counts only
    // the setup refresh and the cancelled one.
    void goingAwayEndsTheRefreshWaitingItsTurn()
    {
        refresh();
        m_platform->gate.isOpen = false;
        CancellationSource older;
        const auto first = startTask(m_state->refresh(older.token()));
        QTRY_VERIFY(m_state->isRefreshing());
        older.cancel();
        const auto second = startTask(m_state->refresh());

        m_state.reset();
        QTRY_VERIFY_WITH_TIMEOUT(second->finished, hangLimitMs);
        QVERIFY(!first->finished);
        m_platform->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(first->finished, hangLimitMs);
        QCOMPARE(m_platform->calls.count(QStringLiteral("interface")), 2);
    }

    // No public-address endpoint answering is expected offline: said once at debug
    // level, not at every opening.
    void aFailingEndpointIsSaidOnceAtDebugLevel()
    {
        // static so that the capture-less lambda, which has to convert to a plain message-handler
        // function, can still reach it.
        static QList<QtMsgType> seen;
        seen.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &) {
                // Only messages from the project's own logging categories are recorded, and only
                // their type is kept.
                if (context.category && QByteArray(context.category).startsWith("Varnelo."))
                    seen.append(type);
            });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        // Debug lines are off by default; the user turns them on as here.
        QLoggingCategory::setFilterRules(QStringLiteral("Varnelo.NetworkState.debug=true"));
        // Clears the filter rules when the test ends, so debug output from this category is
        // switched off again for later tests.
        const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        answer("unavailable", 503);
        // Three refreshes a minute apart each miss the cache and reach the failing endpoint: three
        // requests, but a single debug line.
        for (int opening = 0; opening < 3; ++opening) {
            refresh();
            QCOMPARE(m_state->globalIP(), std::nullopt);
            m_clock->advance(60s);
        }
        QCOMPARE(m_server->requestCount(), 3);
        QCOMPARE(seen, QList<QtMsgType>{QtDebugMsg});
    }

    // This machine's own tools: without NetworkManager the card still shows the
    // default route's address, and the DNS part says switching needs NetworkManager.
    // A desktop machine has NetworkManager: its tool is taken away here, as on one without.
    void withoutNetworkManagerTheAddressStillShows()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        // Points the nmcli path at a missing file in an empty temporary folder, so the real
        // platform runs as on a machine without NetworkManager.
        ToolPaths::setPath(ToolPaths::Tool::Nmcli, empty.filePath(QStringLiteral("no-nmcli-here")));
        const auto restore = qScopeGuard([] { ToolPaths::clearPath(ToolPaths::Tool::Nmcli); });
        QProcess route;
        // Asks ip for the default IPv4 route; without one there is no local address to show, so
        // the test is skipped.
        route.start(ToolPaths::path(ToolPaths::Tool::Ip),
                    {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("default")});
        if (!route.waitForFinished(hangLimitMs) || route.readAllStandardOutput().trimmed().isEmpty())
            QSKIP("This machine has no default route.");

        NetworkState state(makeNetworkPlatform(), *m_clock, m_preferences);
        const auto run = startTask(state.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(state.isOnline(), qPrintable(state.errorMessageText()));
        // The text shown must parse as a host address, and the summary line shows exactly that
        // address.
        QVERIFY(!QHostAddress(state.localIPText()).isNull());
        QCOMPARE(state.summary(), state.localIPText());
        QCOMPARE(state.activeProvider(), std::nullopt);
        QCOMPARE(state.errorMessageText(), QString());
        QCOMPARE(state.dnsUnavailableText(), QStringLiteral("DNS switching needs NetworkManager."));
    }

    // Without cancellation, a second refresh during a running one finishes at once and adds no
    // work: one interface step and one HTTP request in all.
    void overlappingRefreshesCollapse()
    {
        m_platform->gate.isOpen = false;
        const auto first = startTask(m_state->refresh());
        QTRY_VERIFY(m_state->isRefreshing());
        const auto second = startTask(m_state->refresh());
        QVERIFY(second->finished);
        m_platform->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(first->finished, hangLimitMs);
        QCOMPARE(m_platform->calls.count(QStringLiteral("interface")), 1);
        QCOMPARE(m_server->requestCount(), 1);
        QVERIFY(!m_state->isRefreshing());
    }

    // custom writes an empty list, as systemDefault does, and so reads back as the system default.
    void setProviderWritesItsServers_data()
    {
        QTest::addColumn<DNSProvider>("provider");
        QTest::addColumn<QString>("written");
        QTest::addColumn<DNSProvider>("readBack");
        QTest::newRow("google") << DNSProvider::google << "set Wi-Fi [8.8.8.8 8.8.4.4]" << DNSProvider::google;
        QTest::newRow("cloudflare") << DNSProvider::cloudflare << "set Wi-Fi [1.1.1.1 1.0.0.1]"
                                    << DNSProvider::cloudflare;
        QTest::newRow("system default") << DNSProvider::systemDefault << "set Wi-Fi []" << DNSProvider::systemDefault;
        QTest::newRow("custom writes empty") << DNSProvider::custom << "set Wi-Fi []" << DNSProvider::systemDefault;
    }
    void setProviderWritesItsServers()
    {
        QFETCH(DNSProvider, provider);
        QFETCH(QString, written);
        QFETCH(DNSProvider, readBack);
        // The starting server reads as custom, so each read-back provider can only come from what
        // the set step wrote.
        m_platform->servers = {QStringLiteral("9.9.9.9")};
        QSignalSpy applying(m_state.get(), &NetworkState::applyingProviderChanged);
        const auto run = startTask(m_state->setProvider(provider));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY(run->value);
        // A change runs the interface, service and set steps first; the trailing DNS step is its
        // closing refresh.
        QCOMPARE(m_platform->calls.mid(0, 3),
                 (QStringList{QStringLiteral("interface"), QStringLiteral("service en0"), written}));
        // The closing refresh read the new configuration back.
        QCOMPARE(m_platform->calls.last(), QStringLiteral("dns Wi-Fi"));
        QCOMPARE(m_state->activeProvider(), std::optional(readBack));
        QCOMPARE(m_state->applyingProvider(), std::nullopt);
        // applyingProviderChanged fires when the change starts and again when it is cleared.
        QCOMPARE(applying.count(), 2);
        QCOMPARE(m_state->errorMessage(), std::nullopt);
    }

    // A failed or cancelled change keeps the provider on screen and runs no refresh.
    void failedChangeKeepsTheProvider_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("kind"); // "cancel", "update:<detail>", "interface"
        QTest::addColumn<QString>("message");
        QTest::newRow("prompt dismissed") << "set"
                                          << "cancel"
                                          << "DNS change cancelled.";
        // Details that contain User canceled, or CANCELED in any letter case, are expected to read
        // as a cancellation. Other details go into the message, and an empty detail gives the
        // short message.
        QTest::newRow("osascript -128") << "set"
                                        << "update:0:95: execution error: User canceled. (-128)"
                                        << "DNS change cancelled.";
        QTest::newRow("cancelled in words") << "set"
                                            << "update:Operation CANCELED by user"
                                            << "DNS change cancelled.";
        QTest::newRow("other failure") << "set"
                                       << "update:not permitted"
                                       << "Couldn't update DNS settings: not permitted";
        QTest::newRow("failure without detail") << "set"
                                                << "update:"
                                                << "Couldn't update DNS settings.";
        QTest::newRow("no interface") << "interface"
                                      << "interface"
                                      << "No active network connection.";
    }
    void failedChangeKeepsTheProvider()
    {
        QFETCH(QString, step);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        m_platform->servers = {QStringLiteral("1.1.1.1"), QStringLiteral("1.0.0.1")};
        refresh();
        m_platform->calls.clear();
        m_platform->failingStep = step;
        // kind.mid(7) drops the seven-character update: prefix and passes the rest to
        // dnsUpdateFailed as the detail.
        if (kind == QLatin1String("cancel"))
            m_platform->error = std::make_exception_ptr(DNSChangeCancelled());
        else if (kind.startsWith(QLatin1String("update:")))
            m_platform->error = std::make_exception_ptr(NetworkError::dnsUpdateFailed(kind.mid(7)));
        else
            m_platform->error = std::make_exception_ptr(NetworkError(NetworkError::Kind::noActiveInterface));

        const auto run = startTask(m_state->setProvider(DNSProvider::google));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY(run->value);
        QCOMPARE(m_state->errorMessage(), std::optional(message));
        QCOMPARE(m_state->activeProvider(), std::optional(DNSProvider::cloudflare));
        QCOMPARE(m_state->applyingProvider(), std::nullopt);
        // No closing refresh ran after the failure, so the DNS step is absent from the calls.
        QVERIFY(!m_platform->calls.contains(QStringLiteral("dns Wi-Fi")));
    }

    // While a change is held by the gate, a second change finishes at once and is never applied:
    // only the first provider's servers are written, and applyingProvider keeps the first.
    void overlappingChangesCollapse()
    {
        m_platform->gate.isOpen = false;
        const auto first = startTask(m_state->setProvider(DNSProvider::google));
        QCOMPARE(m_state->applyingProvider(), std::optional(DNSProvider::google));
        const auto second = startTask(m_state->setProvider(DNSProvider::cloudflare));
        QVERIFY(second->finished);
        QCOMPARE(m_state->applyingProvider(), std::optional(DNSProvider::google));
        m_platform->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(first->finished, hangLimitMs);
        QCOMPARE(m_platform->calls.filter(QStringLiteral("set ")),
                 QStringList{QStringLiteral("set Wi-Fi [8.8.8.8 8.8.4.4]")});
        QCOMPARE(m_state->activeProvider(), std::optional(DNSProvider::google));
    }

    // A change during a refresh shows its provider at once; its own refresh is dropped.
    void changeDuringARefreshShowsTheNewProvider()
    {
        m_platform->servers = {QStringLiteral("1.1.1.1"), QStringLiteral("1.0.0.1")};
        m_platform->gate.isOpen = false;
        const auto refreshing = startTask(m_state->refresh());
        QTRY_VERIFY(m_state->isRefreshing());
        m_platform->gate.isOpen = true; // the change's own steps pass
        const auto change = startTask(m_state->setProvider(DNSProvider::google));
        QTRY_VERIFY_WITH_TIMEOUT(change->finished, hangLimitMs);
        // The change shows its provider as soon as it finishes, while the refresh that started
        // before it is still held.
        QCOMPARE(m_state->activeProvider(), std::optional(DNSProvider::google));
        QCOMPARE(m_state->applyingProvider(), std::nullopt);
        m_platform->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(refreshing->finished, hangLimitMs);
        // Once released, the held refresh leaves the changed provider in place.
        QCOMPARE(m_state->activeProvider(), std::optional(DNSProvider::google));
    }
};

VARNELO_TEST_MAIN(TestNetworkState)
#include "tst_networkstate.moc"
