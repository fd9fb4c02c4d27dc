/*
 * Runs the usage engine end to end against fake `claude` and `codex` scripts. Each test builds a
 * temporary home, installs the fakes under .local/bin and creates profile folders. It then builds
 * a UsageMonitor through makeDefault with a FakeClock, Preferences and ChangeNotifications, and
 * runs connectAll or a forced run as a task until it finishes. It then checks each account's
 * state, what was written to the preferences, and that no child of the test process is left
 * running. The shared `lifetime` prefix logs each fake's start and end, which lets one test
 * measure how many tools ran at once.
 */
#include "FakeCLIs.h"
#include "core/ChangeNotifications.h"
#include "platform/Preferences.h"
#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/UsageAccountStore.h"
#include "usage/UsageMonitor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Both fakes note when they start and end (monotonic seconds) and leave when their input closes.
const QString lifetime = QStringLiteral(R"(
with open('%1', 'a') as f:
    f.write('start %f\n' % time.monotonic())
import atexit
def noteEnd():
    with open('%1', 'a') as f:
        f.write('end %f\n' % time.monotonic())
atexit.register(noteEnd)
profile = os.environ.get('%2', 'default')
)");

// The fake claude answers `auth status --json` with an identity built from the last part of its
// profile path, then exits. Any other call reads two messages and answers the first request. After
// that the profile name decides the rest: a name ending in 'broken' writes to standard error and
// exits 1, one ending in 'planless' reports no rate limits, and any other gets the full limits.
// The fake then keeps reading until its input closes.
const QString claudeBody = QStringLiteral(R"(
if sys.argv[1:] == ['auth', 'status', '--json']:
    send({'loggedIn': True, 'email': profile.split('/')[-1] + '@example.com', 'subscriptionType': 'max'})
    sys.exit(0)
recv(); recv()
send({'type': 'control_response', 'response': {'request_id': 'i1', 'subtype': 'success'}})
if profile.endswith('broken'):
    sys.stderr.write('boom: the tool fell over\n')
    sys.exit(1)
time.sleep(0.1)
if profile.endswith('planless'):
    send({'type': 'control_response', 'response': {'request_id': 'u1', 'subtype': 'success',
          'response': {'rate_limits_available': False}}})
else:
    send({'type': 'control_response', 'response': {'request_id': 'u1', 'subtype': 'success', 'response': {
          'subscription_type': 'max', 'rate_limits': {
              'five_hour': {'utilization': 81.5, 'resets_at': '2026-03-02T13:00:00Z'},
              'seven_day': {'utilization': 30, 'resets_at': '2026-03-05T09:00:00.500Z'},
              'model_scoped': [{'display_name': 'Opus', 'utilization': 12}]}}}})
while True:
    recv()
)");

// The fake codex answers the first message with id 1 and reads one more. It then serves requests
// in a loop and skips messages that carry no id. For account/read, a profile ending in 'out' gets
// an empty result, which the test expects to read as signedOut. Every other method gets two
// rate-limit windows after a short sleep.
const QString codexBody = QStringLiteral(R"(
recv(); send({'id': 1, 'result': {}}); recv()
while True:
    req = recv()
    if 'id' not in req:
        continue
    if req['method'] == 'account/read':
        if profile.endswith('out'):
            send({'id': req['id'], 'result': {}})
        else:
            send({'id': req['id'], 'result': {'account': {'type': 'chatgpt', 'email': 'a@example.com', 'planType': 'plus'}}})
    else:
        time.sleep(0.1)
        send({'id': req['id'], 'result': {'rateLimits': {
            'primary': {'usedPercent': 10, 'windowDurationMins': 300, 'resetsAt': 1772456400},
            'secondary': {'usedPercent': 50, 'windowDurationMins': 10080}}}})
)");

