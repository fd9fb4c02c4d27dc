#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/CLILocator.h"

#include <QSet>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

// The locator with an injected clock, file test and shell: it touches neither the disk nor a process.
class TestCLILocator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_executables.clear();
        m_shellOutput.reset();
        m_shellCalls = 0;
    }

    void fixedFoldersInOrder()
    {
        m_executables = {"/opt/homebrew/bin/claude", "/home/me/.local/bin/claude", "/usr/local/bin/codex"};
        CLILocator locator = makeLocator();
        QCOMPARE(find(locator, UsageProvider::claude), "/home/me/.local/bin/claude");
        QCOMPARE(find(locator, UsageProvider::codex), "/usr/local/bin/codex");
        QCOMPARE(m_shellCalls, 0);
    }

    void shellOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        QTest::newRow("profile noise, path, blank") << "Welcome!\n/srv/tools/claude\n\n"
                                                    << "/srv/tools/claude";
        QTest::newRow("crlf and spaces") << "\t/srv/tools/claude  \r\n"
                                         << "/srv/tools/claude";
        QTest::newRow("alias last") << "/srv/tools/claude\nclaude: aliased to x\n" << QString();
        QTest::newRow("relative last") << "/srv/tools/claude\nclaude\n" << QString();
        QTest::newRow("not executable") << "/srv/other/claude\n" << QString();
    }
    void shellOutput()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        m_executables = {"/srv/tools/claude"};
        m_shellOutput = output;
        CLILocator locator = makeLocator();
        QCOMPARE(find(locator, UsageProvider::claude), expected);
        QCOMPARE(m_shellCalls, 1);
    }

    // A miss is kept for 300 s; invalidate() forgets it at once.
    void missIsKept()
    {
        CLILocator locator = makeLocator();
        QCOMPARE(find(locator, UsageProvider::codex), QString());
        m_clock.advance(299s);
        QCOMPARE(find(locator, UsageProvider::codex), QString());
        QCOMPARE(m_shellCalls, 1);
        m_clock.advance(1s);
        QCOMPARE(find(locator, UsageProvider::codex), QString());
        QCOMPARE(m_shellCalls, 2);

        m_clock.advance(10s);
        m_executables = {"/usr/local/bin/codex"};
        locator.invalidate();
        QCOMPARE(find(locator, UsageProvider::codex), "/usr/local/bin/codex");
    }

    // A found path is re-checked on every call; once gone, a new search records a miss.
    void hitIsRechecked()
    {
        m_executables = {"/usr/local/bin/claude"};
        CLILocator locator = makeLocator();
        QCOMPARE(find(locator, UsageProvider::claude), "/usr/local/bin/claude");
        m_executables = {"/home/me/.local/bin/claude", "/usr/local/bin/claude"};
        QCOMPARE(find(locator, UsageProvider::claude), "/usr/local/bin/claude");
        m_executables.clear();
        QCOMPARE(find(locator, UsageProvider::claude), QString());
        QCOMPARE(m_shellCalls, 1);
        m_executables = {"/usr/local/bin/claude"};
        QCOMPARE(find(locator, UsageProvider::claude), QString());
    }

    void loginShellIsTheUsersOwn() { QVERIFY(CLILocator::loginShell().startsWith('/')); }

private:
    CLILocator makeLocator()
    {
        return CLILocator(
            QStringLiteral("/home/me"), m_clock, [this](const QString &path) { return m_executables.contains(path); },
            [this](QString) -> QCoro::Task<std::optional<QString>> {
                ++m_shellCalls;
                co_return m_shellOutput;
            });
    }

    QString find(CLILocator &locator, UsageProvider provider)
    {
        const auto found = startTask(locator.path(provider));
        [&] { QTRY_VERIFY(found->finished); }();
        return found->value && *found->value ? **found->value : QString();
    }

    FakeClock m_clock;
    QSet<QString> m_executables;
    std::optional<QString> m_shellOutput;
    int m_shellCalls = 0;
};

VARNELO_TEST_MAIN(TestCLILocator)
#include "tst_clilocator.moc"
