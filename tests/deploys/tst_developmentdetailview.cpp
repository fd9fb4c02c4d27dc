#include "WatchFixture.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "support/FakeExecutable.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/LocalhostTrackerState.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

namespace {

const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Deploys

Window {
    id: window

    required property DeployWatchState deploys
    property var localhost: null

    width: 360
    height: 600
    visible: true

    DevelopmentDetailView {
        objectName: "detail"
        width: 336
        deploys: window.deploys
        localhost: window.localhost
        showsDeploys: true
        showsLocalhost: window.localhost !== null
    }
}
)";

// The detail as the panel makes it: from a component when the Development card opens,
// given whether the panel shows the Deploys tile only once it is made.
const QByteArray kPanelHarness = R"(
import QtQuick
import Varnelo.Deploys

Window {
    id: window

    required property DeployWatchState deploys
    property bool showsDeploys: false
    property Item detail: null

    function openCard() {
        const made = detailComponent.createObject(slot, {
            width: Qt.binding(() => slot.width)
        });
        made.showsDeploys = Qt.binding(() => window.showsDeploys);
        made.showsLocalhost = true;
        window.detail = made;
    }

    width: 360
    height: 600
    visible: true

    Component {
        id: detailComponent

        DevelopmentDetailView {
            objectName: "panelDetail"
            deploys: window.deploys
        }
    }
    Item {
        id: slot

        width: 336
    }
}
)";

// The texts a user can see now, in item order.
void collectVisibleTexts(QQuickItem *item, QStringList &texts)
{
    if (!item->isVisible() || item->opacity() == 0)
        return;
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            texts.append(text);
    }
    for (QQuickItem *child : item->childItems())
        collectVisibleTexts(child, texts);
}

// Items under `item` with the object name, in item order; list rows are found only
// through the item tree.
void collectNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collectNamed(child, name, found);
}

// A text's colour as the eye sees it against the dark card: its lightness from 0 to 1.
qreal lightness(const QVariant &colour)
{
    return colour.value<QColor>().lightnessF();
}

} // namespace

class TestDevelopmentDetailView : public QObject
{
    Q_OBJECT

private:
    ReduceMotionSetting m_reduceMotion{false};
    Symbols m_symbols{nullptr};
    std::unique_ptr<WatchFixture> f;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<LocalhostTrackerState> m_localhost;

