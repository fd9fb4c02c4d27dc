#include "UsageFakes.h"
#include "platform/DesktopLinks.h"
#include "support/FakeLauncher.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/UsageSignInCoordinator.h"

#include <QTest>

// Attempts, their tokens and links, against fake starters and handles.
class TestUsageSignInCoordinator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_claude = std::make_shared<FakeSignInStarter>(UsageProvider::claude);
        m_opened.clear();
        m_openEnded = 0;
        m_signedIn.clear();
        m_coordinator = std::make_unique<UsageSignInCoordinator>(
            QHash<UsageProvider, std::shared_ptr<UsageSignInStarting>>{{UsageProvider::claude, m_claude}},
            [this](QUrl url) -> QCoro::Task<bool> {
                m_opened.append(url);
                co_return true;
            });
        m_coordinator->onSignedIn = [this](const QString &id) { m_signedIn.append(id); };
    }
    void cleanup()
    {
        m_coordinator.reset();
        ToolPaths::reset();
        // Starts a case left at their gate end; the tasks that waited on them finish.
        m_claude->failAll();
        QTRY_COMPARE(m_claude->live, 0);
    }

    // A coordinator that goes cancels the sign-ins still running: their tools stop, and
    // nothing keeps following them.
    void goingAwayCancelsRunningSignIns()
    {
        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto handle = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        m_coordinator.reset();
        QCOMPARE(handle->cancelCalls, 1);
        QVERIFY(handle->progress.isFinished());
        // Its updates end too, so the task that read them is done.
        QTRY_VERIFY(handle->progress.updates().isClosed());
    }

    void successTellsTheMonitorOnce()
    {
        m_coordinator->start(m_account);
        QCOMPARE(phase(), "starting");
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto handle = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        handle->progress.send(UsageSignInUpdate::openInBrowser(QUrl("HTTPS://auth.example/x")));
        handle->progress.send(UsageSignInUpdate::acceptsCode());
        QTRY_VERIFY(m_coordinator->attempt(m_id).acceptsCode);
        QCOMPARE(m_opened, QList<QUrl>{QUrl("HTTPS://auth.example/x")});
        QCOMPARE(m_coordinator->attempt(m_id).authURL, QUrl("HTTPS://auth.example/x"));
        handle->progress.succeed();
        QTRY_COMPARE(phase(), "succeeded");
        QCOMPARE(m_signedIn, QStringList{m_id});
    }

    void unsafeLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("http") << "http://auth.example/";
        QTest::newRow("no host") << "https:///path";
        QTest::newRow("file") << "file:///etc/passwd";
    }
    // An unsafe link to open fails the attempt, cancels the tool and is never opened;
    // the tool's later end does not replace the message.
    void unsafeLinks()
    {
        QFETCH(QString, link);
        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto handle = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        handle->progress.send(UsageSignInUpdate::openInBrowser(QUrl(link)));
        QTRY_COMPARE(handle->cancelCalls, 1);
        QCOMPARE(m_coordinator->attempt(m_id).message, UsageSignInCoordinator::blockedLinkMessage);
        QVERIFY(m_opened.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(phase(), "failed");
    }

    // A fallback link is shown for the user to open, so it passes the same check.
    void fallbackLinkIsChecked()
    {
        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto handle = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        handle->progress.send(UsageSignInUpdate::fallbackURL(QUrl("javascript:alert(1)")));
        handle->progress.send(UsageSignInUpdate::acceptsCode());
        QTRY_VERIFY(m_coordinator->attempt(m_id).acceptsCode);
        QVERIFY(m_coordinator->attempt(m_id).fallbackURL.isEmpty());
        handle->progress.send(UsageSignInUpdate::fallbackURL(QUrl("https://claude.example/oauth")));
        QTRY_COMPARE(m_coordinator->attempt(m_id).fallbackURL, QUrl("https://claude.example/oauth"));
    }

    // Starting again cancels the old tool; its late success changes nothing.
    void restartSupersedes()
    {
        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto old = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        m_coordinator->start(m_account);
        QTRY_COMPARE(old->cancelCalls, 1);
        QCOMPARE(phase(), "starting");
        old->progress.succeed();
        QTRY_COMPARE(m_claude->gates.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(phase(), "starting");
        QVERIFY(m_signedIn.isEmpty());
    }

    // A handle that arrives for an attempt cancelled meanwhile is cancelled at once and never recorded.
    void cancelWhileLaunching()
    {
        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto cancelling = startTask(m_coordinator->cancel(m_id));
        QTRY_VERIFY(cancelling->finished);
        QVERIFY(!m_coordinator->hasAttempt(m_id));
        const auto late = m_claude->release();
        QTRY_COMPARE(late->cancelCalls, 1);
        QVERIFY(!m_coordinator->hasAttempt(m_id));
        const auto code = startTask(m_coordinator->submitCode("x", m_id));
        QTRY_VERIFY(code->finished);
        QVERIFY(late->codes.isEmpty());
    }

    // A cancellation, from the handle or from the starter, is never shown as a failure.
    void cancellationIsNoFailure()
    {
        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        m_claude->fail(std::make_exception_ptr(CancelledError()));
        QTRY_VERIFY(!m_coordinator->hasAttempt(m_id));

        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto handle = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        const auto cancelling = startTask(m_coordinator->cancel(m_id));
        QTRY_VERIFY(cancelling->finished);
        QCOMPARE(handle->cancelCalls, 1);
        QVERIFY(!m_coordinator->hasAttempt(m_id));
    }

    void failures()
    {
        m_coordinator->start({UsageProvider::codex, {}, "Codex", {}});
        QCOMPARE(m_coordinator->attempt("codex:default").message, "Sign-in isn't available for Codex.");

        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        m_claude->fail(std::make_exception_ptr(UsageError::cliMissing(UsageProvider::claude)));
        QTRY_COMPARE(phase(), "failed");
        QCOMPARE(m_coordinator->attempt(m_id).message, "Claude CLI isn't installed.");

        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto handle = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        handle->codeFails = true;
        const auto code = startTask(m_coordinator->submitCode("abc", m_id));
        QTRY_VERIFY(code->finished);
        QCOMPARE(m_coordinator->attempt(m_id).message, UsageSignInCoordinator::codeFailedMessage);
        handle->progress.finish(std::make_exception_ptr(UsageError::timedOut()));
        QTRY_COMPARE(m_coordinator->attempt(m_id).message, "The CLI didn't answer in time.");
    }

    // The browser did not open the link the tool asked for: the attempt says so and waits
    // on, for the link to be opened by hand. "Open link again" tries anew and records
    // what came of it, with the link the tool printed when there is no other.
    void aBrowserThatDoesNotOpenIsRecorded_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("update");
        QTest::newRow("no browser, the link to open") << 3 << "open";
        QTest::newRow("the browser failed, the link to open") << 4 << "open";
        QTest::newRow("called wrongly, the link printed") << 1 << "printed";
        QTest::newRow("no browser, the link printed") << 3 << "printed";
    }
    void aBrowserThatDoesNotOpenIsRecorded()
    {
        QFETCH(int, status);
        QFETCH(QString, update);
        useTheDesktopsHandler();
        const QUrl link("https://auth.example/login?state=s1");
        auto xdgOpen = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), status);
        xdgOpen->installAs(ToolPaths::Tool::XdgOpen);
        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto handle = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        if (update == "open") {
            handle->progress.send(UsageSignInUpdate::openInBrowser(link));
            QTRY_VERIFY(m_coordinator->attempt(m_id).browserFailed);
            QCOMPARE(xdgOpen->arguments(), QStringList{link.toString()});
        } else {
            // Printed links are the tool's to open; Varnelo opens one only when asked.
            handle->progress.send(UsageSignInUpdate::fallbackURL(link));
            QTRY_COMPARE(m_coordinator->attempt(m_id).fallbackURL, link);
            m_coordinator->openLinkAgain(m_id);
            QTRY_VERIFY(m_coordinator->attempt(m_id).browserFailed);
        }
        QCOMPARE(phase(), "waiting");
        QVERIFY(handle->progress.isFinished() == false);

        xdgOpen = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), 0);
        xdgOpen->installAs(ToolPaths::Tool::XdgOpen);
        m_coordinator->openLinkAgain(m_id);
        QTRY_VERIFY(!m_coordinator->attempt(m_id).browserFailed);
        QCOMPARE(xdgOpen->arguments(), QStringList{link.toString()});

        xdgOpen = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), status);
        xdgOpen->installAs(ToolPaths::Tool::XdgOpen);
        m_coordinator->openLinkAgain(m_id);
        QTRY_VERIFY(m_coordinator->attempt(m_id).browserFailed);
    }

    // A handler that ends after its attempt was replaced marks nothing: the new attempt
    // has not asked for a browser yet.
    void aLateFailureMarksNoOtherAttempt()
    {
        useTheDesktopsHandler();
        FakeLauncher xdgOpen(QStringLiteral("xdg-open"), 3, FakeLauncher::Hold::untilReleased);
        xdgOpen.installAs(ToolPaths::Tool::XdgOpen);
        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto first = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        first->progress.send(UsageSignInUpdate::openInBrowser(QUrl("https://auth.example/1")));
        QTRY_VERIFY(xdgOpen.wasCalled());

        m_coordinator->start(m_account);
        QTRY_COMPARE(m_claude->gates.size(), 1);
        const auto second = m_claude->release();
        QTRY_COMPARE(phase(), "waiting");
        xdgOpen.release();
        QTRY_COMPARE(m_openEnded, 1);
        QVERIFY(!m_coordinator->attempt(m_id).browserFailed);
        QCOMPARE(phase(), "waiting");
        // Ended here, so nothing of the attempt is still on its way when the test ends.
        second->progress.succeed();
        QTRY_COMPARE(phase(), "succeeded");
    }