// Counts the processes whose parent is this test process and which are not zombies, by reading
// /proc/<pid>/stat.
int liveChildren()
{
    const QByteArray self = QByteArray::number(::getpid());
    int count = 0;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        // A process can exit between the directory listing and this open, and entries without a
        // stat file fail here too; both are skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name in parentheses may itself contain ')', so the split starts after the
        // last one plus ") ". For example, "123 (sh) S 456 ..." gives fields "S", "456", and so
        // on: the state, then the parent id.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // Zombies have already exited and only wait to be reaped, so they do not count as live.
        if (fields.size() > 1 && fields.at(1) == self && fields.at(0) != "Z")
            ++count;
    }
    return count;
}

} // namespace

// The whole engine: fake `claude` and `codex` where the locator looks, profiles found in
// the home folder, a forced pass over all of them through the real clients and children.
class TestUsageEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectAllReadsEveryProfile()
    {
        QTemporaryDir home;
        QDir dir(home.path());
        // The plain .claude folder is the default Claude profile, and each suffixed folder is
        // another profile whose suffix picks a branch in the fake bodies.
        for (const QString &folder :
             {QStringLiteral(".local/bin"), QStringLiteral(".claude"), QStringLiteral(".claude-planless"),
              QStringLiteral(".claude-broken"), QStringLiteral(".codex-a"), QStringLiteral(".codex-out")})
            QVERIFY(dir.mkpath(folder));
        // Each non-default profile folder gets one empty file inside it.
        for (const QString &marker :
             {QStringLiteral(".claude-planless/settings.json"), QStringLiteral(".claude-broken/projects"),
              QStringLiteral(".codex-a/auth.json"), QStringLiteral(".codex-out/config.toml")}) {
            QFile file(home.filePath(marker));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Both fakes append to this one log. The lifetime's %1 is the log path, and %2 is the
        // variable each tool reads its profile folder from.
        const QString children = home.filePath("children.log");
        install(home.filePath(".local/bin/claude"),
                fakeCLIScript(lifetime.arg(children, "CLAUDE_CONFIG_DIR") + claudeBody));
        install(home.filePath(".local/bin/codex"), fakeCLIScript(lifetime.arg(children, "CODEX_HOME") + codexBody));

        FakeClock clock;
        Preferences preferences;
        ChangeNotifications changes;
        const auto monitor = UsageMonitor::makeDefault(clock, preferences, changes, home.path());
        const auto connecting = startTask(monitor->connectAll());
        QTRY_VERIFY(connecting->finished);

        QStringList seen;
        // Builds "label:status[:message]" in the monitor's account order, so the comparison checks
        // both the order and each outcome.
        for (const UsageAccount &account : monitor->accounts()) {
            const UsageAccountState state = monitor->state(account.id());
            seen.append(account.label + ":" + UsageAccountState::statusName(state.status) +
                        (state.message.isEmpty() ? QString() : ":" + state.message));
        }
        QCOMPARE(seen, (QStringList{"Claude:ok", "broken:failed:Unexpected CLI reply: boom: the tool fell over",
                                    "planless:unavailable", "a:ok", "out:signedOut"}));

        // The fake's fractional ".500Z" reset time must come back as 500 ms, and the model-scoped
        // entry becomes a third window.
        const UsageAccountState claude = monitor->state("claude:default");
        QCOMPARE(claude.snapshot->windows,
                 (QList<UsageWindow>{UsageWindow::session(81.5, QDateTime(QDate(2026, 3, 2), QTime(13, 0), Qt::UTC)),
                                     UsageWindow::week(30, QDateTime(QDate(2026, 3, 5), QTime(9, 0, 0, 500), Qt::UTC)),
                                     UsageWindow::model("Opus", 12)}));
        QCOMPARE(claude.identity->email, QStringLiteral("default@example.com"));
        QCOMPARE(monitor->accounts().first().email, QStringLiteral("default@example.com"));
        const UsageAccountState broken = monitor->state(monitor->accounts().at(1).id());
        // The clock never moved, so a failed account must be due for retry exactly 60 s from now.
        QCOMPARE(broken.retryAfter, clock.now().addSecs(60));
        const UsageAccountState codex = monitor->state(monitor->accounts().at(3).id());
        QCOMPARE(codex.snapshot->windows.size(), 2);
        QCOMPARE(codex.snapshot->windows.at(0).resetsAt, QDateTime::fromSecsSinceEpoch(1772456400, Qt::UTC));
        // The Claude session's 81.5 % shows as 82 on the badge, and it is the highest utilisation
        // of all the accounts.
        QCOMPARE(monitor->menuBarBadge(), (UsageBadge{82, QStringLiteral("Claude"), false}));

        // Never more than two tools at once, and none left afterwards.
        QTRY_COMPARE(liveChildren(), 0);
        QFile log(children);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QList<std::pair<double, int>> events;
        // Each line is "start <seconds>" or "end <seconds>" and becomes +1 or -1 at that time. The
        // trailing empty line has only one part and is dropped.
        for (const QByteArray &line : log.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                events.append({parts.at(1).toDouble(), parts.at(0) == "start" ? 1 : -1});
        }
        // Sorting orders the events by time, with -1 before +1 at equal times. The running sum is
        // then the number of live fakes, so an end and a start at the same instant do not count as
        // overlap.
        std::sort(events.begin(), events.end());
        int live = 0;
        int peak = 0;
        for (const auto &event : events) {
            live += event.second;
            peak = std::max(peak, live);
        }
        // At least nine launches must have each logged a start and an end. A final sum of zero
        // means every start was matched by an end written at exit.
        QVERIFY(events.size() >= 2 * 9);
        QCOMPARE(live, 0);
        QVERIFY2(peak <= 2, qPrintable(QString::number(peak)));
    }

    // A login read once and signed out since: the tool still answers the usage query,
    // with no plan limits, and a forced refresh shows the account signed out.
    void aLoginSignedOutSinceReadsSignedOut()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(".local/bin"));
        QVERIFY(QDir(home.path()).mkpath(".claude"));
        // The fake checks for a 'signed-out' file beside itself on every launch, so creating that
        // file later changes its answers without reinstalling it.
        install(home.filePath(".local/bin/claude"), fakeCLIScript(QStringLiteral(R"(
signedOut = os.path.exists(os.path.join(os.path.dirname(sys.argv[0]), 'signed-out'))
if sys.argv[1:] == ['auth', 'status', '--json']:
    send({'loggedIn': False} if signedOut else {'loggedIn': True, 'email': 'ann@example.com'})
    sys.exit(0)
recv(); recv()
send({'type': 'control_response', 'response': {'request_id': 'i1', 'subtype': 'success'}})
limits = {'rate_limits_available': False} if signedOut else {'subscription_type': 'pro', 'rate_limits': {
    'five_hour': {'utilization': 20, 'resets_at': '2026-03-02T13:00:00Z'}}}
send({'type': 'control_response', 'response': {'request_id': 'u1', 'subtype': 'success', 'response': limits}})
hang()
)")));

        FakeClock clock;
        Preferences preferences;
        ChangeNotifications changes;
        const auto monitor = UsageMonitor::makeDefault(clock, preferences, changes, home.path());
        const auto connecting = startTask(monitor->connectAll());
        QTRY_VERIFY(connecting->finished);
        QCOMPARE(monitor->state("claude:default").status, UsageAccountState::Status::ok);
        QCOMPARE(monitor->state("claude:default").identity->email, QStringLiteral("ann@example.com"));

        // Creating this file is all that signs the account out for the next runs of the fake.
        QFile signedOut(home.filePath(".local/bin/signed-out"));
        QVERIFY(signedOut.open(QIODevice::WriteOnly));
        signedOut.close();
        // A default profile is read at most once a minute, even when forced.
        clock.advance(std::chrono::seconds(61));
        // Only a forced run is made here, after the 61 s advance, so the default profile is read
        // again.
        const auto refreshing = startTask(monitor->run(UsageMonitor::RefreshMode::force));
        QTRY_VERIFY(refreshing->finished);
        const UsageAccountState state = monitor->state("claude:default");
        QCOMPARE(UsageAccountState::statusName(state.status), QStringLiteral("signedOut"));
        // A signed-out account keeps no identity from the earlier read.
        QVERIFY(!state.identity);
        QTRY_COMPARE(liveChildren(), 0);
    }

    // A sign-in status check whose answer passes the output limit: the tool is there, so
    // the account is read as usual rather than shown as a missing tool.
    void anOverlongStatusIsNoMissingTool()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(".local/bin"));
        QVERIFY(QDir(home.path()).mkpath(".claude"));
        // The status answer carries a 17 MiB e-mail (17 << 20 bytes), so it passes the output
        // limit. The usage session still succeeds.
        install(home.filePath(".local/bin/claude"), fakeCLIScript(QStringLiteral(R"(
if sys.argv[1:] == ['auth', 'status', '--json']:
    raw('{"loggedIn": true, "email": "' + 'a' * (17 << 20) + '"}')
    sys.exit(0)
recv(); recv()
send({'type': 'control_response', 'response': {'request_id': 'i1', 'subtype': 'success'}})
send({'type': 'control_response', 'response': {'request_id': 'u1', 'subtype': 'success', 'response': {
      'subscription_type': 'pro', 'rate_limits': {'five_hour': {'utilization': 20}}}}})
hang()
)")));

        FakeClock clock;
        Preferences preferences;
        ChangeNotifications changes;
        const auto monitor = UsageMonitor::makeDefault(clock, preferences, changes, home.path());
        const auto connecting = startTask(monitor->connectAll());
        QTRY_VERIFY(connecting->finished);
        const UsageAccountState state = monitor->state("claude:default");
        QCOMPARE(UsageAccountState::statusName(state.status), QStringLiteral("ok"));
        // The window has no reset time because the fake sent only a utilisation.
        QCOMPARE(state.snapshot->windows, QList<UsageWindow>{UsageWindow::session(20)});
        // The overlong status leaves the account with no identity, but it is not treated as a
        // missing tool.
        QVERIFY(!state.identity);
        QTRY_COMPARE(liveChildren(), 0);
    }

    // A reply that names who is signed in with a field longer than it can be (an e-mail
    // address past 320 bytes, a plan or organisation name past a short line) is an
    // unexpected one: nothing of it is shown or kept, and the usage is read all the same.
    // A usage reply whose plan is past its bound fails on its own.
    void aFieldPastItsBoundIsNeitherShownNorKept_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("stored");
        const QString ok = QStringLiteral("ok");
        const QString planTooLong =
            QStringLiteral("failed:Unexpected CLI reply: the plan name is longer than 256 bytes");
        // Each row gives the provider, a Python dict merged into the identity reply, the usage
        // plan expression, the expected "status[:message]", and the e-mail expected to be stored.
        QTest::newRow("claude, e-mail of 15 MiB") << "claude"
                                                  << "{'email': 'x' * (15 << 20), 'subscriptionType': 'max'}"
                                                  << "'max'" << ok << "";
        // 309 x's plus the 12 bytes of "@example.com" make 321 bytes, one past the 320-byte bound.
        QTest::newRow("claude, e-mail a byte past its bound") << "claude"
                                                              << "{'email': 'x' * 309 + '@example.com'}"
                                                              << "'max'" << ok << "";
        // 257 bytes is one past the 256-byte plan bound named in planTooLong.
        QTest::newRow("claude, plan past a short line") << "claude"
                                                        << "{'email': 'ann@example.com', 'subscriptionType': 'x' * 257}"
                                                        << "'max'" << ok << "";
        QTest::newRow("claude, organization past a short line") << "claude"
                                                                << "{'email': 'ann@example.com', 'orgName': 'x' * 257}"
                                                                << "'max'" << ok << "";
        // Here the identity is valid but the usage plan is too long, so the account fails and the
        // e-mail is still stored.
        QTest::newRow("claude, usage plan past a short line") << "claude"
                                                              << "{'email': 'ann@example.com'}"
                                                              << "'x' * 257" << planTooLong << "ann@example.com";
        // 1 MiB minus 200 bytes leaves the reply line a little under 1 MiB.
        QTest::newRow("codex, e-mail of 1 MiB less a line's room")
            << "codex"
            << "{'email': 'x' * ((1 << 20) - 200), 'planType': 'plus'}"
            << "'plus'" << ok << "";
        QTest::newRow("codex, e-mail a byte past its bound") << "codex"
                                                             << "{'email': 'x' * 309 + '@example.com'}"
                                                             << "'plus'" << ok << "";
        QTest::newRow("codex, plan past a short line") << "codex"
                                                       << "{'email': 'ann@example.com', 'planType': 'x' * 257}"
                                                       << "'plus'" << ok << "";
        QTest::newRow("codex, usage plan past a short line") << "codex"
                                                             << "{'email': 'ann@example.com'}"
                                                             << "'x' * 257" << planTooLong << "ann@example.com";
    }
    void aFieldPastItsBoundIsNeitherShownNorKept()
    {
        QFETCH(QString, provider);
        QFETCH(QString, identity);
        QFETCH(QString, plan);
        QFETCH(QString, outcome);
        QFETCH(QString, stored);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(".local/bin"));
        // A folder named after the provider alone is that provider's default profile.
        QVERIFY(QDir(home.path()).mkpath("." + provider));
        // %1 is merged into the identity reply next to loggedIn, and %2 becomes the plan in the
        // usage reply.
        const QString claude = QStringLiteral(R"(
if sys.argv[1:] == ['auth', 'status', '--json']:
    send(dict({'loggedIn': True}, **%1))
    sys.exit(0)
recv(); recv()
send({'type': 'control_response', 'response': {'request_id': 'i1', 'subtype': 'success'}})
send({'type': 'control_response', 'response': {'request_id': 'u1', 'subtype': 'success', 'response': {
      'subscription_type': %2, 'rate_limits': {'five_hour': {'utilization': 20}}}}})
hang()
)");
        const QString codex = QStringLiteral(R"(
recv(); send({'id': 1, 'result': {}}); recv()
while True:
    req = recv()
    if 'id' not in req:
        continue
    if req['method'] == 'account/read':
        send({'id': req['id'], 'result': {'account': dict({'type': 'chatgpt'}, **%1)}})
    else:
        send({'id': req['id'], 'result': {'rateLimits': {'planType': %2, 'primary': {'usedPercent': 20}}}})
)");
        install(home.filePath(".local/bin/" + provider),
                fakeCLIScript((provider == "claude" ? claude : codex).arg(identity, plan)));

        FakeClock clock;
        Preferences preferences;
        ChangeNotifications changes;
        const auto monitor = UsageMonitor::makeDefault(clock, preferences, changes, home.path());
        const auto connecting = startTask(monitor->connectAll());
        QTRY_VERIFY(connecting->finished);
        const QString id = provider + ":default";
        const UsageAccountState state = monitor->state(id);
        // The status and any message are joined exactly as the rows' outcome column is written.
        QCOMPARE(UsageAccountState::statusName(state.status) + (state.message.isEmpty() ? "" : ":" + state.message),
                 outcome);
        QCOMPARE(state.identity ? state.identity->emailText() : QString(), stored);
        QCOMPARE(monitor->accounts().first().emailText(), stored);
        // The raw bytes saved under accountsKey are read back, or empty if nothing was saved.
        const QByteArray kept = preferences.dataValue(UsageAccountStore::accountsKey).value_or(QByteArray());
        QVERIFY(kept.contains(id.section(':', 0, 0).toUtf8()));
        // No run of ten x's may appear, so no overlong field from any row reached the store. The
        // first 200 bytes are printed if one does.
        QVERIFY2(!kept.contains("xxxxxxxxxx"), kept.left(200).constData());
        // Reloading from the preferences must give the same e-mail, or an empty one, as the live
        // account.
        QCOMPARE(UsageAccountStore::load(preferences).first().emailText(), stored);
        QTRY_COMPARE(liveChildren(), 0);
    }

private:
    static void install(const QString &path, const QString &script)
    {
        QString body = script;
        // Every $FAKE_LOG in the script becomes the tool's path plus ".log".
        body.replace("$FAKE_LOG", path + ".log");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
        // This sets the permissions outright: owner read, write and execute, and nothing for
        // anyone else.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

VARNELO_TEST_MAIN(TestUsageEngine)
#include "tst_usageengine.moc"
