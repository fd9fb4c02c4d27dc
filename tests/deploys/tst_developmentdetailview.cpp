#include "WatchFixture.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Deploys

Window {
    id: window

    required property DeployWatchState deploys

    width: 360
    height: 600
    visible: true

    DevelopmentDetailView {
        objectName: "detail"
        width: 336
        deploys: window.deploys
        showsDeploys: true
        showsLocalhost: false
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
        QQmlComponent component(m_engine.get());
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/tst_developmentdetailview/Harness.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *created = component.createWithInitialProperties(
            {{QStringLiteral("deploys"), QVariant::fromValue<QObject *>(f->state.get())}});
        QVERIFY2(created, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(created));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        f.reset();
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
};

VARNELO_TEST_MAIN(TestDevelopmentDetailView)
#include "tst_developmentdetailview.moc"