private:
    // Opens with the desktop's URL handler, as the app does, and counts the openings that
    // ended: the coordinator has heard of one by the time the count shows it.
    static QCoro::Task<bool> openCounted(int *ended, QUrl url)
    {
        auto opening = DesktopLinks::open(std::move(url));
        const bool opened = co_await std::move(opening);
        ++*ended;
        co_return opened;
    }

    void useTheDesktopsHandler()
    {
        m_coordinator = std::make_unique<UsageSignInCoordinator>(
            QHash<UsageProvider, std::shared_ptr<UsageSignInStarting>>{{UsageProvider::claude, m_claude}},
            [this](QUrl url) { return openCounted(&m_openEnded, std::move(url)); });
    }

    QString phase() const { return m_coordinator->attempt(m_id).phaseName(); }

    const UsageAccount m_account{UsageProvider::claude, QStringLiteral("/h/.claude-w"), "w", std::nullopt};
    const QString m_id = QStringLiteral("claude:/h/.claude-w");
    std::shared_ptr<FakeSignInStarter> m_claude;
    std::unique_ptr<UsageSignInCoordinator> m_coordinator;
    QList<QUrl> m_opened;
    int m_openEnded = 0;
    QStringList m_signedIn;
};

VARNELO_TEST_MAIN(TestUsageSignInCoordinator)
#include "tst_usagesignincoordinator.moc"
