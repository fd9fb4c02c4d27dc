/*
 * Runs the sign-in code against fake command-line tools, which are launched as child processes
 * over pipes and log what they read. A FakeClock member is the only time source, so a timeout
 * fires only when a test advances it. Each test builds a starter from a config (path lookup,
 * launcher, time limits) and starts a sign-in. It then watches the handle's update queue and its
 * completion as separate tasks, polling with QTRY until they settle. The Claude tests send escaped
 * text on both output streams and submit pasted codes; the Codex tests script a JSON-line
 * handshake, notifications and cancellation.
 */
#include "EndlessOutputCLI.h"
#include "FakeCLIs.h"
#include "platform/Cancellation.h"
#include "support/FakeClock.h"
#include "support/FakeExecutable.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/ClaudeSignIn.h"
#include "usage/CodexSignIn.h"
#include "usage/SignInProgress.h"

#include <QJsonDocument>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Reads until next() yields an empty optional, which marks a closed queue, and returns every
// update in arrival order. The task finishes only when the producer closes the queue, so a
// finished collector also proves that the queue was closed.
QCoro::Task<QList<UsageSignInUpdate>> collect(AsyncQueue<UsageSignInUpdate> updates)
{
    QList<UsageSignInUpdate> all;
    while (true) {
        const std::optional<UsageSignInUpdate> update = co_await updates.next();
        if (!update)
            co_return all;
        all.append(*update);
    }
}

// Collects into a list the test can watch while the sign-in runs.
QCoro::Task<> collectInto(AsyncQueue<UsageSignInUpdate> updates, std::shared_ptr<QList<UsageSignInUpdate>> seen)
{
    // The task holds its own copy of the shared pointer, so the list stays valid while the
    // coroutine runs. The test can therefore poll the list's size before the sign-in ends.
    while (true) {
        const std::optional<UsageSignInUpdate> update = co_await updates.next();
        if (!update)
            co_return;
        seen->append(*update);
    }
}

// Each non-empty log line is parsed as JSON, and only entries with a "read" key are kept: the
// messages the tool took from its input, in order. A line that is not JSON yields an empty object
// and is skipped.
QList<QJsonObject> readLines(const FakeExecutable &tool)
{
    QList<QJsonObject> entries;
    for (const QString &line : tool.log().split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
        if (entry.contains("read"))
            entries.append(entry.value("read").toObject());
    }
    return entries;
}

// This prefix is shared by the Codex tests. It checks the launch arguments, answers the first
// request as id 1 with an empty result and reads one more message without answering. It then
// requires the next message to be the login start with id 2. Each test appends what the tool does
// after that.
const QString codexHandshake = QStringLiteral(R"(
assert sys.argv[1:] == ['-s', 'read-only', '-a', 'never', 'app-server']
recv()
send({'id': 1, 'result': {}})
recv()
login = recv()
assert login == {'id': 2, 'method': 'account/login/start', 'params': {'type': 'chatgpt'}}, login
)");

} // namespace

