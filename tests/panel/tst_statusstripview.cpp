/*
 * Drives the status strip view end to end. Each test builds a fresh harness window around
 * StatusStripView and feeds it real NetworkState and LocalhostTrackerState objects plus a
 * hand-filled deploy-watch object. Those models are backed by fakes: a local HTTP server for the
 * public address, a network platform with a gate, and a shell script in place of lsof. The test
 * then reads properties of the named cards, line slots and details back out of the QML tree. init
 * builds the models, makeStrip runs after a test has set up the models and preferences it wants
 * read at creation, and cleanup first releases any held refresh or scan so its task finishes
 * before the fakes and the engine are destroyed. The preference under expandedKey is shared
 * between the strip and the tests, and it is removed both before and after each test.
 */
#include "panel/ViewSingletons.h"
#include "platform/NetworkError.h"
#include "platform/Preferences.h"
#include "platform/QmlSignalRelay.h"
#include "support/FakeClock.h"
#include "support/FakeExecutable.h"
#include "support/FakeNetworkPlatform.h"
#include "support/LocalHttpServer.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/LocalhostTrackerState.h"
#include "switches/NetworkState.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QVariantList>

#include <memory>

namespace {

// Upper bound for each QTRY wait on a task or scan, so a refresh that never finishes fails the
// test after this long instead of blocking the run.
constexpr int hangLimitMs = 20000;
// Preference key the strip reads and writes for the open detail; tests compare it against
// "network", "development" or an empty string.
const QString expandedKey = QStringLiteral("panel.expandedStatus");

// Deploy watching as the strip reads it.
class FakeDeployWatchState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled MEMBER isEnabled NOTIFY changed)
    Q_PROPERTY(QVariantList errors MEMBER errors NOTIFY changed)
    Q_PROPERTY(QVariantList deployments MEMBER deployments NOTIFY changed)
    Q_PROPERTY(QString subtitle MEMBER subtitle NOTIFY changed)

public:
    // Every property is MEMBER-bound and shares the one changed signal, so a field written from
    // C++ notifies nothing until changed is emitted. Tests that fill the fields before handing the
    // object to the window need no emit, because the strip reads the values when its deploys
    // binding changes.
    bool isEnabled = false;
    // Each entry counts as one failing platform. The tests use only the list's length, so the
    // entries are arbitrary strings.
    QVariantList errors;
    // A non-empty list turns the Development dot amber in the tests below, even when the deploys
    // row is hidden.
    QVariantList deployments;
    // Shown after "Deploys · " as the Development headline while isEnabled is true.
    QString subtitle;

Q_SIGNALS:
    void changed();
};

// The strip as the panel places it, with a stand-in for the Development detail.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Panel

Window {
    id: window

    required property QtObject network
    required property QtObject localhost
    property QtObject deploys: null
    property bool showsDeploys: false
    property bool showsLocalhost: false
    property bool withDevelopmentDetail: false

    width: 360
    height: 640
    visible: true
    color: Theme.panelGround

    Component {
        id: standInDetail

        Rectangle {
            objectName: "standInDevelopmentDetail"
            property bool showsDeploys
            property bool showsLocalhost
            signal showSettings(string settingsTab)
            implicitHeight: 60
            color: "steelblue"
        }
    }

    StatusStripView {
        objectName: "strip"
        x: 12
        y: 12
        width: 336
        network: window.network
        localhost: window.localhost
        deploys: window.deploys
        showsDeploys: window.showsDeploys
        showsLocalhost: window.showsLocalhost
        developmentDetail: window.withDevelopmentDetail ? standInDetail : null
    }
}
)";

// Expected dot for "secondary" rows: white at 55 % opacity, compared exactly against the card's
// dot property.
const QColor secondaryColour = QColor::fromRgbF(1, 1, 1, 0.55f);
// Expected dot while deployments run. Red and green are read off the strip's own properties, but
// amber is fixed here.
const QColor amberColour = QColor::fromRgbF(245 / 255.f, 177 / 255.f, 61 / 255.f);

} // namespace

// Qt Test fixture: each private slot is a test, with init and cleanup run around each one, and
// each _data slot supplies rows that QFETCH reads in the matching test.
class TestStatusStripView : public QObject
{
    Q_OBJECT

private:
    // Before any engine: what the views' singletons hand out.
    ViewSingletons m_singletons;
    // Serves the public-address lookup. init points the NetworkState endpoint preference at it and
    // answers "/" with a plain-text address, unless a test overrides that response.
    std::unique_ptr<LocalHttpServer> m_server;
    // Shared with NetworkState. Tests close its gate to hold a refresh open, or set failingStep
    // and error to make a refresh fail.
    std::shared_ptr<FakeNetworkPlatform> m_platform;
    // NetworkState takes the clock by reference, so cleanup resets m_network before m_clock.
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<NetworkState> m_network;
    // Recreated by every listServers call; its folder holds the "hold" and "go" files that pace a
    // scan.
    std::unique_ptr<FakeExecutable> m_lsof;
    std::unique_ptr<LocalhostTrackerState> m_localhost;
    std::unique_ptr<FakeDeployWatchState> m_deploys;
    // Engine and window are rebuilt by each makeStrip, and cleanup destroys the window before the
    // engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Points into the window's item tree; cleanup clears it together with the window.
    QQuickItem *m_strip = nullptr;

