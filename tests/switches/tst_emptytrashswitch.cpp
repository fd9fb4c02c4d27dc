#include "core/SwitchError.h"
#include "platform/linux/XdgTrash.h"
#include "platform/mac/FinderTrash.h"
#include "support/FakeExecutable.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/EmptyTrashSwitch.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

constexpr int hangLimitMs = 20000;
const QString lockedMessage = QStringLiteral("Some items in the Trash are locked and couldn't be deleted.");
const QString lockedRecovery = QStringLiteral(
    "Unlock them (select in Trash → File → Get Info → uncheck Locked) or delete them manually, then try again.");

template <typename T> std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task)
{
    auto outcome = startTask(std::move(task));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs); }();
    return outcome;
}

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// The Empty Trash switch over the XDG Trash in a temporary XDG_DATA_HOME with a fake gio,
// and over the Finder script with a fake osascript.
class TestEmptyTrashSwitch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dataHome;
    QString m_files;

    // Puts `count` visible files in the Trash.
    void trash(int count)
    {
        QVERIFY(QDir().mkpath(m_files));
        for (int index = 0; index < count; ++index)
            touch(QDir(m_files).filePath(QStringLiteral("file %1.txt").arg(index)));
    }

private Q_SLOTS:
    void init()
    {
        m_dataHome = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", m_dataHome->path().toUtf8());
        m_files = m_dataHome->filePath(QStringLiteral("Trash/files"));
    }

    void cleanup()
    {
        qunsetenv("XDG_DATA_HOME");
        m_dataHome.reset();
        ToolPaths::reset();
    }

    void theTrashFollowsXdgDataHome()
    {
        QCOMPARE(XdgTrash::filesFolder(), m_files);
        qputenv("XDG_DATA_HOME", "relative/share");
        QCOMPARE(XdgTrash::filesFolder(), QDir::home().filePath(QStringLiteral(".local/share/Trash/files")));
    }

    void subtitleCountsTheVisibleEntries_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("extras");
        QTest::addColumn<QString>("subtitle");

        QTest::newRow("empty") << 0 << false << "";
        QTest::newRow("one file") << 1 << false << "1 item";
        QTest::newRow("twelve files") << 12 << false << "12 items";
        // A hidden file is left out; a folder and a dangling link are entries like any other.
        QTest::newRow("hidden, folder and link") << 1 << true << "3 items";
    }
    void subtitleCountsTheVisibleEntries()
    {
        QFETCH(int, files);
        QFETCH(bool, extras);
        QFETCH(QString, subtitle);
        trash(files);
        if (extras) {
            touch(QDir(m_files).filePath(QStringLiteral(".hidden")));
            QVERIFY(QDir(m_files).mkdir(QStringLiteral("a folder")));
            QVERIFY(QFile::link(QStringLiteral("/nonexistent/target"), QDir(m_files).filePath(QStringLiteral("link"))));
        }
        EmptyTrashSwitch emptyTrash(std::make_unique<XdgTrash>(), SwitchKind::action);
        QVERIFY(!emptyTrash.subtitle());

        QSignalSpy changed(&emptyTrash, &SwitchToggle::subtitleChanged);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));
        QCOMPARE(emptyTrash.subtitle().value_or(QString()), subtitle);
        QCOMPARE(changed.size(), subtitle.isEmpty() ? 0 : 1);
    }

    void aMissingTrashCountsNothing()
    {
        EmptyTrashSwitch emptyTrash(std::make_unique<XdgTrash>(), SwitchKind::action);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));
        QVERIFY(!emptyTrash.subtitle());
    }

    void onEmptiesTheTrashThroughGio()
    {
        trash(2);
        FakeExecutable gio(QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$FAKE_LOG\"; done\n"
                                          "rm -rf \"$XDG_DATA_HOME/Trash/files\"/*"),
                           QStringLiteral("gio"));
        gio.installAs(ToolPaths::Tool::Gio);
        EmptyTrashSwitch emptyTrash(std::make_unique<XdgTrash>(), SwitchKind::action);
        QCOMPARE(emptyTrash.kind(), SwitchKind::action);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));
        QCOMPARE(emptyTrash.subtitle(), std::optional<QString>("2 items"));

        // Off does nothing.
        QVERIFY(finish(emptyTrash.setOn(false))->value);
        QCOMPARE(gio.log(), QString());

        const auto on = finish(emptyTrash.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        QCOMPARE(gio.log(), QStringLiteral("[trash][--empty]"));
        QVERIFY(!emptyTrash.subtitle());
        QCOMPARE(QDir(m_files).isEmpty(), true);
    }

    void aFailureKeepsTheCount_data()
    {
        QTest::addColumn<QString>("stderr");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("recovery");

        QTest::newRow("gio's own words") << "gio: file:///x: Error removing file: Permission denied\\n"
                                         << "gio: file:///x: Error removing file: Permission denied"
                                         << "";
        QTest::newRow("silent") << ""
                                << "Couldn't empty the Trash."
                                << "";
        QTest::newRow("a locked item") << "gio: file:///x: Error removing file: File is LOCKED" << lockedMessage
                                       << lockedRecovery;
    }
    void aFailureKeepsTheCount()
    {
        QFETCH(QString, stderr);
        QFETCH(QString, message);
        QFETCH(QString, recovery);
        trash(3);
        FakeExecutable gio(QStringLiteral("printf '%1' >&2; exit 2").arg(stderr), QStringLiteral("gio"));
        gio.installAs(ToolPaths::Tool::Gio);
        EmptyTrashSwitch emptyTrash(std::make_unique<XdgTrash>(), SwitchKind::action);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));

        const auto on = finish(emptyTrash.setOn(true));
        const auto error = on->errorAs<UserError>();
        QVERIFY2(error, on->errorText().constData());
        QCOMPARE(error->message(), message);
        QCOMPARE(error->recovery().value_or(QString()), recovery);
        QCOMPARE(emptyTrash.subtitle(), std::optional<QString>("3 items"));
    }

    void theFinderScriptRunsAsOneArgument()
    {
        const QString script = QStringLiteral("tell application \"Finder\"\n"
                                              "    set previousWarning to warns before emptying of trash\n"
                                              "    set warns before emptying of trash to false\n"
                                              "    try\n"
                                              "        empty trash\n"
                                              "        set warns before emptying of trash to previousWarning\n"
                                              "    on error errorMessage number errorNumber\n"
                                              "        set warns before emptying of trash to previousWarning\n"
                                              "        error errorMessage number errorNumber\n"
                                              "    end try\n"
                                              "end tell");
        FakeExecutable osascript(
            QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$FAKE_LOG\"; done\necho ignored"),
            QStringLiteral("osascript"));
        osascript.installAs(ToolPaths::Tool::Osascript);
        EmptyTrashSwitch emptyTrash(std::make_unique<FinderTrash>(m_files), SwitchKind::action);

        const auto on = finish(emptyTrash.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        QCOMPARE(osascript.log(), QStringLiteral("[-e][%1]").arg(script));
    }

    void finderErrors_data()
    {
        QTest::addColumn<QString>("stderr");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("recovery");

        QTest::newRow("locked item")
            << "0:120: execution error: Finder got an error: The operation can’t be completed because the item "
               "“notes.txt” is locked. (-8003)"
            << lockedMessage << lockedRecovery;
        QTest::newRow("automation refused")
            << "0:120: execution error: Not authorized to send Apple events to Finder. (-1743)"
            << "Empty Trash needs Automation permission."
            << "Open System Settings → Privacy & Security → Automation and allow Varnelo to control System Events "
               "and Finder.";
        QTest::newRow("other") << "0:120: execution error: Finder got an error: Disk is busy. (-47)"
                               << "0:120: execution error: Finder got an error: Disk is busy. (-47)"
                               << "";
    }
    void finderErrors()
    {
        QFETCH(QString, stderr);
        QFETCH(QString, message);
        QFETCH(QString, recovery);
        trash(1);
        FakeExecutable osascript(QStringLiteral("cat >&2 <<'EOF'\n%1\nEOF\nexit 1").arg(stderr),
                                 QStringLiteral("osascript"));
        osascript.installAs(ToolPaths::Tool::Osascript);
        EmptyTrashSwitch emptyTrash(std::make_unique<FinderTrash>(m_files), SwitchKind::action);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));

        const auto on = finish(emptyTrash.setOn(true));
        const auto error = on->errorAs<UserError>();
        QVERIFY2(error, on->errorText().constData());
        QCOMPARE(error->message(), message);
        QCOMPARE(error->recovery().value_or(QString()), recovery);
        QCOMPARE(emptyTrash.subtitle(), std::optional<QString>("1 item"));
    }
};

VARNELO_TEST_MAIN(TestEmptyTrashSwitch)
#include "tst_emptytrashswitch.moc"
