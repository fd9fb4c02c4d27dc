/*
 * Tests the Codex session, the usage client and the usage parser, with the client running a fake
 * `codex` script over real pipes. Each fake starts with the handshake from codex() and then runs a
 * test's own body, which asserts on the requests it receives and answers with JSON lines,
 * notifications or junk. makeClient gives the client a locate function that returns the fake's
 * path for any provider, a launcher (real processes on the fake clock unless a test passes
 * ExitingCLI's), the version "1.2.3" and a 20 s limit. The fake's log, read through logged(),
 * shows the environment it was started with. The parser tests call CodexUsageParser directly and
 * start no process.
 */
#include "ExitingCLI.h"
#include "FakeCLIs.h"
#include "support/FakeClock.h"
#include "support/FakeExecutable.h"
#include "support/LogCapture.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/CodexSession.h"
#include "usage/CodexUsageClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Answers the handshake; `then` runs after it.
QString codex(const QString &then)
{
    // The script checks the arguments, then an initialize request with id 1 whose clientInfo
    // version must be the "1.2.3" that makeClient passes. It writes one non-JSON line before its
    // reply and then expects the initialized notification, so a client that skips or reorders a
    // step fails an assert and the script stops.
    return fakeCLIScript(QStringLiteral(R"(
assert sys.argv[1:] == ['-s', 'read-only', '-a', 'never', 'app-server'], sys.argv
init = recv()
assert init['method'] == 'initialize' and init['id'] == 1
assert init['params']['clientInfo'] == {'name': 'varnelo', 'version': '1.2.3'}
raw('codex app-server starting\n')
send({'id': 1, 'result': {'userAgent': 'codex'}})
assert recv() == {'method': 'initialized'}
)") + then);
}

// Lines of the log that are not JSON parse to an empty object and are skipped, so only the entries
// that carry `kind` come back, in log order.
QList<QJsonObject> logged(const FakeExecutable &tool, const QString &kind)
{
    QList<QJsonObject> entries;
    for (const QString &line : tool.log().split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
        if (entry.contains(kind))
            entries.append(entry.value(kind).toObject());
    }
    return entries;
}

// This is Python literal text that scripts splice in with arg(). Its plan "plus" differs from the
// "pro" of the rate-limit reply in usage(), which shows that the snapshot's plan comes from the
// rate limits.
const QString chatgpt =
    QStringLiteral("{'account': {'type': 'chatgpt', 'email': 'me@example.com', 'planType': 'plus'}}");

} // namespace