    // Builds a fresh engine and harness window. The models are passed as required initial
    // properties, so the strip is bound to them at creation. deploys starts null, and a test sets
    // it later through the window property. A failing QVERIFY here returns from this helper only.
    void makeStrip(bool showsDeploys, bool showsLocalhost, bool withDevelopmentDetail = false)
    {
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        // The qrc URL only gives the inline QML a base URL for imports and error messages; no file
        // is read from it.
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/tst_statusstripview/Harness.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *created = component.createWithInitialProperties({
            {QStringLiteral("network"), QVariant::fromValue<QObject *>(m_network.get())},
            {QStringLiteral("localhost"), QVariant::fromValue<QObject *>(m_localhost.get())},
            {QStringLiteral("showsDeploys"), showsDeploys},
            {QStringLiteral("showsLocalhost"), showsLocalhost},
            {QStringLiteral("withDevelopmentDetail"), withDevelopmentDetail},
        });
        QVERIFY2(created, qPrintable(component.errorString()));
        // The harness root is a Window, so the cast yields the window. The unique_ptr takes
        // ownership, and cleanup deletes the window.
        m_window.reset(qobject_cast<QQuickWindow *>(created));
        QVERIFY(m_window);
        // Waits for exposure so that geometry and mouse delivery are valid before tests click or
        // measure.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Found by the objectName set in the harness.
        m_strip = m_window->findChild<QQuickItem *>(QStringLiteral("strip"));
        QVERIFY(m_strip);
    }

    // findChild searches recursively, so a name need only be unique within the strip; the result
    // is null when no item has that objectName.
    QQuickItem *item(const QString &name) const { return m_strip->findChild<QQuickItem *>(name); }
    QQuickItem *networkCard() const { return item(QStringLiteral("networkCard")); }
    QQuickItem *developmentCard() const { return item(QStringLiteral("developmentCard")); }
    // The loaded detail, or none while its slot is empty.
    QQuickItem *detail(const QString &slot) const
    {
        // A missing slot and a slot whose item property is empty both give null, which lets tests
        // assert on absence directly.
        QQuickItem *loader = item(slot);
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }

