/*
 * Qt Test cases for UsageMonitor: refresh scheduling with at most two queries at once, back-off
 * after failures, merging of overlapping requests, dropping of stale or orphaned outcomes, the
 * static fetch rules for identity and usage, and the summaries (badge, peak, most room).
 * FakeUsageClient holds each query until the test answers it by id, and the cases read its waiting
 * list and counters. FakeClock moves only when a case advances it. init builds fresh fixtures,
 * makeMonitor wires them into a monitor, and cleanup tears them down in a fixed order. startTask
 * runs a coroutine and exposes finished, value and error for checking.
 */
#include "UsageFakes.h"
#include "core/ChangeNotifications.h"
#include "platform/Preferences.h"
#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/UsageAccountStore.h"
#include "usage/UsageMonitor.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

// An empty path gives an account with no home path, which is the default profile. The label
// defaults to "w".
UsageAccount claudeAt(const QString &path, const QString &label = QStringLiteral("w"))
{
    return {UsageProvider::claude, path.isEmpty() ? std::nullopt : std::optional<QString>(path), label, std::nullopt};
}

// Plan "max", with the session window at the given percent and the week at half of it: reading(10,
// t) holds session 10 and week 5, taken at t.
UsageSnapshot reading(double percent, const QDateTime &at)
{
    return {QStringLiteral("max"), {UsageWindow::session(percent), UsageWindow::week(percent / 2)}, at};
}

} // namespace

