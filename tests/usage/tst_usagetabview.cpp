#include "UsageFakes.h"
#include "core/ChangeNotifications.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "platform/DesktopLinks.h"
#include "platform/Preferences.h"
#include "support/DesktopFonts.h"
#include "support/FakeClock.h"
#include "support/FakeLauncher.h"
#include "support/KeyboardReach.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/UsageMonitor.h"
#include "usage/UsageStyle.h"
#include "usage/UsageTabState.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <chrono>
#include <memory>

Q_IMPORT_QML_PLUGIN(Varnelo_UsagePlugin)

using namespace std::chrono_literals;

namespace {

const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Usage

Window {
    width: 360
    height: 640
    visible: true
    color: "#121212"

    UsageTabView {
        objectName: "tab"
        width: 360
        isOnScreen: true
    }
}
)";

QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings.append(message);
    g_previousHandler(type, context, message);
}

UsageAccount account(UsageProvider provider, const QString &path, const QString &label)
{
    return {provider, path.isEmpty() ? std::nullopt : std::optional(path), label, std::nullopt};
}

} // namespace

// The Usage tab as a user sees it: a real monitor over fake clients whose answers the
// test gives, the tab's state over a fake clock, and the QML views on screen.
class TestUsageTabView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        g_previousHandler = qInstallMessageHandler(collectWarnings);
        Symbols::provide(&m_symbols);
        ReduceMotionSetting::provide(&m_reduceMotion);
        m_shots = QDir(QCoreApplication::applicationDirPath() + "/screenshots");
        QVERIFY(m_shots.mkpath("."));
    }

    void init()
    {
        g_warnings.clear();
        m_preferences = std::make_unique<Preferences>();
        m_changes = std::make_unique<ChangeNotifications>();
        m_claude = std::make_shared<FakeUsageClient>(UsageProvider::claude);
        m_codex = std::make_shared<FakeUsageClient>(UsageProvider::codex);
        m_claudeSignIn = std::make_shared<FakeSignInStarter>(UsageProvider::claude);
        m_discovered.clear();
        // The desktop's URL handler: a browser opens every link until a case says otherwise.
        m_browser = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), 0);
        m_browser->installAs(ToolPaths::Tool::XdgOpen);
        UsageMonitor::Dependencies dependencies;
        dependencies.clients = {{UsageProvider::claude, m_claude}, {UsageProvider::codex, m_codex}};
        dependencies.starters = {{UsageProvider::claude, m_claudeSignIn}};
        dependencies.discover = [this] { return m_discovered; };
        dependencies.openURL = &DesktopLinks::open;
        m_monitor = std::make_unique<UsageMonitor>(std::move(dependencies), m_clock, *m_preferences, *m_changes);
        m_state = std::make_unique<UsageTabState>(*m_monitor, m_clock, &DesktopLinks::open, "/home/ann");
        UsageMonitor::provide(m_monitor.get());
        UsageTabState::provide(m_state.get());
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        QGuiApplication::setFont(m_defaultFont);
        m_state.reset();
        m_monitor.reset();
        ToolPaths::reset();
        // The queries and sign-ins a case left waiting end; their tasks finish with them.
        m_claude->failAll();
        m_codex->failAll();
        m_claudeSignIn->failAll();
        QTRY_COMPARE(m_claude->live + m_codex->live + m_claudeSignIn->live, 0);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Nothing connected: the connect view lists what discovery found and one button
    // connects them all; the cards then take its place.
    void connectViewConnectsEveryFoundLogin()
    {
        m_discovered = {account(UsageProvider::claude, "", "Claude"),
                        account(UsageProvider::codex, "/home/ann/.codex-work", "Work"),
                        account(UsageProvider::claude, "/srv/claude", "Server")};
        QVERIFY(show());
        QTRY_COMPARE(m_state->foundCount(), 3);
        QCOMPARE(text("connectButton"), "Connect all 3");
        QVERIFY(!item("emptyHint")->isVisible());
        QVERIFY(!item("summaryRow")->isVisible());
        QVERIFY(!item("moreFoundRow")->isVisible());
        grab("connect");

        click("connectButton");
        QCOMPARE(text("connectButton"), "Connecting…");
        QVERIFY(!item("connectButton")->isEnabled());
        QTRY_COMPARE(m_monitor->accountCount(), 3);
        QTRY_VERIFY(!item("connectView")->isVisible());
        QCOMPARE(m_state->cards()->rowCount(), 3);
        QCOMPARE(cardText(0, "subtitle"), "Claude Code · default profile");
        QCOMPARE(cardText(1, "subtitle"), "~/.codex-work");
        QCOMPARE(cardText(1, "title"), "Codex · Work");
        QCOMPARE(cardText(0, "statusText"), "Checking…");
        // Discovery ran again for the new account list: nothing is left to connect.
        QTRY_COMPARE(m_state->foundCount(), 0);
        QVERIFY(!item("moreFoundRow")->isVisible());
    }

    void connectViewWithOneOrNoLogin()
    {
        QVERIFY(show());
        QTRY_VERIFY(item("emptyHint")->isVisible());
        QCOMPARE(text("emptyHint"),
                 "No Claude Code or Codex login found. Add an account in Settings → Usage to sign in.");
        QVERIFY(!item("connectButton")->isVisible());
        grab("connect-empty");
        m_window.reset();
        m_engine.reset();
        m_state->setActive(false);

        m_discovered = {account(UsageProvider::codex, "", "Codex")};
        QVERIFY(show());
        QTRY_COMPARE(m_state->foundCount(), 1);
        QCOMPARE(text("connectButton"), "Connect");
    }

    // Each found login's row is as tall as its two lines in each desktop's usual font,
    // so the next row or the Connect button below it covers none of their text.
    void foundRowsHoldTheirText_data()
    {
        QTest::addColumn<QString>("family");
        for (const QString &family : DesktopFonts::families())
            QTest::newRow(qPrintable(family)) << family;
    }
    void foundRowsHoldTheirText()
    {
        QFETCH(QString, family);
        USE_DESKTOP_FONT(family);
        m_discovered = {account(UsageProvider::claude, "", "Claude"),
                        account(UsageProvider::codex, "/home/ann/.codex-work", "Work")};
        QVERIFY(show());
        QTRY_COMPARE(m_state->foundCount(), 2);
        QQuickItem *button = item("connectButton");
        QVERIFY(QQuickTest::qWaitForPolish(button->parentItem()));
        QList<QQuickItem *> rows;
        collect(m_window->contentItem(), QStringLiteral("foundRow"), rows);
        QCOMPARE(rows.size(), 2);
        QList<QRectF> below{rows.at(1)->mapRectToScene(QRectF(0, 0, rows.at(1)->width(), rows.at(1)->height())),
                            button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))};
        for (int index = 0; index < rows.size(); ++index) {
            QList<QQuickItem *> texts;
            collect(rows.at(index), QStringLiteral("foundText"), texts);
            QQuickItem *lines = texts.value(0);
            QVERIFY(lines);
            QCOMPARE(lines->childItems().value(0)->property("font").value<QFont>().family(), family);
            const QRectF drawn = lines->mapRectToScene(QRectF(0, 0, lines->width(), lines->implicitHeight()));
            QVERIFY2(drawn.bottom() <= below.at(index).top() + 0.5,
                     qPrintable(QStringLiteral("row %1's text ends at %2, below it starts at %3")
                                    .arg(index)
                                    .arg(drawn.bottom())
                                    .arg(below.at(index).top())));
        }
        grab(QStringLiteral("connect-%1").arg(family));
    }

    // Each status of an account shows its own body, with its texts and action.
    void statusBodies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withSnapshot");
        QTest::addColumn<QString>("visibleItem");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("action");
        QTest::newRow("ok") << -1 << false << "bars"
                            << ""
                            << "";
        QTest::newRow("signed out") << int(UsageError::Kind::signedOut) << false << "actionRow"
                                    << "Signed out"
                                    << "Sign in";
        QTest::newRow("no tool") << int(UsageError::Kind::cliMissing) << false << "actionRow"
                                 << "Claude Code isn't installed."
                                 << "Get it";
        QTest::newRow("no limits") << int(UsageError::Kind::unavailable) << false << "statusText"
                                   << "No plan limits for this login."
                                   << "";
        QTest::newRow("failed") << int(UsageError::Kind::protocolError) << false << "actionRow"
                                << "Unexpected CLI reply: It broke."
                                << "Retry";
        QTest::newRow("failed keeps the bars") << int(UsageError::Kind::protocolError) << true << "bars"
                                               << ""
                                               << "";
    }
    void statusBodies()
    {
        QFETCH(int, kind);
        QFETCH(bool, withSnapshot);
        QFETCH(QString, visibleItem);
        QFETCH(QString, message);
        QFETCH(QString, action);

        const UsageAccount claude = account(UsageProvider::claude, "", "Claude");
        m_monitor->attach({claude});
        QVERIFY(show());
        if (withSnapshot) {
            answer(claude, snapshot(42, 10));
            m_clock.advance(3600s);
        }
        const auto refresh = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        QTRY_COMPARE(m_claude->waiting(), QStringList{claude.id()});
        QTRY_VERIFY(item("loading")->isVisible());
        switch (kind) {
        case -1:
            m_claude->answer(claude.id(), snapshot(42, 10));
            break;
        case int(UsageError::Kind::signedOut):
            m_claude->answer(claude.id(), UsageError::signedOut());
            break;
        case int(UsageError::Kind::cliMissing):
            m_claude->answer(claude.id(), UsageError::cliMissing(UsageProvider::claude));
            break;
        case int(UsageError::Kind::unavailable):
            m_claude->answer(claude.id(), UsageError::unavailable());
            break;
        default:
            m_claude->answer(claude.id(), UsageError::protocolError("It broke."));
        }
        QTRY_VERIFY(refresh->finished);
        QTRY_VERIFY(!item("loading")->isVisible());
        for (const char *name : {"bars", "actionRow", "statusText", "signInProgress"})
            QCOMPARE(item(name)->isVisible(), visibleItem == name);
        if (visibleItem == "actionRow") {
            QCOMPARE(text("actionMessage"), message);
            QCOMPARE(text("actionButton"), action);
        } else if (visibleItem == "statusText") {
            QCOMPARE(text("statusText"), message);
        }
        grab(QStringLiteral("card-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));

        if (action == "Get it") {
            click("actionButton");
            QTRY_COMPARE(opened(), QList<QUrl>{UsageTabState::installURL(UsageProvider::claude)});
            QCOMPARE(opened().first().scheme(), "https");
        }
    }

    // The bars, the plan badge, the most-room line and the update time, which ages on the
    // 30 s tick without a refresh; a window whose reset passes drops to 0 % on a tick.
    void barsSummaryAndTick()
    {
        const UsageAccount a = account(UsageProvider::claude, "/home/ann/.claude-a", "A");
        const UsageAccount b = account(UsageProvider::claude, "/home/ann/.claude-b", "B");
        const UsageAccount codex = account(UsageProvider::codex, "", "Codex");
        m_monitor->attach({a, b, codex});
        QVERIFY(show());
        const auto refresh = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        QVERIFY(answerWhenAsked(*m_claude, a.id(), snapshot(90, 40)));
        QVERIFY(answerWhenAsked(*m_claude, b.id(), snapshot(20, 59.99)));
        QVERIFY(answerWhenAsked(*m_codex, codex.id(), snapshot(10, 5)));
        QTRY_VERIFY(refresh->finished);

        QCOMPARE(text("mostRoom"), "Most room: Claude · B");
        QCOMPARE(text("updated"), "Updated just now");
        const QVariantList bars = cardRole(0, UsageCardListModel::BarsRole).toList();
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars[0].value<UsageBar>().tier, "red");
        QCOMPARE(bars[0].value<UsageBar>().resetText, "Resets in 1h 0m");
        QCOMPARE(cardRole(1, UsageCardListModel::BarsRole).toList()[1].value<UsageBar>().percentText, "60%");
        QCOMPARE(cardRole(1, UsageCardListModel::BarsRole).toList()[1].value<UsageBar>().tier, "normal");
        QCOMPARE(cardRole(0, UsageCardListModel::PlanRole).toString(), "Max");
        grab("cards");

        m_clock.advance(30s);
        QCOMPARE(text("updated"), "Updated just now");
        m_clock.advance(90s);
        QCOMPARE(text("updated"), "Updated 2m ago");
        // The session window of A resets an hour after the reading.
        m_clock.advance(3600s);
        const UsageBar session = cardRole(0, UsageCardListModel::BarsRole).toList()[0].value<UsageBar>();
        QCOMPARE(session.percentText, "0%");
        QCOMPARE(session.resetText, "");

        // Off screen the tick stops.
        m_state->setActive(false);
        const QString before = m_state->updatedText();
        m_clock.advance(3600s);
        QCOMPARE(m_state->updatedText(), before);
    }

    // A plan name too long for the header is elided inside its badge: the badge stays on
    // the card and the account title keeps its room.
    void aLongPlanNameIsElidedInItsBadge_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::newRow("short") << "max";
        QTest::newRow("long") << "enterprise team plan with extended usage and priority access";
    }
    void aLongPlanNameIsElidedInItsBadge()
    {
        QFETCH(QString, plan);
        const UsageAccount claude = account(UsageProvider::claude, "/home/ann/.claude-w", "Work");
        m_monitor->attach({claude});
        QVERIFY(show());
        UsageSnapshot reading = snapshot(30, 20);
        reading.plan = plan;
        answer(claude, reading);

        QQuickItem *badge = item("planBadge");
        QQuickItem *planText = item("planText");
        QQuickItem *title = item("title");
        QTRY_VERIFY(badge->isVisible());
        QVERIFY(QQuickTest::qWaitForPolish(badge->parentItem()));
        const QRectF card = item("header")->mapRectToScene(QRectF(0, 0, item("header")->width(), 1));
        const QRectF drawn = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
        QVERIFY2(drawn.right() <= card.right() + 0.5,
                 qPrintable(QStringLiteral("%1 > %2").arg(drawn.right()).arg(card.right())));
        QVERIFY(planText->width() <= badge->width());
        // The whole title "Claude · Work" still shows beside the badge.
        QVERIFY(title->width() > 0);
        QVERIFY(!title->property("truncated").toBool());
        QCOMPARE(planText->property("truncated").toBool(), planText->implicitWidth() > planText->width());
        if (plan.size() > 20)
            QVERIFY(planText->property("truncated").toBool());
        else
            QVERIFY(!planText->property("truncated").toBool());
    }

    // A sign-in from the card: the browser link, the pasted code, Cancel, and a failure
    // with "Try again".
    void signInProgress()
    {
        QVERIFY(showSignedOutLogin());
        QTRY_COMPARE(text("actionButton"), "Sign in");

        click("actionButton");
        QTRY_VERIFY(item("signInProgress")->isVisible());
        QVERIFY(!item("actionRow")->isVisible());
        QVERIFY(!item("linkRow")->isVisible());
        QTRY_COMPARE(m_claudeSignIn->gates.size(), 1);
        const std::shared_ptr<FakeSignInHandle> handle = m_claudeSignIn->release();
        QTRY_VERIFY(item("linkRow")->isVisible());
        QVERIFY(!item("openLinkAgain")->isVisible());
        QVERIFY(!item("codeRow")->isVisible());

        handle->progress.send(UsageSignInUpdate::fallbackURL(QUrl("https://login.example.com/code")));
        handle->progress.send(UsageSignInUpdate::acceptsCode());
        QTRY_VERIFY(item("openLinkAgain")->isVisible());
        QTRY_VERIFY(item("codeRow")->isVisible());
        click("openLinkAgain");
        QTRY_COMPARE(opened(), QList<QUrl>{QUrl("https://login.example.com/code")});

        // Spaces alone leave "Done" off; the code goes over without what surrounds it.
        item("codeField")->setProperty("text", "   ");
        QVERIFY(!item("done")->isEnabled());
        item("codeField")->setProperty("text", "  abc-123 \n");
        QVERIFY(item("done")->isEnabled());
        grab("sign-in-code");
        click("done");
        QTRY_COMPARE(handle->codes, QStringList{"abc-123"});

        click("cancelSignIn");
        QTRY_COMPARE(handle->cancelCalls, 1);
        QTRY_VERIFY(item("actionRow")->isVisible());
        QVERIFY(!item("signInProgress")->isVisible());

        click("actionButton");
        QTRY_COMPARE(m_claudeSignIn->gates.size(), 1);
        m_claudeSignIn->fail(std::make_exception_ptr(UsageError::protocolError("The login ended early.")));
        QTRY_VERIFY(item("failureRow")->isVisible());
        QVERIFY(text("failureMessage").contains("The login ended early."));
        grab("sign-in-failed");
        click("tryAgain");
        QTRY_VERIFY(item("statusLine")->isVisible());
        QCOMPARE(text("statusLine/1"), "Opening your browser…");
    }

    // A sign-in that finds the tool missing: trying again cannot help, so the card says
    // what the Usage card says of a missing tool and offers its install page.
    void signInWithoutTheToolOffersItsInstallPage()
    {
        QVERIFY(showSignedOutLogin());
        QTRY_COMPARE(text("actionButton"), "Sign in");
        click("actionButton");
        QTRY_COMPARE(m_claudeSignIn->gates.size(), 1);
        m_claudeSignIn->fail(std::make_exception_ptr(UsageError::cliMissing(UsageProvider::claude)));
        QTRY_VERIFY(!item("signInProgress")->isVisible());
        QVERIFY(item("actionRow")->isVisible());
        QCOMPARE(text("actionMessage"), "Claude Code isn't installed.");
        QCOMPARE(text("actionButton"), "Get it");
        grab("sign-in-without-the-tool");
        click("actionButton");
        QTRY_COMPARE(opened(), QList<QUrl>{UsageTabState::installURL(UsageProvider::claude)});
    }

    // With no browser to open a link (the handler exits with a failure), the card says so
    // and shows the link with "Copy Link", which puts the whole link on the clipboard:
    // for a sign-in (the link it opened, or the one the tool printed, opened again), and
    // for the setup page "Get it" opens. A browser that opens it takes the note away.
    void aLinkTheBrowserDoesNotOpenIsShownToCopy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("update");
        QTest::newRow("no browser, the link opened") << 3 << "open";
        QTest::newRow("the browser failed, the link opened") << 4 << "open";
        QTest::newRow("no browser, the link printed") << 3 << "printed";
    }
    void aLinkTheBrowserDoesNotOpenIsShownToCopy()
    {
        QFETCH(int, status);
        QFETCH(QString, update);
        const QUrl link("https://login.example.com/oauth?code_challenge=" + QString(120, 'x') + "&state=s1");
        m_browser = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), status);
        m_browser->installAs(ToolPaths::Tool::XdgOpen);
        QVERIFY(showSignedOutLogin());
        QTRY_COMPARE(text("actionButton"), "Sign in");
        click("actionButton");
        QTRY_COMPARE(m_claudeSignIn->gates.size(), 1);
        const std::shared_ptr<FakeSignInHandle> handle = m_claudeSignIn->release();
        QTRY_VERIFY(item("linkRow")->isVisible());
        if (update == "open") {
            handle->progress.send(UsageSignInUpdate::openInBrowser(link));
        } else {
            handle->progress.send(UsageSignInUpdate::fallbackURL(link));
            QTRY_VERIFY(item("openLinkAgain")->isVisible());
            // The link the tool printed is the tool's to open, so the card still asks
            // the user to finish in the browser until opening it here fails.
            QCOMPARE(text("statusLine/1"), "Finish signing in in your browser.");
            click("openLinkAgain");
        }
        handle->progress.send(UsageSignInUpdate::acceptsCode());
        QTRY_VERIFY(item("signInLinkNote")->isVisible());
        QVERIFY(!item("statusLine")->isVisible());
        QCOMPARE(text("signInLinkNote/0"), "Your browser didn't open. Sign in at this link:");
        QCOMPARE(text("signInLinkNote/failedLink"), link.toString(QUrl::FullyEncoded));
        QVERIFY(item("openLinkAgain")->isVisible());
        QVERIFY(item("cancelSignIn")->isVisible());
        QTRY_VERIFY(item("codeRow")->isVisible());
        QVERIFY(noteFitsTheCard("signInLinkNote"));
        grab("sign-in-no-browser");
        QGuiApplication::clipboard()->clear();
        click("signInLinkNote/copyLink");
        QCOMPARE(QGuiApplication::clipboard()->text(), link.toString(QUrl::FullyEncoded));
        QTRY_COMPARE(text("signInLinkNote/copyLink"), "Copied");

        // A browser now: "Open link again" opens it, and the card asks to finish there.
        m_browser = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), 0);
        m_browser->installAs(ToolPaths::Tool::XdgOpen);
        click("openLinkAgain");
        QTRY_VERIFY(!item("signInLinkNote")->isVisible());
        QCOMPARE(opened(), QList<QUrl>{link});
        QVERIFY(item("statusLine")->isVisible());
        QCOMPARE(text("statusLine/1"), "Finish signing in in your browser.");

        // The tool is missing: "Get it" finds no browser either.
        m_browser = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), status);
        m_browser->installAs(ToolPaths::Tool::XdgOpen);
        handle->progress.finish(std::make_exception_ptr(UsageError::cliMissing(UsageProvider::claude)));
        QTRY_COMPARE(text("actionButton"), "Get it");
        QVERIFY(!item("installLinkNote")->isVisible());
        click("actionButton");
        QTRY_VERIFY(item("installLinkNote")->isVisible());
        QCOMPARE(text("installLinkNote/0"), "Your browser didn't open. The setup page is at:");
        const QString setup = UsageTabState::installURL(UsageProvider::claude).toString(QUrl::FullyEncoded);
        QCOMPARE(text("installLinkNote/failedLink"), setup);
        QCOMPARE(text("actionMessage"), "Claude Code isn't installed.");
        QVERIFY(noteFitsTheCard("installLinkNote"));
        grab("get-it-no-browser");
        click("installLinkNote/copyLink");
        QCOMPARE(QGuiApplication::clipboard()->text(), setup);

        // Trying again with a browser takes the note away.
        m_browser = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), 0);
        m_browser->installAs(ToolPaths::Tool::XdgOpen);
        click("actionButton");
        QTRY_VERIFY(!item("installLinkNote")->isVisible());
        QTRY_COMPARE(opened(), QList<QUrl>{UsageTabState::installURL(UsageProvider::claude)});
    }

    // A code belongs to one attempt: after a rejected code, "Try again" shows an empty
    // field with "Done" off, and so does a new sign-in after Cancel.
    void codeFieldStartsEmptyForEachAttempt()
    {
        QVERIFY(showSignedOutLogin());
        QTRY_COMPARE(text("actionButton"), "Sign in");
        click("actionButton");
        std::shared_ptr<FakeSignInHandle> handle = signInAskingForACode();
        QVERIFY(handle);
        item("codeField")->setProperty("text", "abc");
        click("done");
        QTRY_COMPARE(handle->codes, QStringList{"abc"});
        // The code stays in the field while the attempt waits.
        QCOMPARE(item("codeField")->property("text").toString(), "abc");
        handle->progress.finish(
            std::make_exception_ptr(UsageError::refused("That doesn't look like the full code. Copy all of it.")));
        QTRY_VERIFY(item("failureRow")->isVisible());
        QCOMPARE(text("failureMessage"), "That doesn't look like the full code. Copy all of it.");

        click("tryAgain");
        handle = signInAskingForACode();
        QVERIFY(handle);
        QCOMPARE(item("codeField")->property("text").toString(), QString());
        QVERIFY(!item("done")->isEnabled());

        item("codeField")->setProperty("text", "def");
        click("cancelSignIn");
        QTRY_VERIFY(item("actionRow")->isVisible());
        click("actionButton");
        handle = signInAskingForACode();
        QVERIFY(handle);
        QCOMPARE(item("codeField")->property("text").toString(), QString());
        QVERIFY(!item("done")->isEnabled());
    }

    // Signing in again on a default profile asks first; on its own profile it starts at once.
    void signInAgainAsksOnlyForDefaultProfiles()
    {
        const UsageAccount main = account(UsageProvider::claude, "", "Claude");
        const UsageAccount own = account(UsageProvider::claude, "/home/ann/.claude-w", "Work");
        m_monitor->attach({main, own});
        QCOMPARE(cardRole(0, UsageCardListModel::SignInAgainTitleRole).toString(), "Sign in again…");
        QCOMPARE(cardRole(0, UsageCardListModel::ConfirmTitleRole).toString(), "Change your Claude login?");
        QCOMPARE(cardRole(1, UsageCardListModel::SignInAgainTitleRole).toString(), "Sign in again");
        QVERIFY(m_state->signInAgain(main.id()));
        QVERIFY(!m_monitor->signIn()->hasAttempt(main.id()));
        QVERIFY(!m_state->signInAgain(own.id()));
        QVERIFY(m_monitor->signIn()->hasAttempt(own.id()));
    }

    // Tab reaches a card and the buttons on it; the Menu key or Shift+F10 opens the card's
    // menu from either, and the keys choose from it.
    void theKeyboardOpensACardsMenu_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("the card, Menu") << "accountCard" << Qt::Key_Menu << Qt::KeyboardModifiers{};
        QTest::newRow("the card, Shift+F10")
            << "accountCard" << Qt::Key_F10 << Qt::KeyboardModifiers{Qt::ShiftModifier};
        QTest::newRow("its button, Menu") << "actionButton" << Qt::Key_Menu << Qt::KeyboardModifiers{};
    }
    void theKeyboardOpensACardsMenu()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QVERIFY(showSignedOutLogin());
        QTRY_VERIFY(item("actionRow")->isVisible());
        QQuickItem *card = item("accountCard");
        auto *menu = card->findChild<QObject *>("cardMenu");
        QVERIFY(menu);
        QVERIFY(!focusRingShown(card));
        QVERIFY(tabTo(m_window.get(), item(control)));
        QCOMPARE(focusRingShown(card), control == "accountCard");

        QTest::keyClick(m_window.get(), key, modifiers);
        QTRY_VERIFY(menu->property("opened").toBool());
        // Sign in again, the second choice, which starts at once on a profile of its own.
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_COMPARE(m_claudeSignIn->gates.size(), 1);
    }