    // Clicks the middle of target in window coordinates. It fails first if target is null or
    // hidden, since a click there would land on whatever lies beneath.
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        const QPointF centre(target->width() / 2, target->height() / 2);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
    }

    // The current cross-fade slot of each line a card shows now.
    static QList<QQuickItem *> shownSlots(QQuickItem *card)
    {
        QList<QQuickItem *> slots;
        for (QQuickItem *child : card->findChildren<QQuickItem *>()) {
            if (child->property("isCurrent").toBool() && child->parentItem()->isVisible())
                slots.append(child);
        }
        return slots;
    }

    // The lines a card shows now, each whole, as given to it.
    static QStringList shownLines(QQuickItem *card)
    {
        QStringList lines;
        // Reads line rather than text, so the result is the full string given to the card even
        // where the drawn text is cut to fit.
        for (QQuickItem *slot : shownSlots(card))
            lines.append(slot->property("line").toString());
        return lines;
    }

    // Maps a test-data dot name to the expected colour. Red and green come from the strip itself,
    // amber is the fixed constant, and any other name, in practice "secondary", gives the muted
    // white.
    QColor namedColour(const QString &name) const
    {
        if (name == QLatin1String("red"))
            return m_strip->property("systemRed").value<QColor>();
        if (name == QLatin1String("green"))
            return m_strip->property("systemGreen").value<QColor>();
        if (name == QLatin1String("amber"))
            return amberColour;
        return secondaryColour;
    }

    // Runs one network refresh to completion. With the gate closed this would wait out hangLimitMs
    // and fail, so held refreshes call startTask directly and keep the outcome in
    // m_pendingRefresh. Only completion is checked, so a failing refresh passes here.
    void refreshNetwork()
    {
        const auto run = startTask(m_network->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
    }

    // Lists `count` servers; with `scanning` a further scan is left running.
    void listServers(int count, bool scanning)
    {
        // Canned listening lines for ports 3000, 5173 and 8080. The first count of them are
        // printed, so count must be 0 to 3.
        static const QStringList lines = {
            QStringLiteral("node 101 dev 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)"),
            QStringLiteral("vite 102 dev 23u IPv4 0x2 0t0 TCP *:5173 (LISTEN)"),
            QStringLiteral("java 103 dev 23u IPv4 0x3 0t0 TCP *:8080 (LISTEN)"),
        };
        // The header comes first, as in real output. The \\n pairs stay as a backslash and n in
        // the script text, and printf turns each into a newline.
        QString output = QStringLiteral("COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\\n");
        for (int i = 0; i < count; ++i)
            output += lines.at(i) + QStringLiteral("\\n");
        // A scan waits while a "hold" file exists until a "go" file appears.
        m_lsof = std::make_unique<FakeExecutable>(QStringLiteral("here=\"$(dirname \"$0\")\"\n"
                                                                 "if [ -f \"$here/hold\" ]; then\n"
                                                                 "  while [ ! -f \"$here/go\" ]; do sleep 0.02; done\n"
                                                                 "fi\n"
                                                                 "printf '%1'\n")
                                                      .arg(output),
                                                  QStringLiteral("lsof"));
        // Makes the tracker run this script; cleanup's ToolPaths::reset undoes it.
        m_lsof->installAs(ToolPaths::Tool::Lsof);
        // A first scan runs to completion, except when the test wants an empty list with a scan
        // still running; then the held scan is the tracker's first. For example, listServers(3,
        // true) lists three servers and then holds a rescan, while listServers(0, true) only
        // starts the held scan.
        if (count > 0 || !scanning) {
            const auto run = startTask(m_localhost->refresh());
            QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
            QCOMPARE(m_localhost->servers().size(), count);
        }
        if (scanning) {
            // The hold file is created after the free scan, so only the next scan loops, until
            // cleanup or the test creates "go".
            touch(QStringLiteral("hold"));
            m_pendingScan = startTask(m_localhost->refresh());
            // The script is now looping on the missing "go" file, so the tracker must still report
            // loading.
            QVERIFY(m_localhost->isLoading());
        }
    }

    // Creates an empty file in the script's folder. Opening it for writing is enough, and the file
    // closes when it goes out of scope.
    void touch(const QString &name)
    {
        QFile file(QDir(m_lsof->folder()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Set while a scan is held. cleanup creates "go" and waits for the scan before the tracker and
    // script are destroyed.
    std::shared_ptr<TaskOutcome<void>> m_pendingScan;
    // Set while a network refresh waits on the closed gate. cleanup opens the gate and waits for
    // the refresh to finish.
    std::shared_ptr<TaskOutcome<void>> m_pendingRefresh;

private Q_SLOTS:
    // Removes any stored expanded choice so that a leftover value cannot open a detail. It then
    // builds fresh models, writing the endpoint preference before NetworkState is constructed.
    void init()
    {
        m_singletons.preferences.remove(expandedKey);
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        m_singletons.preferences.setString(NetworkState::kPublicAddressEndpointKey, m_server->url());
        // Default answer for the public-address lookup. A test may replace it with a 500 to leave
        // the public address empty.
        m_server->respond("GET", QStringLiteral("/"), 200, "203.0.113.7\n", {{"Content-Type", "text/plain"}});
        m_platform = std::make_shared<FakeNetworkPlatform>();
        m_clock = std::make_unique<FakeClock>();
        m_network = std::make_unique<NetworkState>(m_platform, *m_clock, m_singletons.preferences);
        m_localhost = std::make_unique<LocalhostTrackerState>(true);
        m_deploys = std::make_unique<FakeDeployWatchState>();
    }

    // Besides releasing held work first, the order here keeps dependencies alive. The window and
    // engine go before the models they bind to, and the network goes before the clock, platform
    // and server it was built with.
    void cleanup()
    {
        // Let held work finish before its fakes go.
        if (m_pendingScan) {
            // Creating "go" ends the script's wait loop, so the held scan's task can finish.
            touch(QStringLiteral("go"));
            QTRY_VERIFY_WITH_TIMEOUT(m_pendingScan->finished, hangLimitMs);
            m_pendingScan.reset();
        }
        if (m_pendingRefresh) {
            m_platform->gate.open();
            QTRY_VERIFY_WITH_TIMEOUT(m_pendingRefresh->finished, hangLimitMs);
            m_pendingRefresh.reset();
        }
        m_window.reset();
        m_engine.reset();
        m_strip = nullptr;
        m_deploys.reset();
        m_localhost.reset();
        m_lsof.reset();
        m_network.reset();
        m_clock.reset();
        m_platform.reset();
        m_server.reset();
        // The preferences live in m_singletons for the whole run, so keys a test wrote are removed
        // here rather than by destruction.
        m_singletons.preferences.remove(NetworkState::kPublicAddressEndpointKey);
        m_singletons.preferences.remove(expandedKey);
        ToolPaths::reset();
    }

    // --- The Network card ---

    void networkCardFollowsTheNetworkState_data()
    {
        // Each row names a scenario the test sets up, then the primary line, secondary line and
        // dot name the Network card must show. The public address is the one init's server
        // returns.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("dot");

        // Without any refresh, the card reads Offline, has no global address and shows a muted
        // dot.
        QTest::newRow("nothing read yet") << "none"
                                          << "Offline"
                                          << "No global IP"
                                          << "secondary";
        QTest::newRow("first refresh running") << "first refresh running"
                                               << "Checking…"
                                               << "No global IP"
                                               << "secondary";
        QTest::newRow("refreshed") << "refreshed"
                                   << "192.168.1.20"
                                   << "203.0.113.7"
                                   << "green";
        // A second refresh held at the gate keeps showing the previous result instead of going
        // back to Checking….
        QTest::newRow("later refresh keeps the address") << "second refresh running"
                                                         << "192.168.1.20"
                                                         << "203.0.113.7"
                                                         << "green";
        // A refresh that fails at the interface step still shows the served public address, with
        // Offline and a muted dot.
        QTest::newRow("refresh failed") << "failed"
                                        << "Offline"
                                        << "203.0.113.7"
                                        << "secondary";
        // A 500 from the server leaves no public address, while the local address and the green
        // dot remain.
        QTest::newRow("no public address") << "no public address"
                                           << "192.168.1.20"
                                           << "No global IP"
                                           << "green";
    }
    // Builds the strip with both Development rows off, so only the Network card is visible. After
    // the scenario is set up, the card must be monospaced and show primary then secondary.
    void networkCardFollowsTheNetworkState()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QString, dot);

        makeStrip(false, false);
        // Closing the gate before the first refresh keeps it running, and the outcome is kept so
        // cleanup can release it.
        if (scenario == QLatin1String("first refresh running")) {
            m_platform->gate.isOpen = false;
            m_pendingRefresh = startTask(m_network->refresh());
        } else if (scenario == QLatin1String("refreshed")) {
            refreshNetwork();
        } else if (scenario == QLatin1String("second refresh running")) {
            refreshNetwork();
            m_platform->gate.isOpen = false;
            m_pendingRefresh = startTask(m_network->refresh());
        } else if (scenario == QLatin1String("failed")) {
            // Makes the fake platform throw a no-active-interface error at the interface step of
            // the refresh.
            m_platform->failingStep = QStringLiteral("interface");
            m_platform->error = std::make_exception_ptr(NetworkError(NetworkError::Kind::noActiveInterface));
            refreshNetwork();
        } else if (scenario == QLatin1String("no public address")) {
            m_server->respond("GET", QStringLiteral("/"), 500, "busy");
            refreshNetwork();
        }

        QQuickItem *card = networkCard();
        QVERIFY(card);
        QCOMPARE(card->property("title").toString(), QStringLiteral("Network"));
        // Polled, since the card may update a few event-loop turns after the refresh or gate
        // change.
        QTRY_COMPARE(card->property("primary").toString(), primary);
        QCOMPARE(card->property("secondary").toString(), secondary);
        QCOMPARE(card->property("dot").value<QColor>(), namedColour(dot));
        QVERIFY(card->property("monospaced").toBool());
        QTRY_COMPARE(shownLines(card), (QStringList{primary, secondary}));
        QVERIFY(!developmentCard()->isVisible());
        // A lone Network card spans the row.
        QCOMPARE(card->width(), m_strip->width());
    }

    // --- The Development card ---

    void developmentCardSummarises_data()
    {
        // Columns: which Development rows are on, then the deploy-watch state ("none" leaves
        // deploys null), the counts of deployments and failures, and the subtitle. After those
        // come the number of listed servers and whether a scan is held, and finally the expected
        // card text and dot.
        QTest::addColumn<bool>("showsDeploys");
        QTest::addColumn<bool>("showsLocalhost");
        QTest::addColumn<QString>("deploys"); // "none", "off" or "on"
        QTest::addColumn<int>("deployments");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("servers");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("dot");

        QTest::newRow("deploys row without deploy watching")
            << true << false << "none" << 0 << 0 << "" << 0 << false << "Deploys off"
            << ""
            << "secondary";
        // With watching off, deployments and failures are set, yet the dot stays muted.
        QTest::newRow("watching off is never red or amber")
            << true << false << "off" << 1 << 1 << "" << 0 << false << "Deploys off"
            << ""
            << "secondary";
        // Red wins over amber when a failure and a deployment are both present.
        QTest::newRow("a failing platform outranks a deployment")
            << true << false << "on" << 1 << 1 << "1 deploying" << 0 << false << "Deploys · 1 deploying"
            << ""
            << "red";
        QTest::newRow("deploying") << true << false << "on" << 2 << 0 << "2 deploying" << 0 << false
                                   << "Deploys · 2 deploying"
                                   << ""
                                   << "amber";
        // The dot is green because a server is listed, even though the deploys row reads off.
        QTest::newRow("both rows: deploys first, servers second")
            << true << true << "off" << 0 << 0 << "" << 1 << false << "Deploys off"
            << "1 local server"
            << "green";
        QTest::newRow("both rows, idle and nothing listening")
            << true << true << "on" << 0 << 0 << "Set up in Settings" << 0 << false << "Deploys · Set up in Settings"
            << "No local servers"
            << "secondary";
        // Deployments still colour the dot amber when only the servers row is shown, and amber
        // outranks the green of listed servers.
        QTest::newRow("deployments turn the dot amber with the deploys row hidden")
            << false << true << "on" << 1 << 0 << "1 deploying" << 2 << false << "2 local servers"
            << ""
            << "amber";
        // Failures alone do not turn the dot red while the deploys row is hidden; the listed
        // server gives green.
        QTest::newRow("failures need the deploys row to turn red")
            << false << true << "on" << 0 << 1 << "Can't reach Vercel" << 1 << false << "1 local server"
            << ""
            << "green";
        QTest::newRow("no local servers") << false << true << "none" << 0 << 0 << "" << 0 << false << "No local servers"
                                          << ""
                                          << "secondary";
        // A held first scan with nothing listed reads Scanning….
        QTest::newRow("first scan running") << false << true << "none" << 0 << 0 << "" << 0 << true << "Scanning…"
                                            << ""
                                            << "secondary";
        // A held rescan after three servers keeps showing the count instead of Scanning….
        QTest::newRow("a rescan shows the servers already listed")
            << false << true << "none" << 0 << 0 << "" << 3 << true << "3 local servers"
            << ""
            << "green";
    }
    // Servers are listed before the strip exists, so the card reads them at creation. The deploy
    // object's fields are filled before it is handed to the window, so no changed emit is needed.
    void developmentCardSummarises()
    {
        QFETCH(bool, showsDeploys);
        QFETCH(bool, showsLocalhost);
        QFETCH(QString, deploys);
        QFETCH(int, deployments);
        QFETCH(int, failures);
        QFETCH(QString, subtitle);
        QFETCH(int, servers);
        QFETCH(bool, scanning);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QString, dot);

        listServers(servers, scanning);
        makeStrip(showsDeploys, showsLocalhost);
        // "none" leaves the window's deploys null, which checks that the card copes with no deploy
        // object at all.
        if (deploys != QLatin1String("none")) {
            m_deploys->isEnabled = deploys == QLatin1String("on");
            for (int i = 0; i < deployments; ++i)
                m_deploys->deployments.append(QStringLiteral("deployment %1").arg(i));
            for (int i = 0; i < failures; ++i)
                m_deploys->errors.append(QStringLiteral("platform %1").arg(i));
            m_deploys->subtitle = subtitle;
            m_window->setProperty("deploys", QVariant::fromValue<QObject *>(m_deploys.get()));
        }

        QQuickItem *card = developmentCard();
        QVERIFY(card);
        QVERIFY(card->isVisible());
        QCOMPARE(card->property("title").toString(), QStringLiteral("Development"));
        QTRY_COMPARE(card->property("primary").toString(), primary);
        QCOMPARE(card->property("secondary").toString(), secondary);
        QCOMPARE(card->property("dot").value<QColor>(), namedColour(dot));
        QVERIFY(!card->property("monospaced").toBool());
        // An empty secondary means the card shows a single line.
        const QStringList lines = secondary.isEmpty() ? QStringList{primary} : QStringList{primary, secondary};
        QTRY_COMPARE(shownLines(card), lines);
        // The two cards share the row and its height.
        QCOMPARE(networkCard()->width(), developmentCard()->width());
        // Two equal cards with an 8-point gap fill the strip. With the harness width of 336, each
        // card is (336 - 8) / 2 = 164 wide.
        QCOMPARE(networkCard()->width() * 2 + 8, m_strip->width());
        QCOMPARE(networkCard()->height(), developmentCard()->height());
    }

    // A headline too long for the card, even at its smallest, is cut after a whole word
    // and never inside one; one that fits is shown whole.
    void developmentHeadlineIsCutAtAWord_data()
    {
        // Three headlines that may be too long for the card, and one short one that must show
        // whole.
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("set up") << QStringLiteral("Set up in Settings");
        QTest::newRow("unreachable") << QStringLiteral("Can't reach Cloudflare Pages");
        QTest::newRow("rejected token") << QStringLiteral("DigitalOcean rejected its token");
        QTest::newRow("short") << QStringLiteral("1 deploying");
    }
    // The slot's line holds the whole headline while its text holds what is drawn, so comparing
    // the two shows whether the view cut the headline, and where.
    void developmentHeadlineIsCutAtAWord()
    {
        QFETCH(QString, subtitle);
        listServers(0, false);
        makeStrip(true, false);
        m_deploys->isEnabled = true;
        m_deploys->subtitle = subtitle;
        m_window->setProperty("deploys", QVariant::fromValue<QObject *>(m_deploys.get()));
        const QString whole = QStringLiteral("Deploys · ") + subtitle;
        QTRY_COMPARE(shownLines(developmentCard()), QStringList{whole});

        QQuickItem *slot = shownSlots(developmentCard()).constFirst();
        const QString shown = slot->property("text").toString();
        // Nothing more is elided by the text itself, and what it draws fits the card.
        QVERIFY2(!slot->property("truncated").toBool(), qPrintable(shown));
        QVERIFY(slot->property("contentWidth").toReal() <= slot->width());
        if (shown == whole)
            return;
        // A cut headline ends with one ellipsis character, U+2026, and chopping it leaves the kept
        // prefix.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        const QString kept = shown.chopped(1);
        QVERIFY2(whole.startsWith(kept), qPrintable(shown));
        // The cut falls between words: what follows the kept part begins a new word.
        QVERIFY2(!whole.at(kept.size()).isLetterOrNumber(), qPrintable(shown));
        // The kept part may not end on the separator's middle dot, as in "Deploys ·…".
        QVERIFY(!kept.endsWith(QChar(0x00b7)));
    }

    // A line whose text changes quickly ("No local servers", "Scanning…", "No local
    // servers") fades the old text out before the new one comes in: at no frame are two
    // texts of one line drawn over each other.
    void aChangingLineNeverDrawsTwoTexts()
    {
        // Finds both cross-fade slots of the card's one line and samples them after every frame.
        // The largest min of their two opacities is the worst overlap seen. For example, a frame
        // at 0.3 and 0.7 records 0.3, which fails the final check of under 0.05.
        listServers(0, false);
        makeStrip(false, true);
        QQuickItem *card = developmentCard();
        QList<QQuickItem *> slots;
        // mayShow marks the cross-fade slots. The visible-parent filter keeps only those of the
        // line now shown, which must be exactly two.
        for (QQuickItem *child : card->findChildren<QQuickItem *>()) {
            if (child->property("mayShow").isValid() && child->parentItem()->isVisible())
                slots.append(child);
        }
        QCOMPARE(slots.size(), 2);
        qreal overlap = 0;
        const auto sample = [&] {
            overlap = std::max(overlap, std::min(slots.at(0)->opacity(), slots.at(1)->opacity()));
        };
        // afterAnimating fires after animations advance on each frame, so every drawn frame is
        // sampled.
        connect(m_window.get(), &QQuickWindow::afterAnimating, this, sample);

        // Starts a held scan with nothing listed, which switches the line to Scanning….
        listServers(0, true);
        QTRY_COMPARE(shownLines(card), QStringList{QStringLiteral("Scanning…")});
        // Releases the scan; its empty result switches the line back.
        touch(QStringLiteral("go"));
        QTRY_VERIFY_WITH_TIMEOUT(m_pendingScan->finished, hangLimitMs);
        // Cleared so cleanup does not wait on it again.
        m_pendingScan.reset();
        QTRY_COMPARE(shownLines(card), QStringList{QStringLiteral("No local servers")});
        // Settled: the shown slot fully in, the other fully out.
        QTRY_VERIFY(std::max(slots.at(0)->opacity(), slots.at(1)->opacity()) > 0.99);
        QTRY_VERIFY(std::min(slots.at(0)->opacity(), slots.at(1)->opacity()) < 0.01);
        // One last sample of the settled state, in case no frame was drawn after the last change.
        sample();
        QVERIFY2(overlap < 0.05, qPrintable(QString::number(overlap)));
    }

    void developmentSummaryFollowsChanges()
    {
        // Hands over deploys with watching off and then changes the object in place. Each change
        // is followed by an explicit changed emit, because MEMBER writes from C++ notify nothing.
        listServers(0, false);
        makeStrip(true, true);
        m_window->setProperty("deploys", QVariant::fromValue<QObject *>(m_deploys.get()));
        QQuickItem *card = developmentCard();
        QCOMPARE(card->property("primary").toString(), QStringLiteral("Deploys off"));

        m_deploys->isEnabled = true;
        m_deploys->subtitle = QStringLiteral("Checking…");
        Q_EMIT m_deploys->changed();
        QTRY_COMPARE(card->property("primary").toString(), QStringLiteral("Deploys · Checking…"));

        m_deploys->deployments = {QStringLiteral("one")};
        Q_EMIT m_deploys->changed();
        QTRY_COMPARE(card->property("dot").value<QColor>(), amberColour);

        // Hiding the deploys row leaves the servers line alone as primary, yet the dot keeps the
        // deployment's amber.
        m_window->setProperty("showsDeploys", false);
        QTRY_COMPARE(card->property("primary").toString(), QStringLiteral("No local servers"));
        QCOMPARE(card->property("secondary").toString(), QString());
        QCOMPARE(card->property("dot").value<QColor>(), amberColour);

        // With neither row on, the whole card hides.
        m_window->setProperty("showsLocalhost", false);
        QTRY_VERIFY(!card->isVisible());
    }

    // --- Opening and closing the details ---

    void firstRunOpensNothing()
    {
        // init removed the stored choice, so nothing is expanded, the chevrons are unrotated and
        // no detail is loaded. Building the strip also writes no preference.
        makeStrip(true, true);
        QCOMPARE(m_strip->property("expanded").toString(), QString());
        for (QQuickItem *card : {networkCard(), developmentCard()}) {
            QVERIFY(!card->property("isExpanded").toBool());
            QCOMPARE(card->findChild<QQuickItem *>(QStringLiteral("chevron"))->rotation(), 0.0);
        }
        QVERIFY(!detail(QStringLiteral("networkDetail")));
        QVERIFY(!detail(QStringLiteral("developmentDetail")));
        QVERIFY(!m_singletons.preferences.contains(expandedKey));
        QCOMPARE(networkCard()->property("helpText").toString(), QStringLiteral("Show Network details"));
        QCOMPARE(developmentCard()->property("helpText").toString(), QStringLiteral("Show Development details"));
    }

    void clickingACardOpensAndClosesItsDetail()
    {
        // The refresh runs before the strip exists so that the card starts settled, and
        // collapsedHeight is taken with no detail open.
        refreshNetwork();
        makeStrip(false, false);
        const qreal collapsedHeight = m_strip->implicitHeight();

        click(networkCard());
        // The click writes the choice at once, so a plain QCOMPARE suffices. The chevron rotates
        // over time and needs QTRY.
        QCOMPARE(m_singletons.preferences.stringValue(expandedKey), std::optional(QStringLiteral("network")));
        QVERIFY(networkCard()->property("isExpanded").toBool());
        QCOMPARE(networkCard()->property("helpText").toString(), QStringLiteral("Hide Network details"));
        QTRY_COMPARE(networkCard()->findChild<QQuickItem *>(QStringLiteral("chevron"))->rotation(), 180.0);
        QQuickItem *shown = detail(QStringLiteral("networkDetail"));
        QVERIFY(shown);
        // The loaded detail receives the same network object the strip was given.
        QCOMPARE(shown->property("network").value<QObject *>(), m_network.get());
        // The detail sits 8 points below the row and the strip grows to hold it.
        QTRY_COMPARE(m_strip->implicitHeight(), collapsedHeight + 8 + shown->implicitHeight());

        click(networkCard());
        // Closing stores an empty string rather than removing the key.
        QCOMPARE(m_singletons.preferences.stringValue(expandedKey), std::optional(QString()));
        QVERIFY(!networkCard()->property("isExpanded").toBool());
        QCOMPARE(networkCard()->property("helpText").toString(), QStringLiteral("Show Network details"));
        // The detail may unload a few event-loop turns later, so both the detail and the height
        // are polled.
        QTRY_VERIFY(!detail(QStringLiteral("networkDetail")));
        QTRY_COMPARE(m_strip->implicitHeight(), collapsedHeight);
    }

    void clickingTheOtherCardSwitchesTheDetail()
    {
        // The third argument lets the harness give the Development slot a component to load.
        makeStrip(false, true, true);
        click(networkCard());
        QTRY_VERIFY(detail(QStringLiteral("networkDetail")));

        click(developmentCard());
        QCOMPARE(m_singletons.preferences.stringValue(expandedKey), std::optional(QStringLiteral("development")));
        QVERIFY(!networkCard()->property("isExpanded").toBool());
        QVERIFY(developmentCard()->property("isExpanded").toBool());
        QQuickItem *development = detail(QStringLiteral("developmentDetail"));
        QVERIFY(development);
        // Only one detail stays loaded: switching unloads the Network one.
        QTRY_VERIFY(!detail(QStringLiteral("networkDetail")));

        // The detail is told which halves the panel shows and may open the settings.
        QCOMPARE(development->property("showsLocalhost").toBool(), true);
        QCOMPARE(development->property("showsDeploys").toBool(), false);
        // The window's showsDeploys reaches the already loaded detail through bindings, with the
        // same item still in place.
        m_window->setProperty("showsDeploys", true);
        QCOMPARE(development->property("showsDeploys").toBool(), true);
        // The strip's QML signal is relayed to a C++ signal so QSignalSpy can watch it. The
        // detail's showSettings call must come out of the strip exactly once, carrying the same
        // tab name.
        QSignalSpy settings(QmlSignalRelay::forSignal(m_strip, "showSettings(QString)"),
                            &QmlSignalRelay::relayedString);
        QVERIFY(QMetaObject::invokeMethod(development, "showSettings", Q_ARG(QString, QStringLiteral("deploys"))));
        QCOMPARE(settings.count(), 1);
        QCOMPARE(settings.first().first().toString(), QStringLiteral("deploys"));
    }

    // Until deploy watching supplies the Development detail, the card opens an empty slot.
    void developmentWithoutItsDetailOpensNothing()
    {
        // Without a detail component, the click still records the expansion and marks the card
        // expanded, but nothing loads and the height stays collapsed.
        makeStrip(true, false);
        const qreal collapsedHeight = m_strip->implicitHeight();
        click(developmentCard());
        QCOMPARE(m_singletons.preferences.stringValue(expandedKey), std::optional(QStringLiteral("development")));
        QVERIFY(developmentCard()->property("isExpanded").toBool());
        QVERIFY(!detail(QStringLiteral("developmentDetail")));
        QCOMPARE(m_strip->implicitHeight(), collapsedHeight);
    }

    void storedChoiceOpensAFreshStrip_data()
    {
        // stored is written to the preference before the strip exists; expanded is the choice the
        // strip must adopt.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("showsLocalhost");
        QTest::addColumn<QString>("expanded");

        QTest::newRow("network") << "network" << false << "network";
        QTest::newRow("development") << "development" << true << "development";
        // A stored choice naming a hidden card opens nothing.
        QTest::newRow("development without its card") << "development" << false << "";
        QTest::newRow("empty") << "" << true << "";
        // Matching is case-sensitive, so "Network" names no section.
        QTest::newRow("names no section") << "Network" << true << "";
    }
    void storedChoiceOpensAFreshStrip()
    {
        QFETCH(QString, stored);
        QFETCH(bool, showsLocalhost);
        QFETCH(QString, expanded);

        m_singletons.preferences.setString(expandedKey, stored);
        // The deploys row is off here, so the Development card exists only when showsLocalhost is
        // true.
        makeStrip(false, showsLocalhost, true);
        QCOMPARE(m_strip->property("expanded").toString(), expanded);
        QCOMPARE(networkCard()->property("isExpanded").toBool(), expanded == QLatin1String("network"));
        QCOMPARE(developmentCard()->property("isExpanded").toBool(), expanded == QLatin1String("development"));
        QCOMPARE(detail(QStringLiteral("networkDetail")) != nullptr, expanded == QLatin1String("network"));
        QCOMPARE(detail(QStringLiteral("developmentDetail")) != nullptr, expanded == QLatin1String("development"));
        // Reading never rewrites the stored value.
        QCOMPARE(m_singletons.preferences.stringValue(expandedKey), std::optional(stored));
    }

    void hiddenDevelopmentComesBackExpanded()
    {
        // The stored development choice is ignored while its card is hidden. It is taken up once
        // showsLocalhost shows the card, with no click and no rewrite of the preference.
        m_singletons.preferences.setString(expandedKey, QStringLiteral("development"));
        makeStrip(false, false, true);
        QCOMPARE(m_strip->property("expanded").toString(), QString());

        m_window->setProperty("showsLocalhost", true);
        // Plain QCOMPARE: expanded follows the property write without waiting for events.
        QCOMPARE(m_strip->property("expanded").toString(), QStringLiteral("development"));
        QVERIFY(developmentCard()->property("isExpanded").toBool());
        QVERIFY(detail(QStringLiteral("developmentDetail")));
        QCOMPARE(m_singletons.preferences.stringValue(expandedKey), std::optional(QStringLiteral("development")));
    }

    // Before a click the strip follows the preference; after one, its own choice decides.
    void aClickOutranksLaterPreferenceWrites()
    {
        // The preference is written after the strip exists, and the strip still picks it up.
        makeStrip(false, true, true);
        m_singletons.preferences.setString(expandedKey, QStringLiteral("development"));
        QCOMPARE(m_strip->property("expanded").toString(), QStringLiteral("development"));

        click(networkCard());
        QCOMPARE(m_strip->property("expanded").toString(), QStringLiteral("network"));
        // Once a click has set the strip's own choice, a later preference write leaves expanded
        // unchanged.
        m_singletons.preferences.setString(expandedKey, QStringLiteral("development"));
        QCOMPARE(m_strip->property("expanded").toString(), QStringLiteral("network"));
    }

    // The tooltip over a card reads the card's new state after a click, also when the
    // click comes before the tooltip has appeared.
    void tooltipFollowsTheClick_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("waitsForTheTooltip");
        QTest::newRow("Development, quick click") << "developmentCard"
                                                  << "Development" << false;
        QTest::newRow("Development, tooltip shown") << "developmentCard"
                                                    << "Development" << true;
        QTest::newRow("Network, quick click") << "networkCard"
                                              << "Network" << false;
    }
    // One server is listed so the Development card shows beside Network. The pointer first goes to
    // a far corner so that the move onto the card is reported as a change.
    void tooltipFollowsTheClick()
    {
        QFETCH(QString, card);
        QFETCH(QString, title);
        QFETCH(bool, waitsForTheTooltip);
        listServers(1, false);
        makeStrip(false, true, true);
        QQuickItem *target = item(card);
        const QPoint inside = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseMove(m_window.get(), QPoint(m_window->width() - 2, m_window->height() - 2));
        QTest::mouseMove(m_window.get(), inside);
        QTRY_VERIFY(target->property("isHovered").toBool());
        // The attached ToolTip is read through QQmlProperty with the card's QML context, which
        // resolves the attached-property name.
        const QQmlProperty tipProperty(target, QStringLiteral("ToolTip.toolTip"), qmlContext(target));
        auto *tip = tipProperty.read().value<QObject *>();
        QVERIFY(tip);
        // The tooltip counts only when it is visible and shows exactly the expected text.
        const auto shows = [tip](const QString &text) {
            return tip->property("visible").toBool() && tip->property("text").toString() == text;
        };
        // Only the "tooltip shown" rows wait for the Show text; the quick-click rows click before
        // it appears.
        if (waitsForTheTooltip)
            QTRY_VERIFY(shows(QStringLiteral("Show %1 details").arg(title)));

        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, inside);
        // isExpanded flips as soon as the click is delivered, while the tooltip text may catch up
        // later.
        QVERIFY(target->property("isExpanded").toBool());
        QTRY_VERIFY(shows(QStringLiteral("Hide %1 details").arg(title)));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, inside);
        QTRY_VERIFY(shows(QStringLiteral("Show %1 details").arg(title)));
    }

    // --- Hover ---

    void hoverLightensOnlyACollapsedCard()
    {
        // The expected fill opacities are 0.055 at rest and 0.085 when hovered, each within 0.003.
        // After a click expands the card, it stays at 0.085 wherever the pointer is.
        makeStrip(false, true);
        QQuickItem *card = networkCard();
        const QPoint inside = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        const QPoint outside(m_window->width() - 2, m_window->height() - 2);
        auto fill = [card] { return card->property("fillOpacity").toDouble(); };

        // Start away from the card: an earlier test may have left the pointer on that spot,
        // and a move to where the pointer already is reports nothing.
        QTest::mouseMove(m_window.get(), outside);
        QTRY_VERIFY(qAbs(fill() - 0.055) < 0.003);
        QTest::mouseMove(m_window.get(), inside);
        QTRY_VERIFY(card->property("isHovered").toBool());
        QTRY_VERIFY(qAbs(fill() - 0.085) < 0.003);
        QTest::mouseMove(m_window.get(), outside);
        QTRY_VERIFY(qAbs(fill() - 0.055) < 0.003);

        // Expanding keeps the higher fill, so moving away no longer lowers it.
        click(card);
        QTest::mouseMove(m_window.get(), outside);
        QTRY_VERIFY(qAbs(fill() - 0.085) < 0.003);
        QTest::mouseMove(m_window.get(), inside);
        QTRY_VERIFY(qAbs(fill() - 0.085) < 0.003);
    }
};

// The moc include after this line is needed because this file itself declares Q_OBJECT classes.
VARNELO_TEST_MAIN(TestStatusStripView)
#include "tst_statusstripview.moc"