// The monitor's schedule, back-off, coalescing, staleness and summaries, over fake clients
// whose queries wait until the test answers them.
class TestUsageMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // m_clock is not reset here, so time moved on by one case carries into the next. Cases only
    // measure time relative to now().
    void init()
    {
        m_preferences = std::make_unique<Preferences>();
        m_changes = std::make_unique<ChangeNotifications>();
        m_claude = std::make_shared<FakeUsageClient>(UsageProvider::claude);
        m_codex = std::make_shared<FakeUsageClient>(UsageProvider::codex);
        m_discovered.clear();
        m_posts = 0;
    }
    // The monitor goes first so that the failures sent below are not recorded and trigger no
    // further queries. The wait on live ensures every fake query has ended before Preferences is
    // destroyed.
    void cleanup()
    {
        m_monitor.reset();
        // The queries a case left unanswered end; their tasks finish with them.
        m_claude->failAll();
        m_codex->failAll();
        QTRY_COMPARE(m_claude->live + m_codex->live, 0);
        m_preferences.reset();
    }

    // A monitor that goes mid-refresh ends the waits it started then and there: whoever
    // awaited the refresh is not left waiting on queries no one will read, even when no
    // event loop turns again.
    void goingAwayEndsTheRefreshWaits()
    {
        // Three accounts but only two query slots, so the third is never asked.
        makeMonitor();
        m_monitor->attach({claudeAt(QStringLiteral("/h/.claude-a")), claudeAt(QStringLiteral("/h/.claude-b")),
                           claudeAt(QStringLiteral("/h/.claude-c"))});
        const auto first = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        const auto second = startTask(m_monitor->run(UsageMonitor::RefreshMode::panel));
        QTRY_COMPARE(m_claude->waiting().size(), 2);
        QVERIFY(!first->finished);
        QVERIFY(!second->finished);

        // Checked with QVERIFY, not QTRY: both tasks must already be finished when the reset
        // returns, with no event loop turn in between. The forced refresh finishes without an
        // error.
        m_monitor.reset();
        QVERIFY(first->finished);
        QVERIFY(second->finished);
        QVERIFY(!first->error);
        // The queries themselves end by their own limits; what they bring is dropped.
        m_claude->failAll();
        QTRY_COMPARE(m_claude->live, 0);
        // Two calls: the third account was never queried.
        QCOMPARE(m_claude->usageCalls, 2);
    }

    // Five due accounts: two queries at once, the next in list order as each ends.
    void twoAtATimeInOrder()
    {
        // Each account gets its own folder, so none share a profile key.
        makeMonitor();
        QList<UsageAccount> accounts;
        for (int i = 0; i < 5; ++i)
            accounts.append(claudeAt(QStringLiteral("/h/.claude-%1").arg(i)));
        m_monitor->attach(accounts);
        const auto refresh = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        QTRY_COMPARE(m_claude->waiting(), (QStringList{accounts[0].id(), accounts[1].id()}));
        QVERIFY(m_monitor->isRefreshing());
        // The freed slot goes to account 2, the next in the list. Account 0 stays in its own slot.
        QVERIFY(m_claude->answer(accounts[1].id(), reading(10, now())));
        QTRY_COMPARE(m_claude->waiting(), (QStringList{accounts[0].id(), accounts[2].id()}));
        // The fast account's card is updated while the slow one still runs.
        QCOMPARE(m_monitor->state(accounts[1].id()).status, UsageAccountState::Status::ok);
        QCOMPARE(m_monitor->state(accounts[0].id()).status, UsageAccountState::Status::loading);
        // The rest can come in any order. On failure, QTRY_VERIFY2 prints the current waiting
        // list.
        for (int i : {0, 2, 3, 4}) {
            QTRY_VERIFY2(m_claude->waiting().contains(accounts[i].id()), qPrintable(m_claude->waiting().join(',')));
            m_claude->answer(accounts[i].id(), reading(10, now()));
        }
        QTRY_VERIFY(refresh->finished);
        // peak is the most queries the fake saw waiting at the same time.
        QCOMPARE(m_claude->peak, 2);
        QVERIFY(!m_monitor->isRefreshing());
        QVERIFY(m_monitor->inFlightProfiles().isEmpty());
    }

    // Two ids naming one folder: only the first is queried.
    void oneQueryPerProfileFolder()
    {
        makeMonitor();
        const UsageAccount first = claudeAt("/h/.claude-w");
        // "/h/x/../.claude-w/" normalises to the same profile key as the first account, so
        // accounts are grouped by key, not by id. The second is not even marked loading.
        const UsageAccount second = claudeAt("/h/x/../.claude-w/");
        m_monitor->attach({first, second});
        const auto refresh = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        QTRY_COMPARE(m_claude->waiting(), QStringList{first.id()});
        QVERIFY(!m_monitor->state(second.id()).isLoading);
        m_claude->answer(first.id(), reading(5, now()));
        QTRY_VERIFY(refresh->finished);
        QCOMPARE(m_claude->usageCalls, 1);
    }

    // 60 s doubling to 1800 s; any success starts again at 60 s. Settled statuses are
    // left alone by the poll and retried by the panel.
    void backoffAndSettledStatuses()
    {
        // Each round runs a scheduled poll that times out, records the delay to retryAfter, checks
        // that a poll before that time queries nothing, and then moves the clock to retryAfter.
        // The delays double 60, 120, 240, 480, 960; the next doubling would be 1920, which is
        // capped at 1800.
        makeMonitor();
        const UsageAccount account = claudeAt("/h/.claude-w");
        m_monitor->attach({account});
        QList<qint64> delays;
        for (int i = 0; i < 7; ++i) {
            const auto refresh = startTask(m_monitor->run(UsageMonitor::RefreshMode::scheduled));
            QTRY_COMPARE(m_claude->waiting().size(), 1);
            m_claude->answer(account.id(), UsageError::timedOut());
            QTRY_VERIFY(refresh->finished);
            const UsageAccountState state = m_monitor->state(account.id());
            QCOMPARE(state.message, "The CLI didn't answer in time.");
            delays.append(now().secsTo(*state.retryAfter));
            // Not due before the retry time.
            const auto early = startTask(m_monitor->run(UsageMonitor::RefreshMode::scheduled));
            QTRY_VERIFY(early->finished);
            QCOMPARE(m_claude->waiting().size(), 0);
            m_clock.advanceTo(*state.retryAfter);
        }
        QCOMPARE(delays, (QList<qint64>{60, 120, 240, 480, 960, 1800, 1800}));

        // signedOut is a settled status: failures go back to 0 and no retry time is set.
        const auto ok = startTask(m_monitor->run(UsageMonitor::RefreshMode::scheduled));
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        m_claude->answer(account.id(), UsageError::signedOut());
        QTRY_VERIFY(ok->finished);
        UsageAccountState state = m_monitor->state(account.id());
        QCOMPARE(state.status, UsageAccountState::Status::signedOut);
        QCOMPARE(state.failures, 0);
        QVERIFY(!state.retryAfter);
        // The last good reading stays through failures (none was taken here).
        m_clock.advance(3600s);
        const auto poll = startTask(m_monitor->run(UsageMonitor::RefreshMode::scheduled));
        QTRY_VERIFY(poll->finished);
        QCOMPARE(m_claude->waiting().size(), 0);
        // An hour later the scheduled poll still leaves the settled account alone, but opening the
        // panel queries it.
        const auto panel = startTask(m_monitor->panelOpened());
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        m_claude->answer(account.id(), reading(20, now()));
        QTRY_VERIFY(panel->finished);
        QCOMPARE(m_monitor->state(account.id()).status, UsageAccountState::Status::ok);
    }

    void defaultProfileGaps()
    {
        // Both accounts are queried at t = 0.
        makeMonitor();
        const UsageAccount fallback = claudeAt(QString(), "Claude");
        const UsageAccount own = claudeAt("/h/.claude-w");
        m_monitor->attach({fallback, own});
        answerAll(UsageMonitor::RefreshMode::force, 2);
        // At t = 30 the forced refresh skips the default profile. At t = 630 the poll still skips
        // it, because 630 s is under 900 s. At t = 900 the poll takes it, so reaching 900 s
        // exactly is enough.
        m_clock.advance(30s);
        // Forced: the default profile queried 30 s ago is skipped, the other is not.
        const auto forced = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        QTRY_COMPARE(m_claude->waiting(), QStringList{own.id()});
        m_claude->answer(own.id(), reading(1, now()));
        QTRY_VERIFY(forced->finished);
        // The poll takes the default profile only 900 s after its last query began.
        m_clock.advance(600s);
        const auto poll = startTask(m_monitor->run(UsageMonitor::RefreshMode::scheduled));
        QTRY_COMPARE(m_claude->waiting(), QStringList{own.id()});
        m_claude->answer(own.id(), reading(1, now()));
        QTRY_VERIFY(poll->finished);
        m_clock.advance(270s);
        // An account with its own folder has no such gap.
        const auto later = startTask(m_monitor->run(UsageMonitor::RefreshMode::scheduled));
        QTRY_COMPARE(m_claude->waiting(), (QStringList{fallback.id(), own.id()}));
        m_claude->answer(fallback.id(), reading(1, now()));
        m_claude->answer(own.id(), reading(1, now()));
        QTRY_VERIFY(later->finished);
    }

    // A panel refresh of all accounts holds back another for 60 s; a scheduled poll does not.
    void panelOpenings()
    {
        // The account is queried once by the scheduled poll.
        makeMonitor();
        const UsageAccount account = claudeAt("/h/.claude-w");
        m_monitor->attach({account});
        answerAll(UsageMonitor::RefreshMode::scheduled, 1);
        const auto panel = startTask(m_monitor->panelOpened());
        QTRY_VERIFY(panel->finished);
        QCOMPARE(m_claude->usageCalls, 1); // queried 0 s ago: not due, but the check counts
        // 61 s puts this opening just past the 60 s hold of the first opening, so it queries. The
        // third opening comes 30 s later, inside this one's hold, so usageCalls stays 2.
        m_clock.advance(61s);
        const auto opened = startTask(m_monitor->panelOpened());
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        m_claude->answer(account.id(), reading(1, now()));
        QTRY_VERIFY(opened->finished);
        m_clock.advance(30s);
        const auto again = startTask(m_monitor->panelOpened());
        QTRY_VERIFY(again->finished);
        QCOMPARE(m_claude->usageCalls, 2);
    }

    // A panel request during a forced refresh of all waits for it and starts nothing;
    // a forced request of one account during a poll waits and then runs its own.
    void coalescing()
    {
        // The panel request made during the forced refresh adds no call.
        makeMonitor();
        const UsageAccount account = claudeAt("/h/.claude-w");
        m_monitor->attach({account});
        const auto forced = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        const auto panel = startTask(m_monitor->run(UsageMonitor::RefreshMode::panel));
        m_claude->answer(account.id(), reading(1, now()));
        QTRY_VERIFY(forced->finished && panel->finished);
        QCOMPARE(m_claude->usageCalls, 1);

        // An hour later the poll queries. The forced request for the one account waits for that
        // poll's query to end, then runs its own query, for 3 calls in total.
        m_clock.advance(3600s);
        const auto poll = startTask(m_monitor->run(UsageMonitor::RefreshMode::scheduled));
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        const auto one = startTask(m_monitor->run(UsageMonitor::RefreshMode::force, QSet<QString>{account.id()}));
        m_claude->answer(account.id(), reading(1, now()));
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        m_claude->answer(account.id(), reading(2, now()));
        QTRY_VERIFY(poll->finished && one->finished);
        QCOMPARE(m_claude->usageCalls, 3);
    }

    // An outcome for an account disconnected meanwhile is dropped without a trace.
    void disconnectDuringQuery()
    {
        // disconnect removes the account from the stored list at once, before its query has ended.
        makeMonitor();
        const UsageAccount account = claudeAt("/h/.claude-w");
        m_monitor->attach({account});
        const auto refresh = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        m_monitor->disconnect(account.id());
        QVERIFY(UsageAccountStore::load(*m_preferences).isEmpty());
        const int posts = m_posts;
        // The late answer leaves no state, sends no usageDidChange notification (m_posts is
        // unchanged), and does not keep the monitor refreshing.
        m_claude->answer(account.id(), reading(1, now()));
        QTRY_VERIFY(refresh->finished);
        QVERIFY(!m_monitor->states().contains(account.id()));
        QCOMPARE(m_posts, posts);
        QVERIFY(!m_monitor->isRefreshing());
    }

    // Attaching an account again while its query runs makes that outcome stale: the
    // account does not stay marked loading, and it is queried again once its folder is free.
    void staleOutcomeClearsLoadingAndRetries()
    {
        makeMonitor();
        // A default-profile account, re-attached while its first query is running.
        const UsageAccount account = claudeAt(QString(), "Claude");
        m_monitor->attach({account});
        const auto refresh = startTask(m_monitor->run(UsageMonitor::RefreshMode::force));
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        m_monitor->attach({account});
        // This first answer is stale. A second query follows once the folder is free, and only its
        // value, 7, is recorded as the session window, which comes first in reading().
        m_claude->answer(account.id(), reading(1, now()));
        QTRY_VERIFY(refresh->finished);
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        QCOMPARE(m_claude->usageCalls, 2);
        m_claude->answer(account.id(), reading(7, now()));
        QTRY_VERIFY(!m_monitor->state(account.id()).isLoading);
        QCOMPARE(m_monitor->state(account.id()).status, UsageAccountState::Status::ok);
        QCOMPARE(m_monitor->state(account.id()).snapshot->windows.first().percent, 7.0);
    }

    // After a new sign-in, the new login's address replaces the stored one even when it has none.
    void signInAgainReplacesTheEmail()
    {
        // The fake's identity for this account carries an address, so the first forced refresh
        // stores it.
        makeMonitor();
        const UsageAccount account = claudeAt("/h/.claude-w");
        m_claude->identities.insert(account.id(),
                                    std::optional<UsageIdentity>(UsageIdentity{"old@example.com", {}, {}}));
        m_monitor->attach({account});
        answerAll(UsageMonitor::RefreshMode::force, 1);
        QCOMPARE(m_monitor->accounts().first().email, QStringLiteral("old@example.com"));

        // The new identity has no address at all.
        m_claude->identities.insert(account.id(), std::optional<UsageIdentity>(UsageIdentity{}));
        m_monitor->accountDidSignIn(account.id());
        // accountDidSignIn clears the identity in the state at once and starts a query on its own.
        QVERIFY(!m_monitor->state(account.id()).identity);
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        m_claude->answer(account.id(), reading(1, now()));
        QTRY_VERIFY(!m_monitor->state(account.id()).isLoading);
        // The empty address replaces the old one in both the monitor and the store.
        QCOMPARE(m_monitor->accounts().first().email, std::nullopt);
        QCOMPARE(UsageAccountStore::load(*m_preferences).first().email, std::nullopt);
    }

    // An outcome is written as the identity kind, then "/", then the error message or "ok".
    // Identity case 3 gives a Claude account Codex's cliMissing; that counts as a general failure,
    // and the usage query goes on. A missing Claude CLI ends the fetch before usage is asked.
    void fetchOutcomes_data()
    {
        QTest::addColumn<bool>("needsIdentity");
        QTest::addColumn<int>("identity"); // 0 found, 1 none, 2 own cliMissing, 3 other failure
        QTest::addColumn<int>("usage");    // 0 reading, 1 timedOut, 2 unavailable, 3 signedOut, -1 not asked
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("identityCalls");
        QTest::newRow("identity then reading") << true << 0 << 0 << "found/ok" << 1;
        QTest::newRow("own tool missing") << true << 2 << -1 << "unchanged/Claude CLI isn't installed." << 1;
        QTest::newRow("no login") << true << 1 << -1 << "signedOut/Signed out." << 1;
        QTest::newRow("identity fails, usage goes on") << true << 3 << 0 << "unchanged/ok" << 1;
        QTest::newRow("fresh identity, no check") << true << 0 << 1 << "found/The CLI didn't answer in time." << 1;
        // When the identity was not needed up front, a timeout or "no plan limits" triggers one
        // identity check, and that check decides between signedOut and the usage error. A
        // signedOut usage answer triggers no check.
        QTest::newRow("known identity, check finds none") << false << 1 << 1 << "signedOut/Signed out." << 1;
        QTest::newRow("known identity, check finds one")
            << false << 0 << 1 << "unchanged/The CLI didn't answer in time." << 1;
        QTest::newRow("settled needs no check") << false << 1 << 3 << "unchanged/Signed out." << 0;
        // A signed-out session also answers "no plan limits": who is signed in decides.
        QTest::newRow("no limits, check finds none") << false << 1 << 2 << "signedOut/Signed out." << 1;
        QTest::newRow("no limits, check finds one")
            << false << 0 << 2 << "unchanged/No plan limits for this login." << 1;
        QTest::newRow("no limits, check fails") << false << 3 << 2 << "unchanged/No plan limits for this login." << 1;
    }
    void fetchOutcomes()
    {
        QFETCH(bool, needsIdentity);
        QFETCH(int, identity);
        QFETCH(int, usage);
        QFETCH(QString, outcome);
        QFETCH(int, identityCalls);
        const UsageAccount account = claudeAt("/h/.claude-w");
        switch (identity) {
        case 0:
            m_claude->identities.insert(account.id(), std::optional<UsageIdentity>(UsageIdentity{"a@x", {}, {}}));
            break;
        case 1:
            m_claude->identities.insert(account.id(), std::optional<UsageIdentity>());
            break;
        case 2:
            m_claude->identities.insert(account.id(), UsageError::cliMissing(UsageProvider::claude));
            break;
        default:
            m_claude->identities.insert(account.id(), UsageError::cliMissing(UsageProvider::codex));
        }
        // fetch is static: it uses only the client and request given here, with no monitor.
        const auto fetched = startTask(UsageMonitor::fetch({account, m_claude, needsIdentity, 0, now()}));
        // With -1 the fetch ends before any usage query, so there is nothing to answer.
        if (usage >= 0) {
            QTRY_COMPARE(m_claude->waiting().size(), 1);
            m_claude->answer(account.id(), usage == 0   ? FakeUsageClient::Answer(reading(1, now()))
                                           : usage == 1 ? FakeUsageClient::Answer(UsageError::timedOut())
                                           : usage == 2 ? FakeUsageClient::Answer(UsageError::unavailable())
                                                        : FakeUsageClient::Answer(UsageError::signedOut()));
        }
        QTRY_VERIFY(fetched->finished);
        const FetchOutcome &got = *fetched->value;
        const QString kind = got.identityKind == FetchOutcome::Identity::found       ? "found"
                             : got.identityKind == FetchOutcome::Identity::signedOut ? "signedOut"
                                                                                     : "unchanged";
        const auto *error = std::get_if<UsageError>(&got.result);
        QCOMPARE(kind + "/" + (error ? error->message() : QStringLiteral("ok")), outcome);
        QCOMPARE(m_claude->usageCalls, usage >= 0 ? 1 : 0);
        QCOMPARE(m_claude->identityCalls, identityCalls);
    }

    // The threshold passed in badge() is 80. Rows compare raw values against it: 79.99 gives no
    // badge even though it would round to 80. 94.6 is shown as 95 but is not critical, so
    // "critical" is also judged on the raw value.
    void badge_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<QString>("badge");
        const int ok = int(UsageAccountState::Status::ok);
        QTest::newRow("exactly the threshold") << 80.0 << 0.0 << ok << "80 A";
        QTest::newRow("just under") << 79.99 << 0.0 << ok << "none";
        QTest::newRow("rounds, not critical") << 94.6 << 0.0 << ok << "95 A";
        QTest::newRow("critical") << 95.0 << 0.0 << ok << "95 A critical";
        QTest::newRow("equal peaks: first wins") << 90.0 << 90.0 << ok << "90 A";
        // A failed account still counts through its last snapshot; a signed-out account never
        // does.
        QTest::newRow("failed still counts") << 10.0 << 88.0 << int(UsageAccountState::Status::failed) << "88 B";
        QTest::newRow("signed out never") << 10.0 << 99.0 << int(UsageAccountState::Status::signedOut) << "none";
    }
    void badge()
    {
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(int, secondStatus);
        QFETCH(QString, badge);
        const UsageAccount a = claudeAt("/h/a", "A");
        const UsageAccount b = claudeAt("/h/b", "B");
        QHash<QString, UsageAccountState> states;
        states.insert(a.id(), stateWith(first, UsageAccountState::Status::ok));
        states.insert(b.id(), stateWith(second, UsageAccountState::Status(secondStatus)));
        const std::optional<UsageBadge> got = UsageMonitor::menuBarBadge({a, b}, states, 80.0, now());
        // Formatted as the rounded percent, then the label, then " critical" when it applies.
        QCOMPARE(got ? QString::number(got->percent) + " " + got->label + (got->isCritical ? " critical" : "")
                     : QStringLiteral("none"),
                 badge);
    }

    void peakAndMostRoom()
    {
        UsageAccountState state;
        state.status = UsageAccountState::Status::ok;
        // The session window is built with now() as its second argument and does not count toward
        // the peak, so the peak is the week window's 40.
        state.snapshot = UsageSnapshot{{}, {UsageWindow::session(100, now()), UsageWindow::week(40)}, now()};
        QCOMPARE(UsageMonitor::peak(state.snapshot, now()), 40.0);
        QCOMPARE(UsageMonitor::peak(std::nullopt, now()), std::nullopt);

        const UsageAccount low = claudeAt("/h/low");
        const UsageAccount failed = claudeAt("/h/failed");
        const UsageAccount codex{UsageProvider::codex, {}, "Codex", {}};
        QHash<QString, UsageAccountState> states{{low.id(), stateWith(50, UsageAccountState::Status::ok)},
                                                 {failed.id(), stateWith(5, UsageAccountState::Status::failed)},
                                                 {codex.id(), stateWith(99, UsageAccountState::Status::ok)}};
        // For each provider, the account with the lowest peak among the ok ones is picked. The
        // failed account at 5 is passed over in favour of low at 50. Codex has a single account,
        // so it is picked even at 99.
        const QHash<UsageProvider, QString> room = UsageMonitor::mostRoom({failed, low, codex}, states, now());
        QCOMPARE(room.value(UsageProvider::claude), low.id());
        QCOMPARE(room.value(UsageProvider::codex), codex.id());
    }

    // Missing or not a Boolean means on; every write is stored and announced.
    void badgeSetting()
    {
        // A stored string "no" is not a Boolean, so the badge starts out on.
        m_preferences->setString(UsageMonitor::badgeEnabledKey, "no");
        makeMonitor();
        QVERIFY(m_monitor->menuBarBadgeEnabled());
        QSignalSpy changed(m_monitor.get(), &UsageMonitor::menuBarBadgeEnabledChanged);
        // Setting the value it already has emits no changed signal, but it is still written and
        // announced.
        m_monitor->setMenuBarBadgeEnabled(true);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_posts, 1);
        QCOMPARE(m_preferences->boolValue(UsageMonitor::badgeEnabledKey), true);
        m_monitor->setMenuBarBadgeEnabled(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_posts, 2);
        // No account is attached in this case, so the badge, last update and most-room summaries
        // are all empty.
        QVERIFY(!m_monitor->menuBarBadge());
        QVERIFY(!m_monitor->lastUpdated());
        QVERIFY(m_monitor->mostRoomNow().isEmpty());
    }

    // Connect all: only new logins are attached, each with a fresh state, then queried.
    void connectAll()
    {
        const UsageAccount known = claudeAt("/h/.claude-w");
        const UsageAccount fresh{UsageProvider::codex, QStringLiteral("/h/.codex-a"), "a", std::nullopt};
        // Set before makeMonitor, because discover returns m_discovered whenever it is called.
        m_discovered = {known, fresh};
        makeMonitor();
        m_monitor->attach({known});
        const auto connecting = startTask(m_monitor->connectAll());
        // known is already attached, so only fresh is queried, through the Codex client, and the
        // known account keeps its place.
        QTRY_COMPARE(m_codex->waiting(), QStringList{fresh.id()});
        QCOMPARE(m_claude->waiting().size(), 0);
        QCOMPARE(m_monitor->accounts(), (QList<UsageAccount>{known, fresh}));
        m_codex->answer(fresh.id(), reading(1, now()));
        QTRY_VERIFY(connecting->finished);
        // The list model shows both rows, and the new account's status reads "ok".
        QCOMPARE(m_monitor->accountModel()->rowCount(), 2);
        QCOMPARE(
            m_monitor->accountModel()->data(m_monitor->accountModel()->index(1), UsageAccountListModel::StatusRole),
            "ok");
    }

    // The views' Refresh reads every account at once, whatever its schedule.
    void refreshNow()
    {
        makeMonitor();
        const UsageAccount account = claudeAt("/h/.claude-w");
        m_monitor->attach({account});
        answerAll(UsageMonitor::RefreshMode::force, 1);
        // refreshNow returns no task. It still queries an account answered a moment ago, which the
        // QTRY waits for.
        m_monitor->refreshNow();
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        m_claude->answer(account.id(), reading(3, now()));
        QTRY_VERIFY(!m_monitor->isRefreshing());
    }

    // The poll queries at once, then 300 s after each poll ends, also when time passes
    // between the poll's end and the loop's next turn (a busy machine): the interval
    // counts from the end, so the next poll does not slip by that time.
    void pollLoop_data()
    {
        QTest::addColumn<int>("lateSeconds");
        QTest::newRow("loop goes on at once") << 0;
        QTest::newRow("loop goes on 120 s late") << 120;
    }
    void pollLoop()
    {
        QFETCH(int, lateSeconds);
        // autoStart lets start() begin the poll loop. Calling start twice still gives a single
        // query.
        makeMonitor(true);
        const UsageAccount account = claudeAt("/h/.claude-w");
        m_monitor->attach({account});
        m_monitor->start();
        m_monitor->start();
        QTRY_COMPARE(m_claude->waiting().size(), 1);
        // The clock moves on the turn after the poll's outcome is recorded, before the
        // loop itself goes on.
        bool moved = false;
        connect(m_monitor.get(), &UsageMonitor::isRefreshingChanged, this, [&] {
            // std::exchange sets moved and returns its old value, so the clock advance is queued
            // only once, on the first change to not refreshing. Because the connection is queued,
            // the advance runs on a later turn, after the outcome is recorded.
            if (m_monitor->isRefreshing() || std::exchange(moved, true))
                return;
            QMetaObject::invokeMethod(
                this, [&] { m_clock.advance(std::chrono::seconds(lateSeconds)); }, Qt::QueuedConnection);
        });
        // 100 s pass during the query, so the end time is not the start time.
        m_clock.advance(100s);
        const QDateTime ended = now();
        m_claude->answer(account.id(), reading(1, now()));
        QTRY_VERIFY(!m_monitor->isRefreshing());
        QTRY_COMPARE(now(), ended.addSecs(lateSeconds));
        // With lateSeconds 120, the clock moves to end + 120, then by 179 to end + 299: still no
        // poll. One more second reaches end + 300 and the poll runs.
        m_clock.advance(std::chrono::seconds(299 - lateSeconds));
        QCoreApplication::processEvents();
        QCOMPARE(m_claude->usageCalls, 1);
        m_clock.advance(1s);
        QTRY_COMPARE(m_claude->usageCalls, 2);
    }

