#include "EndlessOutputCLI.h"
#include "support/FakeClock.h"
#include "support/FakeExecutable.h"
#include "support/ResidentMemory.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/ChildProcess.h"
#include "usage/JSONLineChannel.h"
#include "usage/UsageClientSupport.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <csignal>
#include <functional>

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
        QTRY_VERIFY(child->hasExited());
        QVERIFY(lines->finished);
        QCOMPARE(channel->notes().last(), "CLI output line too long (over 1048576 bytes); stopped reading.");
    }

    // A CLI that writes on without end, ignoring SIGTERM or not: one endless line, or
    // JSON lines to a conversation that has its answer, or to a consumer that took one
    // and is busy. The channel stops reading at the line limit or as it is closed, and
    // decodes no further ahead than its consumer takes; what the CLI writes past that is
    // never held (its writes fail), and the lines end before the child does.
    void endlessOutputIsNotHeld_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("consumer");
        for (const QString &kind : {QStringLiteral("dies on SIGTERM"), QStringLiteral("ignores SIGTERM")}) {
            const QStringList term = kind.startsWith("ignores") ? QStringList{"ignores-term"} : QStringList();
            QTest::addRow("endless line, %s", qPrintable(kind)) << term << "reads all";
            QTest::addRow("lines after the answer, %s", qPrintable(kind))
                << QStringList{"json-lines"} + term << "answers and closes";
            QTest::addRow("lines nobody takes, %s", qPrintable(kind))
                << QStringList{"json-lines"} + term << "takes one";
        }
    }
    void endlessOutputIsNotHeld()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, consumer);
        FakeExecutable tool(endlessOutputCLI());
        QVERIFY(ResidentMemory::resetPeak());
        const qint64 before = ResidentMemory::current();
        auto child = ChildProcess::start(m_clock, tool.path(), arguments, {{"PATH", "/usr/bin:/bin"}});
        const auto killLeftover = qScopeGuard([child] {
            if (!child->hasExited())
                ::kill(child->processIdentifier(), SIGKILL);
        });
        auto channel = std::make_shared<JSONLineProcess>(child, JSONLineProcess::defaultLineLimit);
        const AsyncQueue<QJsonObject> lines = channel->lines();
        // The end of the child: the conversation's, or the close of the test.
        std::function<bool()> ended;
        // At most a line, the reads of an event-loop turn past it, and what the pipe holds;
        // for a consumer that takes nothing more, the child's output limit and the same.
        qint64 allowed = JSONLineProcess::defaultLineLimit + 4 * 1024 * 1024;
        if (consumer == "answers and closes") {
            const auto conversation = startTask(UsageClientSupport::converse<int>(
                m_clock, channel, 20s, [](std::shared_ptr<JSONLineChannel> open) -> QCoro::Task<int> {
                    JSONLineReader reader(open->lines());
                    auto reading = reader.next([](const QJsonObject &) { return true; });
                    const std::optional<QJsonObject> line = co_await std::move(reading);
                    co_return line ? 1 : 0;
                }));
            QTRY_VERIFY(lines.isClosed());
            ended = [conversation] { return conversation->finished && conversation->value == 1; };
        } else if (consumer == "takes one") {
            allowed = ChildProcess::outputLimit + 8 * 1024 * 1024;
            JSONLineReader reader(lines);
            const auto first = startTask(reader.next([](const QJsonObject &) { return true; }));
            QTRY_VERIFY(first->finished);
            QVERIFY(first->value->has_value());
        } else {
            const auto all = startTask(collect(lines));
            QTRY_VERIFY(all->finished);
            QVERIFY(all->value->isEmpty());
            QCOMPARE(channel->notes().last(), "CLI output line too long (over 1048576 bytes); stopped reading.");
        }
        QTRY_VERIFY_WITH_TIMEOUT(tool.log().startsWith("pipe closed") ||
                                     ResidentMemory::peak() - before > 2 * ChildProcess::outputLimit + allowed,
                                 60000);
        const qint64 grown = ResidentMemory::peak() - before;
        QVERIFY2(grown <= allowed || !ResidentMemory::exact, qPrintable(QStringLiteral("%1 MiB").arg(grown >> 20)));
        const qint64 written = tool.log().trimmed().section(' ', 3, 3).toLongLong();
        QVERIFY2(written <= allowed, qPrintable(tool.log()));
        // Decoded, and not taken: the lines of one read at most.
        QVERIFY2(lines.bufferedCount() <= 64 * 1024 / 3, qPrintable(QString::number(lines.bufferedCount())));
        QVERIFY(!child->hasExited());
        if (!ended) {
            const auto closing = startTask(channel->close());
            ended = [closing] { return closing->finished; };
        }
        QVERIFY(!ended());

        QTRY_VERIFY(stepClock() && ended());
        QVERIFY(child->hasExited());
        QVERIFY(ResidentMemory::peak() - before <= allowed || !ResidentMemory::exact);
        if (consumer == "takes one")
            QCOMPARE(channel->notes().last(), "CLI output too long (over 16777216 bytes); stopped reading.");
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
