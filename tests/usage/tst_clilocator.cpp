#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/CLILocator.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Puts PATH back as it was when the test is done with it.
class PathGuard
{
public:
    PathGuard()
        : m_saved(qgetenv("PATH"))
    {}
    ~PathGuard() { qputenv("PATH", m_saved); }
    PathGuard(const PathGuard &) = delete;
    PathGuard &operator=(const PathGuard &) = delete;

private:
    QByteArray m_saved;
};

// A small executable script named `name` in `folder`, made with its folders.
bool placeExecutable(const QString &folder, const QString &name)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + '/' + name);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\necho \"$0\"\n") < 0)
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// The locator with an injected clock, file test and shell: most cases touch neither the
// disk nor a process; the search of the app's own PATH uses real files in a temporary folder.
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

    // The usual folders come first, then the folders of the app's own PATH in their order,
    // then the login shell. The folders are real, with small scripts in them, and the
    // process's PATH names them.
    void ownPathBetweenUsualFoldersAndLoginShell_data()
    {
        QTest::addColumn<QStringList>("holders");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("shellCalls");
        // Folders by name: "usual" is home/.local/bin, "a" and "b" are on PATH, "shell" is
        // what the login shell answers, "cwd" is the working folder.
        QTest::newRow("usual folder wins") << QStringList{"usual", "a", "shell"} << QStringList{"a"} << "usual" << 0;
        QTest::newRow("own PATH found") << QStringList{"a", "shell"} << QStringList{"a"} << "a" << 0;
        QTest::newRow("first PATH folder wins") << QStringList{"a", "b", "shell"} << QStringList{"b", "a"} << "b" << 0;
        QTest::newRow("trailing slash and repeats") << QStringList{"b"} << QStringList{"a/", "a", "b/"} << "b" << 0;
        QTest::newRow("login shell last") << QStringList{"shell"} << QStringList{"a", "b"} << "shell" << 1;
        QTest::newRow("relative entries name no folder")
            << QStringList{"cwd", "shell"} << QStringList{".", "", "../cwd"} << "shell" << 1;
        QTest::newRow("nowhere") << QStringList{} << QStringList{"a"} << QString() << 1;
    }
    void ownPathBetweenUsualFoldersAndLoginShell()
    {
        QFETCH(QStringList, holders);
        QFETCH(QStringList, path);
        QFETCH(QString, expected);
        QFETCH(int, shellCalls);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString home = root.filePath("home");
        const QMap<QString, QString> folders{{"usual", home + "/.local/bin"},
                                             {"a", root.filePath("a")},
                                             {"b", root.filePath("b")},
                                             {"shell", root.filePath("shell")},
                                             {"cwd", root.filePath("cwd")}};
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(folder));
        for (const QString &holder : holders)
            QVERIFY(placeExecutable(folders.value(holder), "claude"));

        const PathGuard pathGuard;
        const QString savedCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folders.value("cwd")));
        const auto restoreCwd = qScopeGuard([&] { QDir::setCurrent(savedCwd); });
        QStringList entries;
        for (const QString &entry : path) {
            const QString name = entry.endsWith('/') ? entry.chopped(1) : entry;
            entries.append(folders.contains(name) ? folders.value(name) + (entry.endsWith('/') ? "/" : "") : entry);
        }
        qputenv("PATH", entries.join(':').toLocal8Bit());

        int calls = 0;
        const QString fromShell = folders.value("shell") + "/claude";
        // Of absolute paths only those in the temporary folder count, whatever this machine
        // has installed in /usr/local/bin or /opt/homebrew/bin; a relative one is tested as is.
        const QString prefix = root.path() + '/';
        CLILocator locator(
            home, m_clock,
            [prefix](const QString &file) {
                return (!file.startsWith('/') || file.startsWith(prefix)) && CLILocator::defaultIsExecutable(file);
            },
            [&calls, fromShell](QString) -> QCoro::Task<std::optional<QString>> {
                ++calls;
                co_return CLILocator::defaultIsExecutable(fromShell) ? std::optional<QString>(fromShell + "\n")
                                                                     : std::nullopt;
            });
        QCOMPARE(find(locator, UsageProvider::claude),
                 expected.isEmpty() ? QString() : folders.value(expected) + "/claude");
        QCOMPARE(calls, shellCalls);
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