private:
    // openURL always reports success. Each usageDidChange is counted in m_posts, after checking
    // that the monitor sent it.
    void makeMonitor(bool autoStart = false)
    {
        UsageMonitor::Dependencies dependencies;
        dependencies.clients = {{UsageProvider::claude, m_claude}, {UsageProvider::codex, m_codex}};
        dependencies.discover = [this] { return m_discovered; };
        dependencies.openURL = [](QUrl) -> QCoro::Task<bool> { co_return true; };
        dependencies.autoStartAllowed = autoStart;
        m_monitor = std::make_unique<UsageMonitor>(std::move(dependencies), m_clock, *m_preferences, *m_changes);
        connect(m_changes.get(), &ChangeNotifications::usageDidChange, this, [this](QObject *object) {
            QCOMPARE(object, m_monitor.get());
            ++m_posts;
        });
    }

    // Answers the first waiting query until count answers are given. count must match the number
    // of queries the run makes, or the final wait fails.
    void answerAll(UsageMonitor::RefreshMode mode, int count)
    {
        const auto refresh = startTask(m_monitor->run(mode));
        for (int i = 0; i < count; ++i) {
            QTRY_VERIFY(!m_claude->waiting().isEmpty());
            m_claude->answer(m_claude->waiting().first(), reading(1, now()));
        }
        QTRY_VERIFY(refresh->finished);
    }

    // A snapshot with only a session window at the given percent, taken now.
    UsageAccountState stateWith(double percent, UsageAccountState::Status status)
    {
        UsageAccountState state;
        state.status = status;
        state.snapshot = UsageSnapshot{{}, {UsageWindow::session(percent)}, now()};
        return state;
    }

    QDateTime now() const { return m_clock.now(); }

    // Shared by every case, and never reset between them.
    FakeClock m_clock;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<ChangeNotifications> m_changes;
    std::shared_ptr<FakeUsageClient> m_claude;
    std::shared_ptr<FakeUsageClient> m_codex;
    std::unique_ptr<UsageMonitor> m_monitor;
    QList<UsageAccount> m_discovered;
    int m_posts = 0;
};

VARNELO_TEST_MAIN(TestUsageMonitor)
#include "tst_usagemonitor.moc"