// The Codex session and usage client against a fake `codex` over real pipes, and the parser.
class TestCodexUsageClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both requests go out at once; the replies come back in reverse order, with a
    // notification and junk in between.
    void usage()
    {
        // Reply 3 arrives before reply 2, and id 2 comes as 2.0, so matching is by numeric id and
        // not by order. hang() keeps the process alive, so the client must finish on its replies
        // and not on end of output. The reset time 1767225600.5 s becomes 1767225600500 ms, and
        // 104.5 % is kept above 100.
        FakeExecutable tool(codex(QStringLiteral(R"(
a = recv(); b = recv()
assert a == {'id': 2, 'method': 'account/read', 'params': {}}, a
assert b == {'id': 3, 'method': 'account/rateLimits/read', 'params': {'excludeResetCreditDetails': True}}, b
send({'method': 'account/updated', 'params': {}})
send({'id': 3, 'result': {'rateLimits': {'planType': 'pro',
    'primary': {'usedPercent': 104.5, 'windowDurationMins': 300, 'resetsAt': 1767225600.5},
    'secondary': {'usedPercent': 20, 'windowDurationMins': 10080}}}})
raw('junk\n')
send({'id': 2.0, 'result': %1})
hang()
)")
                                      .arg(chatgpt)),
                            QStringLiteral("codex"));
        CodexUsageClient client = makeClient(tool.path());
        // The account's folder is what must reach the child as CODEX_HOME.
        const UsageAccount account{UsageProvider::codex, QStringLiteral("/h/.codex-a"), "a", std::nullopt};
        const auto usage = startTask(client.usage(account));
        QTRY_VERIFY(usage->finished);
        QVERIFY2(usage->value, usage->errorText());
        QCOMPARE(usage->value->plan, QStringLiteral("pro"));
        const QList<UsageWindow> expected{
            UsageWindow::session(104.5, QDateTime::fromMSecsSinceEpoch(1767225600500, Qt::UTC)), UsageWindow::week(20)};
        // The secondary window has no resetsAt, so it becomes week(20) with no reset time.
        QCOMPARE(usage->value->windows, expected);
        QCOMPARE(logged(tool, "env").first().value("CODEX_HOME").toString(), "/h/.codex-a");
    }

    // An account with no folder starts the tool with no CODEX_HOME at all, not with an empty one.
    // A reply with no account is an empty identity, not an error.
    void defaultProfileHasNoCodexHome()
    {
        FakeExecutable tool(codex(QStringLiteral("recv()\nsend({'id': 2, 'result': {}})\nhang()\n")),
                            QStringLiteral("codex"));
        CodexUsageClient client = makeClient(tool.path());
        const auto identity = startTask(client.identity(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(identity->finished);
        QVERIFY2(identity->value, identity->errorText());
        QVERIFY(!identity->value->has_value());
        QVERIFY(!logged(tool, "env").first().contains("CODEX_HOME"));
    }

    // The identity column is "none" for no identity, the text of the error, or e-mail, plan and
    // organization joined by '|'. The usage column is "ok" or the error text.
    void accounts_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("limits");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("usage");
        // The warnings left in the log by both queries: a rejected field and its size, never its text.
        QTest::addColumn<QStringList>("logged");
        // With no account, the identity is empty and the usage query fails as signed out.
        QTest::newRow("no account") << "{}"
                                    << "{}"
                                    << "none"
                                    << "Signed out." << QStringList();
        QTest::newRow("api key login") << "{'account': {'type': 'apiKey'}}"
                                       << "{}"
                                       << "||"
                                       << "No plan limits for this login." << QStringList();
        // An account with no type is treated like an API-key login.
        QTest::newRow("no type") << "{'account': {}}"
                                 << "{}"
                                 << "||"
                                 << "No plan limits for this login." << QStringList();
        QTest::newRow("chatgpt") << chatgpt << "{}"
                                 << "me@example.com|plus|"
                                 << "ok" << QStringList();
        // An e-mail address is at most 320 bytes, a plan name one short line (256 bytes): a
        // reply past either is no identity at all. The usage query does not use the
        // account's identity, only its kind.
        const QString email320 = QString(308, 'a') + "@example.com";
        // Email and plan are Python expressions, so sizes can be built with string repetition
        // inside the fake.
        const auto account = [](const QString &email, const QString &plan) {
            return QStringLiteral("{'account': {'type': 'chatgpt', 'email': %1, 'planType': %2}}").arg(email, plan);
        };
        const QString past = QStringLiteral("warning: Codex reported %1 of %2 bytes, past the %3 one can have; "
                                            "the reply was set aside.");
        // 308 letters plus the 12 of '@example.com' make exactly 320 bytes, and the plan is
        // exactly 256; both are accepted.
        QTest::newRow("chatgpt, fields at their bounds")
            << account("'a' * 308 + '@example.com'", "'p' * 256") << "{'planType': 'p' * 256}"
            << email320 + "|" + QString(256, 'p') + "|"
            << "ok" << QStringList();
        // 309 + 12 = 321 bytes, one past 320, so the identity fails while the usage query, which
        // only needs the account kind, still succeeds.
        QTest::newRow("chatgpt, e-mail a byte past its bound")
            << account("'a' * 309 + '@example.com'", "'plus'") << "{}"
            << "Unexpected CLI reply: the e-mail address is longer than 320 bytes"
            << "ok" << QStringList{past.arg("an e-mail address").arg(321).arg(320)};
        // 'é' takes two UTF-8 bytes, so 161 characters are 322 bytes; the bound counts bytes, not
        // characters.
        QTest::newRow("chatgpt, e-mail of 161 two-byte characters")
            << account("'\\u00e9' * 161", "'plus'") << "{}"
            << "Unexpected CLI reply: the e-mail address is longer than 320 bytes"
            << "ok" << QStringList{past.arg("an e-mail address").arg(322).arg(320)};
        QTest::newRow("chatgpt, plan a byte past its bound")
            << account("'me@example.com'", "'p' * 257") << "{}"
            << "Unexpected CLI reply: the plan name is longer than 256 bytes"
            << "ok" << QStringList{past.arg("a plan name").arg(257).arg(256)};
        // Here the over-long plan is in the rate-limit reply, so the identity passes and the usage
        // query fails.
        QTest::newRow("chatgpt, limits' plan a byte past its bound")
            << chatgpt << "{'planType': 'p' * 257}"
            << "me@example.com|plus|"
            << "Unexpected CLI reply: the plan name is longer than 256 bytes"
            << QStringList{past.arg("a plan name").arg(257).arg(256)};
    }
    void accounts()
    {
        QFETCH(QString, result);
        QFETCH(QString, limits);
        QFETCH(QString, identity);
        QFETCH(QString, usage);
        QFETCH(QStringList, logged);
        // Captures the warnings in the Varnelo.Usage category so they can be compared with the
        // logged column at the end.
        const LogCapture log({QStringLiteral("Varnelo.Usage")});
        // An identity query sends only account/read and gets its answer while the fake waits in
        // the second recv(). Any other first request just hangs.
        const QString body = QStringLiteral(R"(
req = recv()
if req['method'] == 'account/read':
    send({'id': req['id'], 'result': %1})
    limits = recv()
    send({'id': limits['id'], 'result': {'rateLimits': %2}})
hang()
)")
                                 .arg(result, limits);
        // The usage query sends its second request before reading; read it either way.
        FakeExecutable tool(codex(body), QStringLiteral("codex"));
        CodexUsageClient client = makeClient(tool.path());
        const auto who = startTask(client.identity(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(who->finished);
        QString found;
        if (who->error)
            found = who->errorText();
        else if (!*who->value)
            found = QStringLiteral("none");
        else
            found =
                (*who->value)->emailText() + "|" + (*who->value)->planText() + "|" + (*who->value)->organizationText();
        QCOMPARE(found, identity);
        const auto read = startTask(client.usage(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(read->finished);
        // A failed read is compared by its error text and a successful one as "ok".
        QCOMPARE(read->error ? QString(read->errorText()) : QStringLiteral("ok"), usage);
        QCOMPARE(log.lines(), logged);
    }

    // The error reply to the rate-limit request keeps one line of at most 300 UTF-8 bytes of
    // the tool's text, cut at a character with an ellipsis.
    void rateLimitErrorIsKeptAsACutLine_data()
    {
        // 297 letters plus the three-byte ellipsis make 300 bytes.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kept");
        QTest::newRow("900 KB") << "'r' * 900000" << QString(297, 'r') + QStringLiteral("\u2026");
        // Line feeds, carriage returns and tabs fold into single spaces.
        QTest::newRow("lines") << R"('rate\nlimited\r\n\ttoday\n')" << QStringLiteral("rate limited today");
        // Each euro sign is three bytes, so 101 of them make 303. That leaves room for 99 (297
        // bytes) plus the ellipsis, 300 in all.
        QTest::newRow("three-byte characters past the bound")
            << "'\u20ac' * 101" << QString(99, QChar(0x20AC)) + QStringLiteral("\u2026");
    }
    void rateLimitErrorIsKeptAsACutLine()
    {
        QFETCH(QString, message);
        QFETCH(QString, kept);
        // Both requests are read before any answer; the account reply succeeds and the rate-limit
        // request gets an error with code -32000.
        FakeExecutable tool(codex(QStringLiteral(R"(
a = recv(); b = recv()
send({'id': a['id'], 'result': %1})
send({'id': b['id'], 'error': {'code': -32000, 'message': %2}})
hang()
)")
                                      .arg(chatgpt, message)),
                            QStringLiteral("codex"));
        CodexUsageClient client = makeClient(tool.path());
        const auto read = startTask(client.usage(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(read->finished);
        const std::optional<UsageError> failure = read->errorAs<UsageError>();
        QVERIFY(failure);
        QCOMPARE(failure->kind(), UsageError::Kind::protocolError);
        QCOMPARE(failure->detail(), kept);
        QVERIFY(failure->detail().toUtf8().size() <= UsageErrorText::reasonBytes);
        QCOMPARE(failure->message(), "Unexpected CLI reply: " + kept);
    }

    void protocolFailures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        // With no message in the error, the generic text "request failed" is reported.
        QTest::newRow("error without message")
            << codex("r = recv()\nsend({'id': r['id'], 'error': {'code': -32600}})\nhang()\n")
            << "Unexpected CLI reply: request failed";
        QTest::newRow("error with message")
            << codex("r = recv()\nsend({'id': r['id'], 'error': {'message': 'not allowed'}})\nhang()\n")
            << "Unexpected CLI reply: not allowed";
        // The child exits before the handshake and writes nothing on stderr.
        QTest::newRow("silent exit during handshake")
            << fakeCLIScript("sys.exit(2)\n") << "Unexpected CLI reply: codex exited before answering";
        // 283 of the 400 'x' plus the 17 characters of "fatal: bad config" make 300 bytes, so the
        // end of the stderr text is what is kept, with no ellipsis.
        QTest::newRow("exit with stderr")
            << fakeCLIScript("sys.stderr.write('x' * 400 + 'fatal: bad config\\n')\nsys.exit(1)\n")
            << "Unexpected CLI reply: " + QString(283, 'x') + "fatal: bad config";
        // Neither a string id nor an object that has both an id and a method counts as the reply.
        // Once the fake exits, the error shows the non-JSON line that the handshake script wrote.
        QTest::newRow("reply id as text and with a method are not replies")
            << codex("r = recv()\nsend({'id': '2', 'result': {}})\nsend({'id': 2, 'method': 'x', 'result': {}})\n"
                     "sys.exit(0)\n")
            << "Unexpected CLI reply: codex app-server starting";
    }
    void protocolFailures()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        FakeExecutable tool(script, QStringLiteral("codex"));
        CodexUsageClient client = makeClient(tool.path());
        const auto who = startTask(client.identity(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(who->finished);
        QCOMPARE(QString(who->errorText()), message);
    }

    // A tool that writes its error and exits without answering is reported with its own
    // words, whichever of its ends the app notices first.
    void exitingToolShowsItsError_data() { ExitingCLI::addOrders(); }
    void exitingToolShowsItsError()
    {
        QFETCH(ExitingCLI::Order, order);
        FakeExecutable tool(fakeCLIScript(ExitingCLI::body(
                                order, QStringLiteral(R"("Error: loading config.toml: unknown variant `never`")"))),
                            QStringLiteral("codex"));
        // ExitingCLI's launcher runs on the same fake clock and decides which end of the tool the
        // app sees first.
        CodexUsageClient client = makeClient(tool.path(), ExitingCLI::launcher(m_clock, order));
        const auto who = startTask(client.identity(UsageAccount{UsageProvider::codex, {}, "Codex", {}}));
        QTRY_VERIFY(who->finished);
        QCOMPARE(QString(who->errorText()),
                 "Unexpected CLI reply: Error: loading config.toml: unknown variant `never`");
    }

    // A notification is matched by method and never carries an id; the output's end is none.
    void sessionNotifications()
    {
        // The message with id 9 has the method "done" but is not taken as a notification, and
        // "other" is passed over, so the first wait gets n = 1. After the exit, the second wait
        // gets nothing, which gives "1end".
        FakeExecutable tool(codex(QStringLiteral(R"(
send({'id': 9, 'method': 'done', 'params': {'n': 0}})
send({'method': 'other', 'params': {}})
send({'method': 'done', 'params': {'n': 1}})
sys.exit(0)
)")),
                            QStringLiteral("codex"));
        // The channel is started by hand with the same arguments the handshake asserts.
        auto channel =
            JSONLineProcess::launcher(m_clock)(tool.path(), {"-s", "read-only", "-a", "never", "app-server"}, {});
        const auto flow = startTask([](std::shared_ptr<JSONLineChannel> channel) -> QCoro::Task<QString> {
            auto opening = CodexSession::open(channel, QStringLiteral("1.2.3"));
            CodexSession session = co_await std::move(opening);
            auto first = session.notification(QStringLiteral("done"));
            const std::optional<QJsonObject> done = co_await std::move(first);
            auto second = session.notification(QStringLiteral("done"));
            const std::optional<QJsonObject> none = co_await std::move(second);
            co_return QString::number(done->value("n").toInt()) + (none ? "more" : "end");
        }(channel));
        QTRY_VERIFY(flow->finished);
        QCOMPARE(*flow->value, "1end");
    }

    void windows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("kind");
        // Windows shorter than 1440 minutes are session windows, and 1440 minutes or more are week
        // windows; 1439 and 1440 sit on either side of that line.
        QTest::newRow("300") << R"({"usedPercent":1,"windowDurationMins":300})"
                             << "session";
        QTest::newRow("1439") << R"({"usedPercent":1,"windowDurationMins":1439})"
                              << "session";
        QTest::newRow("1440") << R"({"usedPercent":1,"windowDurationMins":1440})"
                              << "week";
        QTest::newRow("10080") << R"({"usedPercent":1,"windowDurationMins":10080})"
                               << "week";
        // With no length given, the window counts as a session window.
        QTest::newRow("no length") << R"({"usedPercent":1})"
                                   << "session";
        // With no usedPercent, there is no window at all.
        QTest::newRow("no percent") << R"({"windowDurationMins":300})"
                                    << "none";
    }
    void windows()
    {
        QFETCH(QString, window);
        QFETCH(QString, kind);
        const std::optional<UsageWindow> parsed =
            CodexUsageParser::window(QJsonDocument::fromJson(window.toUtf8()).object());
        QCOMPARE(parsed ? parsed->kindName() : QStringLiteral("none"), kind);
    }

    void snapshotShapes()
    {
        // An empty rateLimits object gives a snapshot with no windows.
        QCOMPARE(CodexUsageParser::snapshot({{"rateLimits", QJsonObject{}}}, m_clock.now()).windows.size(), 0);
        // The primary window has no usedPercent and is dropped, so only the secondary week window
        // is left.
        const UsageSnapshot onlySecondary =
            CodexUsageParser::snapshot(QJsonDocument::fromJson(R"({"rateLimits":{"primary":{"windowDurationMins":300},
                "secondary":{"usedPercent":3,"windowDurationMins":10080}}})")
                                           .object(),
                                       m_clock.now());
        QCOMPARE(onlySecondary.windows, QList<UsageWindow>{UsageWindow::week(3)});
        // A reply with no rateLimits key throws a UsageError instead of giving an empty snapshot.
        QVERIFY_THROWS_EXCEPTION(UsageError, CodexUsageParser::snapshot({}, m_clock.now()));
    }

private:
    CodexUsageClient makeClient(const QString &path, JSONLineChannelFactory launcher = {})
    {
        // Locating returns the fake's path for every provider, so the client never searches the
        // disk.
        UsageLocate locate = [path](UsageProvider) -> QCoro::Task<std::optional<QString>> { co_return path; };
        if (!launcher)
            launcher = JSONLineProcess::launcher(m_clock);
        // The version must match the handshake assert in codex(), and 20 s is the conversation
        // limit.
        return CodexUsageClient({locate, launcher, QStringLiteral("1.2.3"), 20s}, m_clock);
    }

    // The clock is shared by the launcher and the client, so tests that advance it move both.
    FakeClock m_clock;
};

VARNELO_TEST_MAIN(TestCodexUsageClient)
#include "tst_codexusageclient.moc"
