#include "support/FakeClock.h"
#include "support/FakeExecutable.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/ChildProcess.h"
#include "usage/JSONLineChannel.h"
#include "usage/UsageClientSupport.h"

#include <QJsonArray>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

QCoro::Task<QList<QJsonObject>> collect(AsyncQueue<QJsonObject> lines)
{
    QList<QJsonObject> all;
    while (true) {
        std::optional<QJsonObject> line = co_await lines.next();
        if (!line)
            co_return all;
        all.append(*line);
    }
}

} // namespace

// Framing, routing and the reader over real pipes, and conversations under a limit.
class TestJSONLineChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitter_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("cut inside a key") << QList<QByteArray>{"{\"a\":1}\n{\"b", "c\":", "2}\n"}
                                          << QList<QByteArray>{"{\"a\":1}", "{\"bc\":2}"} << QByteArray();
        QTest::newRow("crlf and bare cr")
            << QList<QByteArray>{"x\r\n\r\n\ny\n"} << QList<QByteArray>{"x", "y"} << QByteArray();
        QTest::newRow("no final feed") << QList<QByteArray>{"x\n{\"z\":1}"} << QList<QByteArray>{"x"}
                                       << QByteArray("{\"z\":1}");
    }
    void splitter()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, rest);
        LineSplitter splitter(1024);
        QList<QByteArray> got;
        for (const QByteArray &chunk : chunks)
            got += splitter.append(chunk);
        QCOMPARE(got, lines);
        QCOMPARE(splitter.flush().value_or(QByteArray()), rest);
    }

    void splitterLimit()
    {
        LineSplitter exact(8);
        QCOMPARE(exact.append("12345678"), QList<QByteArray>());
        LineSplitter over(8);
        // The lines finished in the same chunk are lost with the overflow.
        QVERIFY_THROWS_EXCEPTION(LineSplitter::Overflow, over.append("ok\n123456789"));
        // A complete long line arriving with its feed passes.
        LineSplitter whole(8);
        QCOMPARE(whole.append("1234567890\n"), QList<QByteArray>{"1234567890"});
    }

    // JSON objects pass in order; junk, arrays and blank lines become notes (the last 20).
    void routingAndNotes()
    {
        QString script = QStringLiteral("echo '{\"n\":1}'\necho '[1,2]'\necho '   '\necho ''\n");
        for (int i = 0; i < 21; ++i)
            script += QStringLiteral("echo 'junk %1'\n").arg(i);
        script += QStringLiteral("echo 'on stderr' >&2\nprintf '{\"n\":2}'\n");
        FakeExecutable tool(script);
        auto channel = std::make_shared<JSONLineProcess>(ChildProcess::start(m_clock, tool.path(), {}, {}),
                                                         JSONLineProcess::defaultLineLimit);
        const auto lines = startTask(collect(channel->lines()));
        QTRY_VERIFY(lines->finished);
        QCOMPARE(lines->value->size(), 2);
        QCOMPARE(lines->value->at(1).value("n").toInt(), 2);
        QCOMPARE(channel->notes().size(), 20);
        QCOMPARE(channel->notes().last(), "junk 20");
        QTRY_VERIFY(channel->diagnostics().startsWith("on stderr\njunk 1\n"));
        QVERIFY(channel->diagnostics().endsWith("junk 20"));
    }

    void overflowStopsReading()
    {
        FakeExecutable tool(QStringLiteral("#!/usr/bin/python3\nimport sys, time\n"
                                           "sys.stdout.write('{\"n\":1}\\n' + 'x' * 1048577)\nsys.stdout.flush()\n"
                                           "time.sleep(30)\n"));
        auto child = ChildProcess::start(m_clock, tool.path(), {}, {{"PATH", "/usr/bin:/bin"}});
        auto channel = std::make_shared<JSONLineProcess>(child, JSONLineProcess::defaultLineLimit);
        const auto lines = startTask(collect(channel->lines()));
        // The child ignores its closed input, so the end goes through SIGTERM.
        QTRY_COMPARE(m_clock.activeTimerCount(), 1);
        m_clock.advance(500ms);
        QTRY_VERIFY(lines->finished);
        QVERIFY(child->hasExited());
        QCOMPARE(channel->notes().last(), "CLI output line too long (over 1048576 bytes); stopped reading.");
    }

    void sendWritesOneCompactLine()
    {
        FakeExecutable tool(QStringLiteral("read line\necho \"$line\" > \"$FAKE_LOG\"\n"));
        auto channel = std::make_shared<JSONLineProcess>(ChildProcess::start(m_clock, tool.path(), {}, {}), 1024);
        channel->send({{"a", QJsonArray{1, "x"}}});
        QTRY_COMPARE(tool.log(), "{\"a\":[1,\"x\"]}\n");
        QVERIFY_THROWS_EXCEPTION(JSONLineProcess::EncodingError, channel->send({{"n", qQNaN()}}));
        const auto closing = startTask(channel->close());
        QTRY_VERIFY(closing->finished);
        QVERIFY_THROWS_EXCEPTION(ChildProcess::WriteError, channel->send({{"late", true}}));
    }

    void readerKeepsUnmatchedLines()
    {
        AsyncQueue<QJsonObject> lines;
        JSONLineReader reader(lines);
        for (int i = 0; i < 201; ++i)
            lines.push({{"n", i}});
        lines.push({{"want", 1}});
        const auto wanted = startTask(reader.next([](const QJsonObject &o) { return o.contains("want"); }));
        QTRY_VERIFY(wanted->finished);
        QCOMPARE(reader.pendingCount(), 200);
        // The oldest was pushed out; a pending match is returned before anything new is read.
        lines.push({{"n", 999}});
        const auto first = startTask(reader.next([](const QJsonObject &o) { return o.value("n").toInt() <= 1; }));
        QTRY_VERIFY(first->finished);
        QCOMPARE((*first->value)->value("n").toInt(), 1);
        lines.close();
        const auto none = startTask(reader.next([](const QJsonObject &o) { return o.contains("never"); }));
        QTRY_VERIFY(none->finished);
        QVERIFY(!none->value->has_value());
    }

    // A conversation that runs into its limit ends the child and reports the time-out;
    // one that fails first reports its own error; the child is gone either way.
    void converse()
    {
        FakeExecutable hanging(QStringLiteral("trap '' TERM\nexec sleep 30\n"));
        auto child = ChildProcess::start(m_clock, hanging.path(), {}, {});
        auto channel = std::make_shared<JSONLineProcess>(child, 1024);
        const auto talk = startTask(UsageClientSupport::converse<int>(
            m_clock, channel, 20s, [](std::shared_ptr<JSONLineChannel> open) -> QCoro::Task<int> {
                JSONLineReader reader(open->lines());
                auto reading = reader.next([](const QJsonObject &) { return true; });
                const std::optional<QJsonObject> line = co_await std::move(reading);
                if (!line)
                    throw UsageError::protocolError(QStringLiteral("ended"));
                co_return 1;
            }));
        m_clock.advance(19s);
        QVERIFY(!talk->finished);
        // The limit, then the child's grace periods pass as the clock moves on.
        QTRY_VERIFY(stepClock() && talk->finished);
        QCOMPARE(talk->errorAs<UsageError>()->kind(), UsageError::Kind::timedOut);
        QVERIFY(child->hasExited());

        FakeExecutable quick(QStringLiteral("cat > /dev/null\n"));
        auto quickChild = ChildProcess::start(m_clock, quick.path(), {}, {});
        const auto failing =
            startTask(UsageClientSupport::converse<int>(m_clock, std::make_shared<JSONLineProcess>(quickChild, 1024),
                                                        20s, [](std::shared_ptr<JSONLineChannel>) -> QCoro::Task<int> {
                                                            throw UsageError::signedOut();
                                                            co_return 0;
                                                        }));
        QTRY_VERIFY(failing->finished);
        QCOMPARE(failing->errorAs<UsageError>()->kind(), UsageError::Kind::signedOut);
        QVERIFY(quickChild->hasExited());
    }

private:
    bool stepClock()
    {
        m_clock.advance(500ms);
        return true;
    }

    FakeClock m_clock;
};

VARNELO_TEST_MAIN(TestJSONLineChannel)
#include "tst_jsonlinechannel.moc"
