/*
 * Tests ClaudeUsageClient against fake `claude` scripts that run as real child processes over real
 * pipes. makeClient wires the client to a locate step returning the fake's path and to a launcher
 * on a FakeClock, and startTask runs the client coroutine. Each fake records in its log what it
 * received, and logEntries reads that back. Timeouts are driven by advancing the fake clock rather
 * than by waiting. The parser is also tested on its own with hand-built rate_limits objects.
 */
#include "ExitingCLI.h"
#include "FakeCLIs.h"
#include "support/FakeClock.h"
#include "support/FakeExecutable.h"
#include "support/LogCapture.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/ClaudeUsageClient.h"
#include "usage/UsageClientSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A canned get_usage reply to request u1. The expected windows in usageConversation show five_hour
// becoming the session window, seven_day the week, and model_scoped plus seven_day_sonnet the
// model windows. seven_day_opus yields no window there.
const QString usageReply = QStringLiteral(
    R"({"type":"control_response","response":{"request_id":"u1","subtype":"success","response":{)"
    R"("subscription_type":"max","rate_limits":{"five_hour":{"utilization":12.5,"resets_at":"2026-03-02T12:00:00.250Z"},)"
    R"("seven_day":{"utilization":40},"model_scoped":[{"display_name":"Opus","utilization":3}],)"
    R"("seven_day_opus":{"utilization":9},"seven_day_sonnet":{"utilization":7}}}}})");

// Parses each non-empty log line as JSON and keeps the objects with a `kind` key. A line that is
// not a JSON object parses to an empty object and is dropped.
QList<QJsonObject> logEntries(const FakeExecutable &tool, const QString &kind)
{
    QList<QJsonObject> entries;
    for (const QString &line : tool.log().split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
        if (entry.contains(kind))
            entries.append(entry);
    }
    return entries;
}

} // namespace

// The Claude usage client against a fake `claude` over real pipes, and its parser.
class TestClaudeUsageClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Replies out of order, with junk and an unrelated line in between, in pieces.
    void usageConversation()
    {
        // The fake reads both requests before it answers. It replies to i1 first, then writes a
        // non-JSON line and an unrelated system message, then sends the u1 reply in two pieces
        // split at 40 characters. The client must match replies by request id, skip junk and join
        // a line that arrives in parts.
        FakeExecutable claude(fakeCLIScript(QStringLiteral(R"(
recv(); recv()
send({"type": "control_response", "response": {"request_id": "i1", "subtype": "success"}})
raw('not json at all\n')
send({"type": "system", "subtype": "init"})
reply = '%1\n'
raw(reply[:40]); time.sleep(0.05); raw(reply[40:])
hang()
)")
                                                .arg(usageReply)),
                              QStringLiteral("claude"));
        // The account's directory must reach the fake as CLAUDE_CONFIG_DIR, which is checked
        // below.
        const UsageAccount account{UsageProvider::claude, QStringLiteral("/h/.claude-work"), "Work", std::nullopt};
        ClaudeUsageClient client = makeClient(claude.path());
        // Taken before the query starts, so it is a lower bound for fetchedAt.
        const QDateTime asked = m_clock.now();
        const auto usage = startTask(client.usage(account));
        QTRY_VERIFY(usage->finished);
        QVERIFY2(usage->value, usage->errorText());
        const UsageSnapshot &snapshot = *usage->value;
        QCOMPARE(snapshot.plan, QStringLiteral("max"));
        // Dated when the reply arrived.
        QVERIFY(snapshot.fetchedAt >= asked && snapshot.fetchedAt <= m_clock.now());
        // The reset time keeps its 250 milliseconds and is read as UTC.
        const QList<UsageWindow> expected{
            UsageWindow::session(12.5, QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0, 250), Qt::UTC)),
            UsageWindow::week(40), UsageWindow::model("Opus", 3), UsageWindow::model("Sonnet", 7)};
        QCOMPARE(snapshot.windows, expected);

        const QJsonArray args = logEntries(claude, "args").first().value("args").toArray();
        QCOMPARE(args.toVariantList(), QVariant(ClaudeUsageClient::usageArguments()).toList());
        const QJsonObject env = logEntries(claude, "env").first().value("env").toObject();
        QCOMPARE(env.value("CLAUDE_CONFIG_DIR").toString(), "/h/.claude-work");
        // The child's environment holds only these keys; any other key fails the test with its
        // name.
        for (const QString &key : env.keys())
            QVERIFY2(
                QStringList({"HOME", "USER", "LOGNAME", "PATH", "LANG", "TMPDIR", "CLAUDE_CONFIG_DIR"}).contains(key),
                qPrintable(key));
        // Exactly two lines were read. The second is re-serialised compactly, and QJsonObject
        // sorts its keys, so the comparison does not depend on the order in which the client wrote
        // them.
        const QList<QJsonObject> read = logEntries(claude, "read");
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).value("read").toObject().value("request_id").toString(), "i1");
        QCOMPARE(
            QJsonDocument(read.at(1).value("read").toObject()).toJson(QJsonDocument::Compact),
            R"({"request":{"skip_behaviors":true,"subtype":"get_usage"},"request_id":"u1","type":"control_request"})");
    }

    // Each row gives a fake body, the expected error kind as an int, and the message. A sign-in
    // phrase in the error text or on standard error gives signedOut, rate_limits_available false
    // gives unavailable, and a 257-byte plan is rejected.
    void usageFailures_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("oauth token in the error") << R"(recv(); recv()