// The sign-in progress, and both tools' sign-in sessions against fake CLIs over real pipes.
class TestUsageSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An update sent before updates() is called still reaches the collector, and an update sent
    // after finish is dropped. The single collected update shows both, and the collector finishing
    // shows that finish closed the queue.
    void progressFirstFinishWins()
    {
        SignInProgress progress;
        progress.send(UsageSignInUpdate::acceptsCode());
        const auto updates = startTask(collect(progress.updates()));
        const auto first = startTask(progress.wait());
        const auto second = startTask(progress.wait());
        // finish returns true because it settles first, and the later succeed returns false. Both
        // waits already pending get the same timed-out error.
        QVERIFY(progress.finish(std::make_exception_ptr(UsageError::timedOut())));
        QVERIFY(!progress.succeed());
        progress.send(UsageSignInUpdate::acceptsCode());
        QTRY_VERIFY(first->finished && second->finished && updates->finished);
        QCOMPARE(first->errorAs<UsageError>()->kind(), UsageError::Kind::timedOut);
        QCOMPARE(second->errorAs<UsageError>()->kind(), UsageError::Kind::timedOut);
        QCOMPARE(updates->value->size(), 1);
        // A wait started after settlement still resolves at once with the stored error.
        const auto late = startTask(progress.wait());
        QTRY_VERIFY(late->finished);
        QVERIFY(late->errorAs<UsageError>());
    }

    // The link and the prompt arrive in pieces, wrapped in escape codes; a pasted code
    // reaches the tool trimmed with one line feed, and exit status 0 is success.
    void claudeSignIn()
    {
        // The script puts one link inside a terminal hyperlink and splits the visible fallback URL
        // across two writes with a pause between them. It prints the prompt with no line feed and
        // prints another visit line only after reading the code. Only the split URL and the prompt
        // are expected, so neither the hyperlink target nor the later line may be reported.
        FakeExecutable claude(fakeCLIScript(QStringLiteral(R"(
assert sys.argv[1:] == ['auth', 'login'], sys.argv
raw('\x1b]8;;https://hidden.example/\x07Opening browser\x1b]8;;\x07\n')
raw('If it did not open, \x1b[1mVisit: https://claude.ex')
time.sleep(0.05)
raw('ample/oauth?code=1\x1b[0m\n')
time.sleep(0.05)
raw('\x1b[32mPaste CODE here: ')
code = sys.stdin.readline()
log('code', code)
raw('visit: https://second.example/\n')
sys.exit(0)
)")),
                              QStringLiteral("claude"));
        // The script asserts the arguments are exactly auth and login. The account path checked at
        // the end must therefore reach the tool some other way than its arguments.
        ClaudeSignInStarter starter(starterConfig(claude.path()), m_clock);
        const auto started = startTask(starter.startSignIn(
            UsageAccount{UsageProvider::claude, QStringLiteral("/h/.claude-w"), "w", std::nullopt}));
        QTRY_VERIFY(started->finished);
        const std::shared_ptr<UsageSignInHandle> handle = *started->value;
        const auto seen = std::make_shared<QList<UsageSignInUpdate>>();
        const auto updates = startTask(collectInto(handle->updates(), seen));
        const auto done = startTask(handle->waitForCompletion());
        // The prompt waits on an unfinished line and the tool waits for the code: it is
        // seen without a line feed after it.
        QTRY_COMPARE(seen->size(), 2);
        // A whitespace-only code is submitted first, then a padded one. The tool reads a single
        // line and logs exactly abc-123 with one line feed, so the blank submission never reached
        // the tool as a line.
        const auto submitted = startTask([](std::shared_ptr<UsageSignInHandle> handle) -> QCoro::Task<> {
            auto blank = handle->submitCode(QStringLiteral("  \n"));
            co_await std::move(blank);
            auto code = handle->submitCode(QStringLiteral("  abc-123 \n"));
            co_await std::move(code);
        }(handle));
        // Completion can settle here because the tool exits with status 0 once it has read the
        // code.
        QTRY_VERIFY(done->finished && updates->finished && submitted->finished);
        QVERIFY2(!done->error, done->errorText());
        // Order matters: the fallback URL comes first, with its escape codes stripped and its two
        // pieces joined, and then the prompt.
        QCOMPARE(*seen,
                 (QList<UsageSignInUpdate>{UsageSignInUpdate::fallbackURL(QUrl("https://claude.example/oauth?code=1")),
                                           UsageSignInUpdate::acceptsCode()}));
        QVERIFY(claude.log().contains(R"({"code": "abc-123\n"})"));
        QVERIFY(claude.log().contains("/h/.claude-w"));
    }

    // A failed login reads as the tool's own last error line where it wrote one, from
    // either stream, past the noise around it; only a silent tool gets the exit status.
    void claudeExitStatus_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        // With no words on either stream, the message falls back to the exit status.
        QTest::newRow("silent") << "sys.exit(1)\n"
                                << "The CLI exited with code 1.";
        QTest::newRow("offline, on standard error")
            << "raw('Opening browser\\n')\nsys.stderr.write(\"Couldn't log in: fetch failed\\n\")\nsys.exit(1)\n"
            << "Couldn't log in: fetch failed";
        QTest::newRow("on standard output, coloured, among other lines")
            << "raw('Visit: https://claude.example/x\\n\\x1b[31mCouldn\\u2019t log in: Request failed with status "
               "code 400\\x1b[39m\\n\\x1b[2K\\x1b[1A\\x1b[GPress Enter to exit\\n')\nsys.exit(1)\n"
            << "Couldn’t log in: Request failed with status code 400";
        // Only the error line is kept; the indented stack line after it is dropped.
        QTest::newRow("error line before its stack")
            << "sys.stderr.write('Error: token exchange failed\\n    at exchange (cli.js:10:3)\\n')\nsys.exit(2)\n"
            << "Error: token exchange failed";
        QTest::newRow("only other words on standard error")
            << "raw('If the browser failed to open, visit: https://claude.example/x\\n')\n"
               "sys.stderr.write('warning: stale lock removed\\n')\nsys.exit(3)\n"
            << "warning: stale lock removed";
        // The reason comes after 70000 bytes of filler, yet it is still expected to be found.
        QTest::newRow("a reason far past the watched output")
            << "raw('x' * 70000 + '\\n')\nraw('error: the login server answered 503\\n')\nsys.exit(1)\n"
            << "error: the login server answered 503";
    }
    // Each script exits with a nonzero status before any code is asked for. Completion then fails
    // as processFailed, carrying the message from the row.
    void claudeExitStatus()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        FakeExecutable claude(fakeCLIScript(script), QStringLiteral("claude"));
        ClaudeSignInStarter starter(starterConfig(claude.path()), m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{}));
        QTRY_VERIFY(started->finished);
        const auto done = startTask((*started->value)->waitForCompletion());
        QTRY_VERIFY(done->finished);
        QVERIFY(done->errorAs<UsageError>());
        QCOMPARE(done->errorAs<UsageError>()->kind(), UsageError::Kind::processFailed);
        QCOMPARE(done->errorAs<UsageError>()->message(), message);
    }

    // A pasted code the tool finds malformed: it asks again and would wait on, so the
    // attempt fails at once with the tool's words and the tool is ended. The tool writes
    // its refusal to standard error and its prompt to standard output; the refusal counts
    // on either stream.
    void claudeRefusesAMalformedCode_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::newRow("on standard error, as the tool writes it") << QStringLiteral("sys.stderr");
        QTest::newRow("on standard output") << QStringLiteral("sys.stdout");
    }
    void claudeRefusesAMalformedCode()
    {
        QFETCH(QString, stream);
        // %1 is replaced with the stream under test, so the same refusal goes to standard error or
        // standard output.
        FakeExecutable claude(fakeCLIScript(QStringLiteral(R"(
raw('Paste code here if prompted > ')
code = sys.stdin.readline()
log('code', code)
%1.write('\x1b[2K\x1b[G\x1b[1A\x1b[2K\x1b[33mThat doesn\u2019t look like the full code. Copy all of it.\x1b[39m\n')
%1.flush()
hang()
)")
                                                .arg(stream)),
                              QStringLiteral("claude"));
        ClaudeSignInStarter starter(starterConfig(claude.path()), m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{}));
        QTRY_VERIFY(started->finished);
        const std::shared_ptr<UsageSignInHandle> handle = *started->value;
        const auto seen = std::make_shared<QList<UsageSignInUpdate>>();
        const auto updates = startTask(collectInto(handle->updates(), seen));
        const auto done = startTask(handle->waitForCompletion());
        // The one update awaited is the prompt; no link is printed.
        QTRY_COMPARE(seen->size(), 1);
        // The clock is never advanced in this test. The failure therefore comes from reading the
        // refusal, not from the 600 s limit, even though the tool hangs afterwards.
        const auto submitted = startTask(handle->submitCode(QStringLiteral("abc")));
        QTRY_VERIFY(submitted->finished);
        QTRY_VERIFY(done->finished && updates->finished);
        QVERIFY(done->errorAs<UsageError>());
        QCOMPARE(done->errorAs<UsageError>()->message(),
                 QStringLiteral("That doesn’t look like the full code. Copy all of it."));
        // The code reached the tool; the tool is gone, so a later code has nowhere to go.
        QTRY_VERIFY(claude.log().contains("\"code\": \"abc\\n\""));
        // The tool has been ended, so submitting to the same handle again fails.
        const auto late = startTask(handle->submitCode(QStringLiteral("abcdef")));
        QTRY_VERIFY(late->finished);
        QVERIFY(late->error);
    }

    // Silence for the whole limit: timed out, the tool ended, nothing published after.
    void claudeTimesOutAndCancelIsQuiet()
    {
        // The tool prints nothing and never exits, so only the limit can end the attempt.
        FakeExecutable claude(fakeCLIScript("hang()\n"), QStringLiteral("claude"));
        ClaudeSignInStarter starter(starterConfig(claude.path()), m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{}));
        QTRY_VERIFY(started->finished);
        const std::shared_ptr<UsageSignInHandle> handle = *started->value;
        const auto done = startTask(handle->waitForCompletion());
        // The limit in starterConfig is 600 s, so 599 s is one second short. Each poll then steps
        // another 500 ms until the limit is crossed.
        m_clock.advance(599s);
        QVERIFY(!done->finished);
        QTRY_VERIFY(stepClock() && done->finished);
        QCOMPARE(done->errorAs<UsageError>()->kind(), UsageError::Kind::timedOut);
        // A timeout closes the update queue as well as failing completion.
        QVERIFY(handle->updates().isClosed());
        // Cancelling an attempt that already timed out still finishes rather than hanging.
        const auto cancelled = startTask(handle->cancel());
        QTRY_VERIFY(cancelled->finished);

        // A second tool checks the other path: cancelling before the limit fails completion with
        // CancelledError rather than a UsageError.
        FakeExecutable waiting(fakeCLIScript("hang()\n"), QStringLiteral("claude"));
        ClaudeSignInStarter second(starterConfig(waiting.path()), m_clock);
        const auto other = startTask(second.startSignIn(UsageAccount{}));
        QTRY_VERIFY(other->finished);
        const auto otherDone = startTask((*other->value)->waitForCompletion());
        const auto cancel = startTask((*other->value)->cancel());
        QTRY_VERIFY(stepClock() && cancel->finished && otherDone->finished);
        QVERIFY(otherDone->errorAs<CancelledError>());
    }

    // Output past the limit before any link: nothing more can be read, so no link or
    // prompt can come. The attempt ends at once saying so, and the tool with it, instead
    // of waiting out the limit in front of a browser that never opened.
    void claudeOutputCutEndsTheSignIn()
    {
        // This tool writes without end and logs when its pipe closes.
        FakeExecutable claude(endlessOutputCLI(), QStringLiteral("claude"));
        std::shared_ptr<ChildProcess> child;
        ClaudeSignInStarter::Config config = starterConfig(claude.path());
        // The launch is wrapped so the test keeps the ChildProcess. It can then ask whether output
        // was cut and whether the process exited.
        config.launch = [this, &child](const QString &executable, const QStringList &arguments,
                                       const QMap<QString, QString> &extra) -> std::shared_ptr<ProcessChannel> {
            child = ChildProcess::launch(m_clock, executable, arguments, extra);
            return child;
        };
        ClaudeSignInStarter starter(config, m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{}));
        QTRY_VERIFY(started->finished);
        const std::shared_ptr<UsageSignInHandle> handle = *started->value;
        const auto seen = std::make_shared<QList<UsageSignInUpdate>>();
        const auto updates = startTask(collectInto(handle->updates(), seen));
        const auto done = startTask(handle->waitForCompletion());
        QTRY_VERIFY(done->finished);
        QVERIFY(done->errorAs<UsageError>());
        QCOMPARE(done->errorAs<UsageError>()->message(),
                 QStringLiteral("The CLI wrote more than 16 MB of output; it was stopped."));
        QVERIFY(child->outputCut());
        QTRY_VERIFY(updates->finished);
        // Nothing but output was ever read, so no update was published before the queue closed.
        QCOMPARE(*seen, QList<UsageSignInUpdate>());
        // The tool goes on writing until it is ended, and ended it is, within its grace.
        QTRY_VERIFY(claude.log().contains("pipe closed after"));
        // The clock is stepped while polling so the grace period, timed on the fake clock, can run
        // out and the process can exit.
        QTRY_VERIFY(stepClock() && child->hasExited());
    }

    void stripEscapes()
    {
        // The colour sequences vanish, while each hyperlink sequence, target included, becomes one
        // space. That gives two spaces before link and one after it, whether the sequence ends
        // with ESC backslash or with BEL.
        QCOMPARE(ClaudeSignInSession::stripEscapes("\x1b[1;32mvisit:\x1b[0m \x1b]8;;https://x\x1b\\link\x1b]8;;\x07"),
                 "visit:  link ");
    }

    // A notification for another login is ignored; this login's ends the attempt.
    void codexSignIn()
    {
        // The OTHER completion is ignored even though it reports failure, and the plain progress
        // line is tolerated. The L1 completion alone ends the attempt, while the tool keeps
        // hanging.
        FakeExecutable codex(fakeCLIScript(codexHandshake + QStringLiteral(R"(
send({'id': 2, 'result': {'authUrl': 'https://auth.example/login?x=1', 'loginId': 'L1'}})
send({'method': 'account/login/completed', 'params': {'loginId': 'OTHER', 'success': False}})
raw('progress line\n')
send({'method': 'account/login/completed', 'params': {'loginId': 'L1', 'success': True}})
hang()
)")),
                             QStringLiteral("codex"));
        CodexSignInStarter starter(codexConfig(codex.path()), m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(started->finished);
        QVERIFY2(started->value, started->errorText());
        const std::shared_ptr<UsageSignInHandle> handle = *started->value;
        const auto updates = startTask(collect(handle->updates()));
        const auto done = startTask(handle->waitForCompletion());
        QTRY_VERIFY(done->finished && updates->finished);
        QVERIFY2(!done->error, done->errorText());
        // The auth URL is the only update, delivered as a browser link rather than a fallback.
        QCOMPARE(*updates->value,
                 QList<UsageSignInUpdate>{UsageSignInUpdate::openInBrowser(QUrl("https://auth.example/login?x=1"))});
    }

    // In every row the start task itself fails, so no handle is produced, and its error text is
    // compared.
    void codexStartFailures_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("message");
        QTest::newRow("no login id") << "send({'id': 2, 'result': {'authUrl': 'https://a.example/'}})\nhang()\n"
                                     << "Unexpected CLI reply: login/start returned no authUrl";
        QTest::newRow("error reply") << "send({'id': 2, 'error': {'message': 'denied'}})\nhang()\n"
                                     << "Unexpected CLI reply: denied";
        QTest::newRow("exits") << "sys.exit(0)\n"
                               << "Unexpected CLI reply: codex exited before answering";
    }
    void codexStartFailures()
    {
        QFETCH(QString, after);
        QFETCH(QString, message);
        FakeExecutable codex(fakeCLIScript(codexHandshake + after), QStringLiteral("codex"));
        CodexSignInStarter starter(codexConfig(codex.path()), m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(started->finished);
        QCOMPARE(QString(started->errorText()), message);
    }

    void codexHandshakeTimesOut()
    {
        // The tool never answers, so the handshake cannot finish.
        FakeExecutable codex(fakeCLIScript("hang()\n"), QStringLiteral("codex"));
        CodexSignInStarter starter(codexConfig(codex.path()), m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        // The clock is advanced only after the tool has logged its env entry, so time moves after
        // the launch.
        QTRY_VERIFY(codex.log().contains("\"env\""));
        // The handshake limit in codexConfig is 20 s, so 19 s is one second short.
        m_clock.advance(19s);
        QVERIFY(!started->finished);
        QTRY_VERIFY(stepClock() && started->finished);
        QCOMPARE(started->errorAs<UsageError>()->kind(), UsageError::Kind::timedOut);
    }

    // The handshake watchdog has no say once the handshake succeeded: past its 20 s the
    // tool still runs and hears the cancel.
    void codexWatchdogSparesAnOpenSession()
    {
        // After the login reply, the tool reads messages forever without answering.
        FakeExecutable codex(fakeCLIScript(codexHandshake + QStringLiteral(R"(
send({'id': 2, 'result': {'authUrl': 'https://auth.example/', 'loginId': 'L1'}})
while True:
    recv()
)")),
                             QStringLiteral("codex"));
        CodexSignInStarter starter(codexConfig(codex.path()), m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(started->finished);
        QVERIFY2(started->value, started->errorText());
        const std::shared_ptr<UsageSignInHandle> handle = *started->value;
        const auto done = startTask(handle->waitForCompletion());
        // 25 s is past the 20 s handshake limit but inside the 600 s session limit.
        m_clock.advance(25s);
        const auto cancel = startTask(handle->cancel());
        QTRY_VERIFY(cancel->finished && done->finished);
        QVERIFY(done->errorAs<CancelledError>());
        // Id 1000 is the cancel request. Finding it last shows the tool was still running to read
        // it.
        QTRY_COMPARE(readLines(codex).last().value("id").toInt(), 1000);
    }

    // Cancel sends the fixed-id cancel request with the login id once and ends the tool;
    // a second cancel does nothing more.
    void codexCancel()
    {
        // The login id L9 must come back in the cancel request's params.
        FakeExecutable codex(fakeCLIScript(codexHandshake + QStringLiteral(R"(
send({'id': 2, 'result': {'authUrl': 'https://auth.example/', 'loginId': 'L9'}})
while True:
    recv()
)")),
                             QStringLiteral("codex"));
        CodexSignInStarter starter(codexConfig(codex.path()), m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(started->finished);
        const std::shared_ptr<UsageSignInHandle> handle = *started->value;
        const auto done = startTask(handle->waitForCompletion());
        const auto cancel = startTask(handle->cancel());
        QTRY_VERIFY(cancel->finished && done->finished);
        QVERIFY(done->errorAs<CancelledError>());
        // There are four reads: the initialize request, the next message, the login start and the
        // cancel.
        QTRY_VERIFY(readLines(codex).size() >= 4);
        QCOMPARE(readLines(codex).last(),
                 (QJsonObject{
                     {"id", 1000}, {"method", "account/login/cancel"}, {"params", QJsonObject{{"loginId", "L9"}}}}));
        const auto again = startTask(handle->cancel());
        QTRY_VERIFY(again->finished);
        // The count is still four, so the second cancel sent nothing.
        QCOMPARE(readLines(codex).size(), 4);
    }

    void codexCompletionFailures_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("message");
        QTest::newRow("failed, no text")
            << "send({'method': 'account/login/completed', 'params': {'loginId': 'L1', 'success': False}})\nhang()\n"
            << "Unexpected CLI reply: Sign-in didn't finish.";
        // This notification has no loginId, yet its failure still ends the attempt with the tool's
        // error text.
        QTest::newRow("failed with text")
            << "send({'method': 'account/login/completed', 'params': {'success': False, 'error': 'denied'}})\nhang()\n"
            << "Unexpected CLI reply: denied";
        QTest::newRow("tool exits") << "sys.exit(0)\n"
                                    << "Unexpected CLI reply: Codex stopped before sign-in finished.";
    }
    // Here the start succeeds with a login id, and then completion fails with the message from the
    // row.
    void codexCompletionFailures()
    {
        QFETCH(QString, after);
        QFETCH(QString, message);
        FakeExecutable codex(
            fakeCLIScript(codexHandshake +
                          "send({'id': 2, 'result': {'authUrl': 'https://a.example/', 'loginId': 'L1'}})\n" + after),
            QStringLiteral("codex"));
        CodexSignInStarter starter(codexConfig(codex.path()), m_clock);
        const auto started = startTask(starter.startSignIn(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(started->finished);
        const auto done = startTask((*started->value)->waitForCompletion());
        QTRY_VERIFY(done->finished);
        QCOMPARE(QString(done->errorText()), message);
    }

private:
    // The path lookup returns the given path for any provider, and launches go through
    // ChildProcess on the shared clock. The overall limit is 600 s.
    ClaudeSignInStarter::Config starterConfig(const QString &path)
    {
        // The launcher lambda captures the member clock by reference, so it is valid only while
        // the test object lives.
        Clock &clock = m_clock;
        return {[path](UsageProvider) -> QCoro::Task<std::optional<QString>> { co_return path; },
                [&clock](const QString &executable, const QStringList &arguments,
                         const QMap<QString, QString> &extra) -> std::shared_ptr<ProcessChannel> {
                    return ChildProcess::launch(clock, executable, arguments, extra);
                },
                600s};
    }

    // The same path lookup is used, with a JSON-line launcher on the shared clock. The 600 s limit
    // covers the whole sign-in, and the 20 s limit the handshake.
    CodexSignInStarter::Config codexConfig(const QString &path)
    {
        return {[path](UsageProvider) -> QCoro::Task<std::optional<QString>> { co_return path; },
                JSONLineProcess::launcher(m_clock), QStringLiteral("1.0"), 600s, 20s};
    }

    // It always returns true, so it can sit inside a QTRY condition. Every poll then moves the
    // fake clock 500 ms until the rest of the condition holds.
    bool stepClock()
    {
        m_clock.advance(500ms);
        return true;
    }

    // One clock serves every test function of this object and is never reset, so tests only
    // advance it relative to where it stands.
    FakeClock m_clock;
};

// The class is declared with Q_OBJECT in this source file, so the generated moc file is included
// after it.
VARNELO_TEST_MAIN(TestUsageSignIn)
#include "tst_usagesignin.moc"