private:
    UsageSnapshot snapshot(double session, double week)
    {
        return {QStringLiteral("max"),
                {UsageWindow::week(week, m_clock.now().addDays(3)),
                 UsageWindow::session(session, m_clock.now().addSecs(3600))},
                m_clock.now()};
    }

    // Waits until the client is asked for the account, then answers; false when it never is.
    static bool answerWhenAsked(FakeUsageClient &client, const QString &id, const FakeUsageClient::Answer &answer)
    {
        if (!QTest::qWaitFor([&] { return client.waiting().contains(id); }))
            return false;
        return client.answer(id, answer);
    }

    void answer(const UsageAccount &account, const UsageSnapshot &snapshot)
    {
        const auto refresh = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        QVERIFY(answerWhenAsked(*m_claude, account.id(), snapshot));
        QTRY_VERIFY(refresh->finished);
    }

    bool show()
    {
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(kHarness, QUrl("qrc:/usagetest/Harness.qml"));
        QObject *object = component.create();
        if (!object) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        m_window.reset(qobject_cast<QQuickWindow *>(object));
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    // The sign-in just started, once it asks for a pasted code and the code row shows;
    // null when it never got there.
    [[nodiscard]] std::shared_ptr<FakeSignInHandle> signInAskingForACode()
    {
        if (!QTest::qWaitFor([this] { return m_claudeSignIn->gates.size() == 1; }))
            return nullptr;
        std::shared_ptr<FakeSignInHandle> handle = m_claudeSignIn->release();
        handle->progress.send(UsageSignInUpdate::acceptsCode());
        if (!QTest::qWaitFor([this] { return item("codeRow")->isVisible(); }))
            return nullptr;
        return handle;
    }

    // The view shown with one login that the refresh found signed out, so its card
    // offers "Sign in".
    [[nodiscard]] bool showSignedOutLogin()
    {
        const UsageAccount claude = account(UsageProvider::claude, "/home/ann/.claude-w", "Work");
        m_monitor->attach({claude});
        if (!show())
            return false;
        const auto refresh = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        return answerWhenAsked(*m_claude, claude.id(), UsageError::signedOut()) &&
               QTest::qWaitFor([&refresh] { return refresh->finished; });
    }

    // An item by object name (the first, in the first card), or a child of one by index ("name/1").
    // Every item under `root` with that object name, in visual-tree order.
    static void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name)
                out.append(child);
            collect(child, name, out);
        }
    }

    QQuickItem *item(const QString &path) const
    {
        const QStringList parts = path.split('/');
        QList<QQuickItem *> all;
        collect(m_window->contentItem(), parts.first(), all);
        QQuickItem *found = all.value(0);
        // The second part is a child's index, or the name of an item inside the first.
        bool isIndex = false;
        const int index = parts.value(1).toInt(&isIndex);
        if (found && parts.size() > 1 && isIndex) {
            found = found->childItems().value(index);
        } else if (found && parts.size() > 1) {
            QList<QQuickItem *> inside;
            collect(found, parts.at(1), inside);
            found = inside.value(0);
        }
        if (!found)
            qFatal("no item %s", qPrintable(path));
        return found;
    }

    // The note and its link row lie within the card, the link cut rather than overflowing.
    bool noteFitsTheCard(const QString &note) const
    {
        QQuickItem *card = item("accountCard");
        const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        for (const QString &part : {note + "/failedLink", note + "/copyLink", note + "/0"}) {
            QQuickItem *shown = item(part);
            const QRectF rect = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
            if (!cardRect.contains(rect)) {
                qInfo() << part << rect << "outside" << cardRect;
                return false;
            }
        }
        return true;
    }

    // The links the URL handler was given, in order.
    QList<QUrl> opened() const
    {
        QList<QUrl> urls;
        for (const QString &argument : m_browser->arguments())
            urls << QUrl(argument, QUrl::StrictMode);
        return urls;
    }

    QString text(const QString &path) const
    {
        QQuickItem *found = item(path);
        const QVariant value = found->property("text");
        return value.toString();
    }

    QVariant cardRole(int row, int role) const { return m_state->cards()->data(m_state->cards()->index(row), role); }

    QString cardText(int row, const char *name) const
    {
        QList<QQuickItem *> all;
        collect(m_window->contentItem(), QString::fromLatin1(name), all);
        // Cards are built in order; each holds one item of each name.
        return all.value(row) ? all.value(row)->property("text").toString() : QString();
    }

    void click(const QString &path)
    {
        QQuickItem *target = item(path);
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(path));
        // A row that just appeared is laid out on the next polish; click where it ends up.
        QVERIFY(QQuickTest::qWaitForItemPolished(target));
        QVERIFY(QQuickTest::qWaitForItemPolished(target->parentItem()));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    void grab(const QString &name)
    {
        QCoreApplication::processEvents();
        const QImage image = m_window->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(m_shots.filePath(QStringLiteral("usage-%1.png").arg(name))));
    }

    const QFont m_defaultFont = QGuiApplication::font();
    Symbols m_symbols{nullptr};
    ReduceMotionSetting m_reduceMotion{true};
    QDir m_shots;
    FakeClock m_clock;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<ChangeNotifications> m_changes;
    std::shared_ptr<FakeUsageClient> m_claude;
    std::shared_ptr<FakeUsageClient> m_codex;
    std::shared_ptr<FakeSignInStarter> m_claudeSignIn;
    QList<UsageAccount> m_discovered;
    std::unique_ptr<FakeLauncher> m_browser;
    std::unique_ptr<UsageMonitor> m_monitor;
    std::unique_ptr<UsageTabState> m_state;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

VARNELO_TEST_MAIN(TestUsageTabView)
#include "tst_usagetabview.moc"