send({"type": "control_response", "response": {"request_id": "u1", "subtype": "error", "error": "OAuth Token has expired"}})
hang())" << int(UsageError::Kind::signedOut) << "Signed out.";
        QTest::newRow("error without text") << R"(recv(); recv()
send({"type": "control_response", "response": {"request_id": "u1", "subtype": "error"}})
hang())" << int(UsageError::Kind::protocolError)
                                            << "Unexpected CLI reply: control request failed";
        QTest::newRow("exits early, silent")
            << "send({'type': 'system'})\nsys.exit(0)\n"
            << int(UsageError::Kind::protocolError) << "Unexpected CLI reply: claude exited before answering";
        QTest::newRow("exits early, stderr names a sign-in problem")
            << "sys.stderr.write('Error: Invalid API key\\n')\nsys.exit(1)\n"
            << int(UsageError::Kind::signedOut) << "Signed out.";
        QTest::newRow("no plan limits") << R"(recv(); recv()
send({"type": "control_response", "response": {"request_id": "u1", "subtype": "success", "response": {"rate_limits_available": False, "rate_limits": {}}}})
hang())" << int(UsageError::Kind::unavailable)
                                        << "No plan limits for this login.";
        QTest::newRow("no rate_limits") << R"(recv(); recv()
send({"type": "control_response", "response": {"request_id": "u1", "subtype": "success"}})
hang())" << int(UsageError::Kind::protocolError)
                                        << "Unexpected CLI reply: get_usage reply has no rate_limits";
        QTest::newRow("plan past a short line") << R"(recv(); recv()