    QQuickItem *detail() const { return m_window->findChild<QQuickItem *>(QStringLiteral("detail")); }
    QStringList texts() const
    {
        QStringList list;
        collectVisibleTexts(detail(), list);
        return list;
    }
    bool buttonShown(const QString &name) const
    {
        auto *button = detail()->findChild<QQuickItem *>(name);
        return button && button->isVisible();
    }
    QList<QQuickItem *> named(const QString &name) const
    {
        QList<QQuickItem *> found;
        collectNamed(m_window->contentItem(), name, found);
        return found;
    }
    // The rows under one list, in their on-screen order.
    QList<QQuickItem *> rowsOf(const QString &list, const QString &rowName) const
    {
        const QList<QQuickItem *> lists = named(list);
        if (lists.size() != 1)
            return {};
        QList<QQuickItem *> rows;
        collectNamed(lists.first(), rowName, rows);
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return rows;
    }
    QStringList textsOf(QQuickItem *item) const
    {
        QStringList list;
        collectVisibleTexts(item, list);
        return list;
    }
    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    void makeView(QObject *localhost = nullptr)
    {
        m_window.reset();
        QQmlComponent component(m_engine.get());
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/tst_developmentdetailview/Harness.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *created = component.createWithInitialProperties(
            {{QStringLiteral("deploys"), QVariant::fromValue<QObject *>(f->state.get())},
             {QStringLiteral("localhost"), QVariant::fromValue(localhost)}});
        QVERIFY2(created, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(created));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The panel harness with the development card open: its detail view, once its history
    // header is made (shown or not); null when it could not be made.
    QQuickItem *openPanelCard(bool showsDeploys)
    {
        m_window.reset();
        QQmlComponent component(m_engine.get());
        component.setData(kPanelHarness, QUrl(QStringLiteral("qrc:/tst_developmentdetailview/PanelHarness.qml")));
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return nullptr;
        }
        m_window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{QStringLiteral("deploys"), QVariant::fromValue<QObject *>(f->state.get())},
             {QStringLiteral("showsDeploys"), showsDeploys}})));
        if (!m_window || !QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        QMetaObject::invokeMethod(m_window.get(), "openCard");
        auto *panelDetail = m_window->property("detail").value<QQuickItem *>();
        if (!panelDetail || !QTest::qWaitFor([panelDetail] {
                return panelDetail->findChild<QQuickItem *>(QStringLiteral("historyHeader")) != nullptr;
            }))
            return nullptr;
        return panelDetail;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ReduceMotionSetting::provide(&m_reduceMotion);
        Symbols::provide(&m_symbols);
    }
    void init()
    {
        f = std::make_unique<WatchFixture>();
        m_engine = std::make_unique<QQmlEngine>();
        makeView();
    }
    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        f.reset();
        m_localhost.reset();
        m_reduceMotion.setOn(false);
        ToolPaths::reset();
    }

    void watchingOff()
    {
        QTRY_VERIFY(texts().contains("Not watching deploys."));
        QVERIFY(!buttonShown("checkNowButton"));
        QVERIFY(!buttonShown("historyHeader"));
        QVERIFY(texts().contains("DEPLOYS"));
    }

    void noPlatformConnected()
    {
        f->state->setEnabled(true);
        QTRY_VERIFY(texts().contains("No platforms connected."));
        QVERIFY(texts().contains("Connect"));
        QVERIFY(buttonShown("checkNowButton"));
        QVERIFY(!buttonShown("historyHeader"));
    }

    void checkingThenIdleThenRunning()
    {
        LocalHttpServer::Response slow;
        slow.body = "[]";
        slow.delay = std::chrono::milliseconds(300);
        f->server.respond("GET", "/vercel/active", slow);
        f->connect({DeployPlatform::vercel});
        f->state->setEnabled(true);
        QTRY_VERIFY(texts().contains(QStringLiteral("Checking\u2026")));
        QVERIFY(buttonShown("historyHeader"));
        QTRY_VERIFY(texts().contains("No deploys running."));

        // A running deployment: its row, with outside text shown as it is.
        f->server.respondJson(
            "GET", "/vercel/active",
            R"([{"id":"1","app":"<b>shop</b>","phase":"building","commit":"abcdef1234","message":"Fix cart"}])");
        auto forced = startTask(f->state->refresh(true));
        QTRY_VERIFY(forced->finished);
        QTRY_VERIFY(texts().contains("<b>shop</b>"));
        QVERIFY(texts().contains(QStringLiteral("Vercel \u00b7 abcdef1 \u00b7 Fix cart")));
        QVERIFY(texts().contains("DEPLOY"));
        QVERIFY(!texts().contains("No deploys running."));
    }

    void failingPlatformShowsItsLineOnly()
    {
        f->server.respond("GET", "/render/active", 404, R"({"message":"gone"})");
        f->connect({DeployPlatform::render});
        f->state->setEnabled(true);
        QTRY_VERIFY(texts().contains("Render: Render returned HTTP 404: gone"));
        QVERIFY(texts().contains("Settings"));
        QVERIFY(!texts().contains("No deploys running."));
    }

    void historyStates()
    {
        f->server.respondJson("GET", "/heroku/active", "[]");
        LocalHttpServer::Response recent;
        recent.body = "[]";
        recent.delay = std::chrono::milliseconds(300);
        f->server.respond("GET", "/heroku/recent", recent);
        f->connect({DeployPlatform::heroku});
        f->state->setEnabled(true);
        QTRY_VERIFY(texts().contains("No deploys running."));
        QVERIFY(texts().contains("Last 5 deploys"));
        f->state->setHistoryExpanded(true);
        QTRY_VERIFY(texts().contains(QStringLiteral("Loading\u2026")));
        QTRY_VERIFY(texts().contains("No finished deploys yet."));
    }

    // Ages and elapsed times are measured from when the rows appear, not from when the
    // view was made.
    void rowsMeasureFromWhenTheyAppear()
    {
        f->server.respondJson("GET", "/vercel/active", "[]");
        f->server.respondJson("GET", "/vercel/recent",
                              R"([{"id":"9","app":"site","phase":"succeeded","createdAt":"2026-03-02T08:00:00Z"}])");
        f->connect({DeployPlatform::vercel});
        f->state->setEnabled(true);
        QTRY_VERIFY(texts().contains("No deploys running."));
        // The view was made before this; let the wall clock move past it.
        const QDateTime made = QDateTime::currentDateTime();
        QTRY_VERIFY(QDateTime::currentDateTime() > made);
        const QDateTime appearing = QDateTime::currentDateTime();

        f->server.respondJson("GET", "/vercel/active",
                              R"([{"id":"1","app":"shop","phase":"building","createdAt":"2026-03-02T08:00:00Z"}])");
        auto forced = startTask(f->state->refresh(true));
        QTRY_VERIFY(forced->finished);
        QTRY_COMPARE(rowsOf("activeList", "deploymentRow").size(), 1);
        QVERIFY(rowsOf("activeList", "deploymentRow").first()->property("now").toDateTime() >= appearing);

        QTRY_VERIFY(QDateTime::currentDateTime() > appearing);
        const QDateTime expanding = QDateTime::currentDateTime();
        f->state->setHistoryExpanded(true);
        QTRY_COMPARE(rowsOf("historyList", "deploymentRow").size(), 1);
        QVERIFY(rowsOf("historyList", "deploymentRow").first()->property("now").toDateTime() >= expanding);
    }

    // A row keeps its item while its deployment stays, updated in place; a new one comes
    // in, and one that goes stays on screen, fading and moving out, until its exit ran.
    void rowsComeAndGoByTheirKeys_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("springs") << false;
        // Reduce Motion shortens the motion to a plain curve; rows still come and go.
        QTest::newRow("reduce motion") << true;
    }
    void rowsComeAndGoByTheirKeys()
    {
        QFETCH(bool, reduceMotion);
        m_reduceMotion.setOn(reduceMotion);
        f->server.respondJson("GET", "/vercel/active", R"([{"id":"1","app":"shop","phase":"queued"}])");
        f->server.respondJson("GET", "/vercel/outcome/1", R"({"outcome":"succeeded"})");
        f->connect({DeployPlatform::vercel});
        f->state->setEnabled(true);
        QTRY_COMPARE(rowsOf("activeList", "deploymentRow").size(), 1);
        QPointer<QQuickItem> shop = rowsOf("activeList", "deploymentRow").first();
        QTRY_COMPARE(shop->opacity(), 1.0);
        QVERIFY(textsOf(shop).contains("QUEUE"));

        f->server.respondJson(
            "GET", "/vercel/active",
            R"([{"id":"2","app":"blog","phase":"queued"},{"id":"1","app":"shop","phase":"building"}])");
        auto second = startTask(f->state->refresh(true));
        QTRY_VERIFY(second->finished);
        QTRY_COMPARE(rowsOf("activeList", "deploymentRow").size(), 2);
        const auto rows = rowsOf("activeList", "deploymentRow");
        QVERIFY(rows.contains(shop.data()));
        QTRY_VERIFY(textsOf(shop).contains("DEPLOY"));
        QPointer<QQuickItem> blog = rows.at(0) == shop ? rows.at(1) : rows.at(0);
        // The new row fades in; its texts count once it is fully shown.
        QTRY_COMPARE(blog->opacity(), 1.0);
        QVERIFY(textsOf(blog).contains("blog"));

        f->server.respondJson("GET", "/vercel/active", R"([{"id":"2","app":"blog","phase":"queued"}])");
        auto third = startTask(f->state->refresh(true));
        QTRY_VERIFY(third->finished);
        QTRY_VERIFY(f->state->deployments().size() == 1);
        // On its way out: still drawn, partly faded.
        QTRY_VERIFY(shop && shop->isVisible() && shop->opacity() < 1);
        QTRY_VERIFY(!shop || !shop->isVisible() || !shop->parentItem());
        QTRY_COMPARE(rowsOf("activeList", "deploymentRow").size(), 1);
        QCOMPARE(rowsOf("activeList", "deploymentRow").first(), blog.data());
    }

    void watchSwitchIsNamedForScreenReaders()
    {
        auto *toggle = detail()->findChild<QQuickItem *>(QStringLiteral("watchToggle"));
        QVERIFY(toggle);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toggle);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Watch deploys"));
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QVERIFY(!accessible->state().checked);
        f->state->setEnabled(true);
        QTRY_VERIFY(accessible->state().checked);
    }

    // On the dark card the "Connect" button's text is light, not the stock dark text.
    void connectButtonIsLightOnTheDarkCard()
    {
        f->state->setEnabled(true);
        QTRY_VERIFY(texts().contains("No platforms connected."));
        auto *connect = detail()->findChild<QQuickItem *>(QStringLiteral("connectButton"));
        QVERIFY(connect && connect->isVisible());
        auto *label = connect->property("contentItem").value<QQuickItem *>();
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), QStringLiteral("Connect"));
        QVERIFY2(lightness(label->property("color")) > 0.45, qPrintable(label->property("color").toString()));
    }

    // The Localhost rows: address and command, copy, and stop, which asks first for a
    // database or model server's port and nowhere else.
    void localhostRowsCopyAndStop()
    {
        const QString scan = QStringLiteral("echo \"$@\" >> \"$FAKE_LOG\"\n"
                                            "printf 'COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\\n"
                                            "node 4242 dev 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\\n"
                                            "redis-ser 4343 dev 6u IPv4 0x2 0t0 TCP 127.0.0.1:6379 (LISTEN)\\n'\n");
        FakeExecutable lsof(scan, QStringLiteral("lsof"));
        lsof.installAs(ToolPaths::Tool::Lsof);
        FakeExecutable kill(QStringLiteral("echo \"$@\" >> \"$FAKE_LOG\"\n"), QStringLiteral("kill"));
        kill.installAs(ToolPaths::Tool::Kill);
        m_localhost = std::make_unique<LocalhostTrackerState>(true);
        makeView(m_localhost.get());
        m_localhost->scan();
        QTRY_COMPARE(rowsOf("serverList", "serverRow").size(), 2);
        const auto rows = rowsOf("serverList", "serverRow");
        // The rows fade in: their texts count once they have begun to show.
        QTRY_VERIFY(textsOf(rows.at(0)).contains("LIVE"));
        QVERIFY(textsOf(rows.at(0)).contains("localhost:3000"));
        QVERIFY(textsOf(rows.at(0)).contains("node"));
        QTRY_VERIFY(textsOf(rows.at(1)).contains("localhost:6379"));
        QVERIFY(textsOf(rows.at(1)).contains("redis-ser"));
        const auto child = [](QQuickItem *row, const char *name) {
            QList<QQuickItem *> found;
            collectNamed(row, QString::fromLatin1(name), found);
            return found.value(0);
        };
        QTRY_VERIFY(rows.at(1)->opacity() == 1.0);

        click(child(rows.at(0), "copyButton"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://localhost:3000"));

        // Port 3000: stopped at once, no question.
        QObject *webQuestion = rows.at(0)->findChild<QObject *>(QStringLiteral("stopConfirmation"));
        QVERIFY(webQuestion);
        click(child(rows.at(0), "stopButton"));
        QTRY_COMPARE(kill.log(), QStringLiteral("-TERM 4242\n"));
        QVERIFY(!webQuestion->property("visible").toBool());

        // Port 6379: the question first; "Cancel" leaves the server running.
        QTRY_COMPARE(rowsOf("serverList", "serverRow").size(), 2);
        QQuickItem *redis = rowsOf("serverList", "serverRow").at(1);
        QObject *question = redis->findChild<QObject *>(QStringLiteral("stopConfirmation"));
        QVERIFY(question);
        click(child(redis, "stopButton"));
        QTRY_VERIFY(question->property("opened").toBool());
        auto *questionItem = question->property("contentItem").value<QQuickItem *>();
        QVERIFY(textsOf(questionItem).contains("Stop redis-ser on port 6379?"));
        QVERIFY(textsOf(questionItem)
                    .contains("This looks like a database or model server. Stopping it can lose unsaved data."));
        // A dark alert over the dark panel, not the stock light one.
        auto *background = question->property("background").value<QQuickItem *>();
        QVERIFY(background);
        QVERIFY(lightness(background->property("color")) < 0.3);
        auto *footer = question->property("footer").value<QQuickItem *>();
        QVERIFY(footer);
        click(child(footer, "stopCancelButton"));
        QTRY_VERIFY(!question->property("visible").toBool());
        QCOMPARE(kill.log(), QStringLiteral("-TERM 4242\n"));

        click(child(redis, "stopButton"));
        QTRY_VERIFY(question->property("opened").toBool());
        click(child(footer, "stopConfirmButton"));
        QTRY_VERIFY(!question->property("visible").toBool());
        QTRY_COMPARE(kill.log(), QStringLiteral("-TERM 4242\n-TERM 4343\n"));
        // A stop ends with a rescan once the server has had time to go. The case ends after
        // it, so no stop is still waiting when the process exits.
        const auto rescannedAfterStop = [&lsof, this] {
            const QString log = lsof.log();
            return log.lastIndexOf(QStringLiteral("-nP -iTCP -sTCP:LISTEN")) > log.indexOf(QStringLiteral("-p 4343")) &&
                   !m_localhost->isLoading();
        };
        QTRY_VERIFY(rescannedAfterStop());
    }

    // After a stop, the pointer is still where the stop button was: the stopped row's
    // place stays empty while the pointer is on the list, so the next row's stop button
    // does not slide under it; the rows close up once the pointer leaves the list.
    void aStoppedRowKeepsItsPlaceWhileThePointerIsOnTheList()
    {
        const QString header = QStringLiteral("COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n");
        const QString node = QStringLiteral("node 4242 dev 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n");
        const QString vite = QStringLiteral("vite 4343 dev 23u IPv4 0x2 0t0 TCP *:5173 (LISTEN)\n");
        const QString java = QStringLiteral("java 4444 dev 23u IPv4 0x3 0t0 TCP *:8080 (LISTEN)\n");
        // The fake lsof prints what the test last wrote to its "listing" file.
        FakeExecutable lsof(QStringLiteral("cat \"$(dirname \"$0\")/listing\"\n"), QStringLiteral("lsof"));
        lsof.installAs(ToolPaths::Tool::Lsof);
        const auto serve = [&lsof](const QString &name, const QString &listing) {
            QFile file(QDir(lsof.folder()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(listing.toUtf8());
        };
        serve(QStringLiteral("listing"), header + node + vite + java);
        // Once stopped, the server is gone from what lsof lists.
        serve(QStringLiteral("after"), header + vite + java);
        const QString folder = lsof.folder();
        FakeExecutable kill(
            QStringLiteral("echo \"$@\" >> \"$FAKE_LOG\"\ncp \"%1/after\" \"%1/listing\"\n").arg(folder),
            QStringLiteral("kill"));
        kill.installAs(ToolPaths::Tool::Kill);
        m_localhost = std::make_unique<LocalhostTrackerState>(true);
        makeView(m_localhost.get());
        m_localhost->scan();
        QTRY_COMPARE(rowsOf("serverList", "serverRow").size(), 3);
        const auto rows = rowsOf("serverList", "serverRow");
        for (QQuickItem *row : rows)
            QTRY_COMPARE(row->opacity(), 1.0);
        const auto stopOf = [](QQuickItem *row) {
            QList<QQuickItem *> found;
            collectNamed(row, QStringLiteral("stopButton"), found);
            return found.value(0);
        };
        QQuickItem *list = named(QStringLiteral("serverList")).constFirst();
        const qreal listHeight = list->height();
        QPointer<QQuickItem> stopped(rows.at(0));
        QQuickItem *next = rows.at(1);
        const QPointF nextStopAt = stopOf(next)->mapToScene(QPointF(0, 0));
        const QPointF firstStopAt = stopOf(stopped)->mapToScene(QPointF(0, 0));

        // The stop; the rescan after it no longer lists the server.
        QQuickItem *stopButton = stopOf(stopped);
        const QPoint pointer =
            stopButton->mapToScene(QPointF(stopButton->width() / 2, stopButton->height() / 2)).toPoint();
        QTest::mouseMove(m_window.get(), pointer);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, pointer);
        QTRY_COMPARE(kill.log(), QStringLiteral("-TERM 4242\n"));
        QTRY_COMPARE(m_localhost->servers().size(), 2);
        // Once the stopped row has faded out, the layout has settled.
        QTRY_VERIFY(stopped.isNull() || stopped->opacity() == 0.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QVERIFY(QQuickTest::qWaitForPolish(list));
        QCOMPARE(stopOf(next)->mapToScene(QPointF(0, 0)), nextStopAt);
        QCOMPARE(list->height(), listHeight);
        // The emptied place takes no click.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, pointer);
        QCOMPARE(kill.log(), QStringLiteral("-TERM 4242\n"));

        // The pointer leaves the list: the rows close up.
        QTest::mouseMove(m_window.get(), list->mapToScene(QPointF(list->width() / 2, listHeight + 40)).toPoint());
        QTRY_COMPARE(stopOf(next)->mapToScene(QPointF(0, 0)), firstStopAt);
        QTRY_COMPARE(rowsOf("serverList", "serverRow").size(), 2);
        QTRY_COMPARE(list->height(), listHeight * 2 / 3);
        QTRY_VERIFY(!m_localhost->isLoading());
    }

    // The history is asked for only once its header is on screen: opening the Development
    // card while the panel leaves the Deploys tile out sends no history request, however
    // long it stays open; showing the tile then loads it once.
    void historyWaitsForItsHeaderOnScreen()
    {
        m_window.reset();
        f->server.respondJson("GET", "/heroku/active", "[]");
        f->server.respondJson("GET", "/heroku/recent", R"([{"id":"7","app":"api","phase":"succeeded"}])");
        f->server.respondJson("GET", "/vercel/active", "[]");
        f->server.respondJson("GET", "/vercel/recent", "[]");
        f->connect({DeployPlatform::heroku, DeployPlatform::vercel});
        f->state->setHistoryExpanded(true);
        f->state->setEnabled(true);
        QTRY_VERIFY(f->requestsTo("/heroku/active") > 0 && f->requestsTo("/vercel/active") > 0);
        QCOMPARE(f->requestsTo("/heroku/recent"), 0);

        auto *panelDetail = openPanelCard(false);
        QVERIFY(panelDetail);
        QVERIFY(!panelDetail->findChild<QQuickItem *>("historyHeader")->isVisible());
        // A load starts at once when it is asked for; none was.
        QVERIFY(!f->state->isLoadingHistory());
        QVERIFY(!f->state->historyLoadedAt());
        // Nor does one come later while the card stays open.
        QTest::qWait(300);
        QCOMPARE(f->requestsTo("/heroku/recent"), 0);
        QCOMPARE(f->requestsTo("/vercel/recent"), 0);

        m_window->setProperty("showsDeploys", true);
        QTRY_VERIFY(panelDetail->findChild<QQuickItem *>("historyHeader")->isVisible());
        QTRY_COMPARE(f->requestsTo("/heroku/recent"), 1);
        QTRY_COMPARE(f->requestsTo("/vercel/recent"), 1);
    }

    // A finished deploy reloads the history while its header is on screen; while the panel
    // leaves the Deploys tile out, or is itself hidden with the history's header still
    // visible in it, neither a finished deploy nor "Check now" sends a history request;
    // showing it again loads it once.
    void historyReloadsOnlyWhileItsHeaderIsOnScreen_data()
    {
        QTest::addColumn<bool>("hidesPanel");
        QTest::newRow("Deploys tile left out") << false;
        QTest::newRow("panel hidden") << true;
    }
    void historyReloadsOnlyWhileItsHeaderIsOnScreen()
    {
        QFETCH(bool, hidesPanel);
        m_window.reset();
        const auto running = [](const char *id) {
            return QByteArray("[{\"id\":\"") + id + "\",\"app\":\"shop\",\"phase\":\"building\"}]";
        };
        f->server.respondJson("GET", "/vercel/active", running("v1"));
        f->server.respondJson("GET", "/vercel/recent", "[]");
        f->connect({DeployPlatform::vercel});
        f->state->setHistoryExpanded(true);
        f->state->setEnabled(true);
        // The loop's next pass, once the one before has ended and armed it.
        const auto pollAgain = [this] {
            const qsizetype before = f->requestsTo("/vercel/active");
            f->clock.advance(std::chrono::seconds(16));
            return QTest::qWaitFor(
                [&] { return f->requestsTo("/vercel/active") > before && !f->state->isRefreshing(); }, 20000);
        };
        const auto finish = [&](const char *id) {
            f->server.respondJson("GET", "/vercel/active", "[]");
            f->server.respondJson("GET", QStringLiteral("/vercel/outcome/%1").arg(QLatin1String(id)),
                                  R"({"outcome":"succeeded"})");
            QVERIFY(pollAgain());
            // The flash comes after the history's turn.
            QTRY_VERIFY(f->state->flashes().contains(DeployPlatform::vercel));
        };
        QTRY_VERIFY(f->requestsTo("/vercel/active") == 1 && !f->state->isRefreshing());

        auto *panelDetail = openPanelCard(true);
        QVERIFY(panelDetail);
        auto *header = panelDetail->findChild<QQuickItem *>("historyHeader");
        QTRY_VERIFY(header->isVisible());
        QTRY_COMPARE(f->requestsTo("/vercel/recent"), 1);
        QTRY_VERIFY(!f->state->isLoadingHistory());

        finish("v1");
        QTRY_COMPARE(f->requestsTo("/vercel/recent"), 2);
        QTRY_VERIFY(!f->state->isLoadingHistory());

        f->server.respondJson("GET", "/vercel/active", running("v2"));
        QVERIFY(pollAgain());
        if (hidesPanel) {
            m_window->hide();
            QVERIFY(header->isVisible());
        } else {
            m_window->setProperty("showsDeploys", false);
            QTRY_VERIFY(!header->isVisible());
        }
        finish("v2");
        f->state->checkNow();
        QTRY_VERIFY(!f->state->isRefreshing());
        QVERIFY(!f->state->isLoadingHistory());
        QCOMPARE(f->requestsTo("/vercel/recent"), 2);

        if (hidesPanel) {
            m_window->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        } else {
            m_window->setProperty("showsDeploys", true);
        }
        QTRY_VERIFY(header->isVisible());
        QTRY_COMPARE(f->requestsTo("/vercel/recent"), 3);
        QTRY_VERIFY(!f->state->isLoadingHistory());
        QCOMPARE(f->requestsTo("/vercel/recent"), 3);
    }

    // Switching watching off and on again with the history open shows the platforms'
    // finished deploys again, without "Check now".
    void historyComesBackAfterWatchingOffAndOn()
    {
        f->server.respondJson("GET", "/heroku/active", "[]");
        f->server.respondJson("GET", "/heroku/recent", R"([{"id":"7","app":"api","phase":"succeeded"}])");
        f->connect({DeployPlatform::heroku});
        f->state->setHistoryExpanded(true);
        f->state->setEnabled(true);
        QTRY_VERIFY(texts().contains("api"));
        QTRY_VERIFY(!f->state->isLoadingHistory());
        const qsizetype loads = f->requestsTo("/heroku/recent");

        f->state->setEnabled(false);
        QTRY_VERIFY(texts().contains("Not watching deploys."));
        f->state->setEnabled(true);
        QTRY_VERIFY(!f->state->isLoadingHistory());
        QTRY_VERIFY(texts().contains("api"));
        QVERIFY(!texts().contains("No finished deploys yet."));
        QCOMPARE(f->requestsTo("/heroku/recent"), loads + 1);
    }
};

VARNELO_TEST_MAIN(TestDevelopmentDetailView)
#include "tst_developmentdetailview.moc"