send({"type": "control_response", "response": {"request_id": "u1", "subtype": "success", "response": {"subscription_type": "p" * 257, "rate_limits": {"five_hour": {"utilization": 1}}}}})
hang())" << int(UsageError::Kind::protocolError) << "Unexpected CLI reply: the plan name is longer than 256 bytes";
    }
    void usageFailures()
    {
        QFETCH(QString, body);
        QFETCH(int, kind);
        QFETCH(QString, message);
        FakeExecutable claude(fakeCLIScript(body), QStringLiteral("claude"));
        ClaudeUsageClient client = makeClient(claude.path());
        const auto usage = startTask(client.usage(UsageAccount{}));
        QTRY_VERIFY(usage->finished);
        QCOMPARE(int(usage->errorAs<UsageError>()->kind()), kind);
        QCOMPARE(usage->errorAs<UsageError>()->message(), message);
    }

    // A tool that writes its error and exits without answering is reported with its own
    // words, whichever of its ends the app notices first.
    void exitingToolShowsItsError_data() { ExitingCLI::addOrders(); }
    // ExitingCLI::launcher holds the fake at one of three points relative to the first request.
    // Every order must give the same message: the tool's line from standard error behind the usual
    // prefix.
    void exitingToolShowsItsError()
    {
        QFETCH(ExitingCLI::Order, order);
        FakeExecutable claude(
            fakeCLIScript(ExitingCLI::body(order, QStringLiteral(R"("error: unknown option '--strict-mcp-config'")"))),
            QStringLiteral("claude"));
        ClaudeUsageClient client = makeClient(claude.path(), ExitingCLI::launcher(m_clock, order));
        const auto usage = startTask(client.usage(UsageAccount{}));
        QTRY_VERIFY(usage->finished);
        QVERIFY(usage->errorAs<UsageError>());
        QCOMPARE(usage->errorAs<UsageError>()->kind(), UsageError::Kind::protocolError);
        QCOMPARE(usage->errorAs<UsageError>()->message(),
                 "Unexpected CLI reply: error: unknown option '--strict-mcp-config'");
    }

    // The tool's own error text is kept as one line of at most 300 UTF-8 bytes, cut at a
    // character with an ellipsis, however long the tool made it.
    void errorTextIsKeptAsACutLine_data()
    {
        // The ellipsis takes 3 UTF-8 bytes, so 297 'e' plus it makes 300. é takes 2 bytes, so 148
        // of them plus the ellipsis is 299, while 149 would be 301. Two 4-byte characters after
        // 296 'a' do not fit beside the ellipsis and are dropped whole. Spaces before the cut are
        // trimmed, as are line breaks, tabs and control bytes.
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("kept");
        QTest::newRow("900 KB") << "'e' * 900000" << QString(297, 'e') + QStringLiteral("\u2026");
        QTest::newRow("at the bound") << "'x' * 300" << QString(300, 'x');
        QTest::newRow("lines, tabs and controls") << R"('  first line\r\nsecond\tline\x1b[31m\x00 ' + '\n' * 1000)"
                                                  << QStringLiteral("first line second line [31m");
        QTest::newRow("two-byte characters")
            << "'\u00e9' * 200" << QString(148, QChar(0xE9)) + QStringLiteral("\u2026");
        QTest::newRow("a pair of surrogates at the cut")
            << "'a' * 296 + '\U0001F600' * 2" << QString(296, 'a') + QStringLiteral("\u2026");
        QTest::newRow("spaces before the cut")
            << "'a' * 296 + ' ' * 5 + 'b' * 10" << QString(296, 'a') + QStringLiteral("\u2026");
    }
    // Each row's error is a Python expression pasted into the fake's reply as the error value.
    void errorTextIsKeptAsACutLine()
    {
        QFETCH(QString, error);
        QFETCH(QString, kept);
        FakeExecutable claude(fakeCLIScript(QStringLiteral(R"(recv(); recv()
send({"type": "control_response", "response": {"request_id": "u1", "subtype": "error", "error": %1}})
hang()
)")
                                                .arg(error)),
                              QStringLiteral("claude"));
        ClaudeUsageClient client = makeClient(claude.path());
        const auto usage = startTask(client.usage(UsageAccount{}));
        QTRY_VERIFY(usage->finished);
        const std::optional<UsageError> failure = usage->errorAs<UsageError>();
        QVERIFY(failure);
        QCOMPARE(failure->kind(), UsageError::Kind::protocolError);
        QCOMPARE(failure->detail(), kept);
        // Checks the byte bound by itself, apart from the expected text.
        QVERIFY(failure->detail().toUtf8().size() <= UsageErrorText::reasonBytes);
        QCOMPARE(failure->message(), "Unexpected CLI reply: " + kept);
    }

    // A tool that never answers: the conversation ends at its limit, with the child gone.
    void usageTimesOut()
    {
        // The fake ignores SIGTERM and never answers, so only the client's limit ends the query.
        FakeExecutable claude(fakeCLIScript("import signal\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\nhang()\n"),
                              QStringLiteral("claude"));
        ClaudeUsageClient client = makeClient(claude.path());
        const auto usage = startTask(client.usage(UsageAccount{}));
        // Waits until the fake has logged its environment, so the clock moves only once the child
        // is running.
        QTRY_VERIFY(!logEntries(claude, "env").isEmpty());
        // 19 s of the 20 s limit: the query must still be open.
        m_clock.advance(19s);
        QVERIFY(!usage->finished);
        // Each poll advances the clock 500 ms and still lets the condition hold, so time keeps
        // moving past the limit (19.5 s, then 20 s) until the task finishes.
        QTRY_VERIFY(stepClock() && usage->finished);
        QCOMPARE(usage->errorAs<UsageError>()->kind(), UsageError::Kind::timedOut);
    }

    // An empty path makes locate return nothing, and a path that cannot be started fails at
    // launch. Both must report cliMissing, through usage() and through identity() respectively.
    void missingTool()
    {
        ClaudeUsageClient absent = makeClient(QString());
        const auto usage = startTask(absent.usage(UsageAccount{}));
        QTRY_VERIFY(usage->finished);
        QCOMPARE(*usage->errorAs<UsageError>(), UsageError::cliMissing(UsageProvider::claude));
        ClaudeUsageClient unstartable = makeClient(QStringLiteral("/nonexistent/claude"));
        const auto identity = startTask(unstartable.identity(UsageAccount{}));
        QTRY_VERIFY(identity->finished);
        QCOMPARE(*identity->errorAs<UsageError>(), UsageError::cliMissing(UsageProvider::claude));
    }

    // result is "|email|plan|organization" with empty text for absent fields, "none" for no
    // identity, or the error text.
    void identity_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("result");
        // The warning a rejected field leaves in the log: the field and its size, never its text.
        QTest::addColumn<QString>("logged");
        // A logged-out reply with exit 1 is no identity, not an error. Text with exit 1 reports
        // the exit code, and text with exit 0 is an unexpected reply.
        QTest::newRow("plan only") << R"({"loggedIn": true, "subscriptionType": "pro"})" << 0 << "||pro|" << QString();
        QTest::newRow("everything")
            << R"({"loggedIn": true, "email": "a@x", "subscriptionType": "max", "orgName": "O"})" << 0 << "|a@x|max|O"
            << QString();
        QTest::newRow("logged out, exit 1") << R"({"loggedIn": false})" << 1 << "none" << QString();
        QTest::newRow("text, exit 1") << "Not logged in" << 1 << "The CLI exited with code 1." << QString();
        QTest::newRow("text, exit 0") << "hello" << 0 << "Unexpected CLI reply: auth status wasn't JSON" << QString();

        // An e-mail address is at most 320 bytes, a plan or organisation name one short line
        // (256 bytes); a reply past either is no identity at all.
        const QString email320 = QString(308, 'a') + "@example.com";
        const QString name256(256, 'n');
        const auto status = [](const QString &email, const QString &plan, const QString &organization) {
            return QString::fromUtf8(QJsonDocument(QJsonObject{{"loggedIn", true},
                                                               {"email", email},
                                                               {"subscriptionType", plan},
                                                               {"orgName", organization}})
                                         .toJson(QJsonDocument::Compact));
        };
        // The warning names the field, its size in bytes and the bound, never the text.
        const QString past = QStringLiteral("warning: Claude reported %1 of %2 bytes, past the %3 one can have; "
                                            "the reply was set aside.");
        QTest::newRow("every field at its bound")
            << status(email320, name256, name256) << 0 << "|" + email320 + "|" + name256 + "|" + name256 << QString();
        QTest::newRow("e-mail a byte past its bound")
            << status("a" + email320, "max", "O") << 0
            << "Unexpected CLI reply: the e-mail address is longer than 320 bytes"
            << past.arg("an e-mail address").arg(321).arg(320);
        // 161 characters but 322 UTF-8 bytes: the bound counts bytes, not characters.
        QTest::newRow("e-mail of 161 two-byte characters")
            << status(QString(161, QChar(0xE9)), "max", "O") << 0
            << "Unexpected CLI reply: the e-mail address is longer than 320 bytes"
            << past.arg("an e-mail address").arg(322).arg(320);
        // With exit 1 the oversized field is still what is reported, not the exit code.
        QTest::newRow("e-mail past its bound, exit 1")
            << status("a" + email320, "max", "O") << 1
            << "Unexpected CLI reply: the e-mail address is longer than 320 bytes"
            << past.arg("an e-mail address").arg(321).arg(320);
        QTest::newRow("plan a byte past its bound")
            << status("a@x", name256 + "n", "O") << 0 << "Unexpected CLI reply: the plan name is longer than 256 bytes"
            << past.arg("a plan name").arg(257).arg(256);
        QTest::newRow("organization a byte past its bound")
            << status("a@x", "max", name256 + "n") << 0
            << "Unexpected CLI reply: the organization name is longer than 256 bytes"
            << past.arg("an organization name").arg(257).arg(256);
    }
    // output becomes a Python string literal by serialising it as a one-element JSON array and
    // stripping the brackets. The fake asserts its arguments, so a wrong command line makes it
    // fail instead of answering.
    void identity()
    {
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        QFETCH(QString, result);
        QFETCH(QString, logged);
        // Captures warnings from this category; each row expects none, or its one warning.
        const LogCapture log({QStringLiteral("Varnelo.Usage")});
        FakeExecutable claude(
            fakeCLIScript(QStringLiteral("assert sys.argv[1:] == ['auth', 'status', '--json']\n"
                                         "raw(%1)\nsys.exit(%2)\n")
                              .arg(QString::fromUtf8(QJsonDocument(QJsonArray{output}).toJson(QJsonDocument::Compact))
                                       .mid(1)
                                       .chopped(1))
                              .arg(exitCode)),
            QStringLiteral("claude"));
        ClaudeUsageClient client = makeClient(claude.path());
        const auto identity = startTask(client.identity(UsageAccount{}));
        QTRY_VERIFY(identity->finished);
        QString got;
        if (identity->error)
            got = identity->errorText();
        else if (!*identity->value)
            got = "none";
        else
            got = "|" + (*identity->value)->emailText() + "|" + (*identity->value)->planText() + "|" +
                  (*identity->value)->organizationText();
        QCOMPARE(got, result);
        QCOMPARE(log.lines(), logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    // A tool whose sign-in status passes the output limit is there all the same: its
    // answer is an unexpected one, not a missing tool.
    void identityPastTheOutputLimit()
    {
        // The e-mail alone is outputLimit bytes, so the output passes the limit before the closing
        // quote is written.
        FakeExecutable claude(fakeCLIScript(QStringLiteral("assert sys.argv[1:] == ['auth', 'status', '--json']\n"
                                                           "raw('{\"loggedIn\": true, \"email\": \"' + 'a' * %1)\n"
                                                           "raw('\"}')\n")
                                                .arg(ProcessRunner::outputLimit)),
                              QStringLiteral("claude"));
        ClaudeUsageClient client = makeClient(claude.path());
        const auto identity = startTask(client.identity(UsageAccount{}));
        QTRY_VERIFY(identity->finished);
        QVERIFY(identity->error);
        QCOMPARE(identity->errorAs<UsageError>()->kind(), UsageError::Kind::protocolError);
        QCOMPARE(QString(identity->errorText()),
                 "Unexpected CLI reply: claude wrote more than 16 MB of output; it was stopped.");
    }

    void parserWindows_data()
    {
        // Each row is a rate_limits object and the windows it gives, as id=percent with @reset in
        // UTC when present. A non-object among the models drops every model window, and text
        // utilization drops the window. A numeric reset, or one without an offset, keeps the
        // window but loses the reset.
        QTest::addColumn<QString>("limits");
        QTest::addColumn<QStringList>("windows");
        QTest::newRow("legacy sonnet alone")
            << R"({"seven_day_sonnet":{"utilization":7}})" << QStringList{"model.Sonnet=7"};
        QTest::newRow("empty display name skipped")
            << R"({"model_scoped":[{"display_name":"","utilization":1},{"display_name":"Haiku","utilization":2}]})"
            << QStringList{"model.Haiku=2"};
        QTest::newRow("a number among the models voids them")
            << R"({"model_scoped":[{"display_name":"Opus","utilization":1},5]})" << QStringList{};
        QTest::newRow("utilization as text") << R"({"five_hour":{"utilization":"12"}})" << QStringList{};
        QTest::newRow("numeric reset time")
            << R"({"seven_day":{"utilization":5,"resets_at":1767225600}})" << QStringList{"week=5"};
        QTest::newRow("reset without offset")
            << R"({"seven_day":{"utilization":5,"resets_at":"2026-01-01T00:00:00"}})" << QStringList{"week=5"};
        QTest::newRow("reset with offset")
            << R"({"seven_day":{"utilization":5,"resets_at":"2026-01-01T02:00:00+02:00"}})"
            << QStringList{"week=5@2026-01-01T00:00:00Z"};
    }
    void parserWindows()
    {
        QFETCH(QString, limits);
        QFETCH(QStringList, windows);
        // The parser is given the response object with the limits under rate_limits, as in a
        // get_usage reply.
        const QJsonObject response{{"rate_limits", QJsonDocument::fromJson(limits.toUtf8()).object()}};
        QStringList got;
        for (const UsageWindow &window : ClaudeUsageParser::snapshot(response, m_clock.now()).windows) {
            QString text = window.id() + "=" + QString::number(window.percent);
            if (window.resetsAt)
                text += "@" + window.resetsAt->toString(Qt::ISODate);
            got.append(text);
        }
        QCOMPARE(got, windows);
    }

private:
    // An empty path makes locate yield nothing. Without a launcher, real processes are started on
    // the test's clock. The 20 s limit is the one usageTimesOut steps past.
    ClaudeUsageClient makeClient(const QString &path, JSONLineChannelFactory launcher = {})
    {
        UsageLocate locate = [path](UsageProvider) -> QCoro::Task<std::optional<QString>> {
            co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
        };
        if (!launcher)
            launcher = JSONLineProcess::launcher(m_clock);
        return ClaudeUsageClient({locate, launcher, ClaudeUsageClient::defaultOneShot, 20s}, m_clock);
    }

    // Returns true so it can sit inside a QTRY condition and advance time on every poll.
    bool stepClock()
    {
        m_clock.advance(500ms);
        return true;
    }

    // The clock shared by the client and its launchers; the tests move it by hand.
    FakeClock m_clock;
};

VARNELO_TEST_MAIN(TestClaudeUsageClient)
#include "tst_claudeusageclient.moc"
