/*
 * Tests the Empty Trash action switch over two trash back ends: an XDG Trash under a temporary
 * XDG_DATA_HOME emptied through gio, and a Finder trash emptied by an AppleScript run through
 * osascript. Each test fills Trash/files and installs a FakeExecutable, a missing path or the
 * machine's own gio through ToolPaths. It then calls readIsOn to refresh the item count shown as
 * the subtitle, and setOn(true) to empty the Trash. init gives every test a fresh data home.
 * cleanup makes any undeletable folder deletable again, clears the environment variables and
 * resets ToolPaths, so no tool or folder leaks into the next test. Coroutine results are awaited
 * by spinning the event loop under a time limit.
 */
#include "core/SwitchError.h"
#include "platform/linux/XdgTrash.h"
#include "platform/mac/FinderTrash.h"
#include "support/FakeExecutable.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/EmptyTrashSwitch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>

#include <unistd.h>

namespace {

// Upper bound in milliseconds for any awaited task. A task still unfinished after this long fails
// the test instead of hanging the run.
constexpr int hangLimitMs = 20000;
// Expected headline for a locked item. Both the gio rows and the Finder rows expect it, so both
// back ends must turn a locked item into the same user error.
const QString lockedMessage = QStringLiteral("Some items in the Trash are locked and couldn't be deleted.");
#ifdef Q_OS_MACOS
// The expected recovery text for a locked item depends on the build platform, so it is chosen at
// compile time. The macOS text walks through Finder's Get Info dialog.
const QString lockedRecovery = QStringLiteral(
    "Unlock them (select in Trash → File → Get Info → uncheck Locked) or delete them manually, then try again.");
#else
// In this desktop's words: no Finder menus.
const QString lockedRecovery =
    QStringLiteral("Unlock them in the Trash folder of your file manager or delete them manually, then try again.");
#endif

// Starts the coroutine with startTask and spins the event loop until the outcome reports finished
// or hangLimitMs passes. It then returns the outcome so the caller can read its value or error; on
// a timeout the failure is recorded and the outcome comes back unfinished.
template <typename T> std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task)
{
    auto outcome = startTask(std::move(task));
    // QTRY_VERIFY_WITH_TIMEOUT leaves its function with a bare return on failure, which only
    // compiles in a void function. Running it in an immediately called lambda lets finish still
    // return the outcome.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs); }();
    return outcome;
}

// Creates an empty file by opening it for writing; an existing file is truncated. A failed open is
// recorded by QVERIFY and the helper returns.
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
    // Recreated in init for every test and used as XDG_DATA_HOME. Resetting it in cleanup deletes
    // the folder and everything in it.
    std::unique_ptr<QTemporaryDir> m_dataHome;
    // The Trash/files folder inside m_dataHome, where the tests put entries and where the XDG
    // Trash is expected to resolve.
    QString m_files;
    // A folder made undeletable by the test; made deletable again in cleanup().
    QString m_stuck;

    // Runs a program synchronously. It returns true only when the program started, finished within
    // waitForFinished's default limit, exited normally and returned code zero; a program that
    // cannot start gives false.
    static bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Puts `count` visible files in the Trash.
    void trash(int count)
    {
        // mkpath also creates Trash and its parents. Names run "file 0.txt", "file 1.txt" and so
        // on, so a count of 3 gives three distinct entries.
        QVERIFY(QDir().mkpath(m_files));
        for (int index = 0; index < count; ++index)
            touch(QDir(m_files).filePath(QStringLiteral("file %1.txt").arg(index)));
    }

private Q_SLOTS:
    void init()
    {
        // A new empty folder per test, so the Trash does not exist until trash() or the test
        // itself creates it.
        m_dataHome = std::make_unique<QTemporaryDir>();
        // Points the XDG Trash at Trash/files inside the temporary folder, as
        // theTrashFollowsXdgDataHome checks.
        qputenv("XDG_DATA_HOME", m_dataHome->path().toUtf8());
        m_files = m_dataHome->filePath(QStringLiteral("Trash/files"));
    }

    void cleanup()
    {
        // Only whatRemainsIsAFailure sets m_stuck. Both undo steps run whichever was applied:
        // chattr -i clears the immutable flag set as root, and the owner permissions restore write
        // access. A failing chattr is ignored.
        if (!m_stuck.isEmpty()) {
            run(QStringLiteral("chattr"), {QStringLiteral("-i"), m_stuck});
            QFile::setPermissions(m_stuck, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_stuck.clear();
        }
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("GIO_USE_VFS");
        // Must come after the permission restore, otherwise the temporary folder could not delete
        // the stuck folder and its file.
        m_dataHome.reset();
        // Drops the tool paths set by installAs or setPath, so the next test starts from the
        // defaults.
        ToolPaths::reset();
    }

    void theTrashFollowsXdgDataHome()
    {
        // An absolute XDG_DATA_HOME is used as given.
        QCOMPARE(XdgTrash::filesFolder(), m_files);
        // A relative XDG_DATA_HOME is ignored, as the XDG Base Directory specification requires,
        // and the fallback ~/.local/share is used instead.
        qputenv("XDG_DATA_HOME", "relative/share");
        QCOMPARE(XdgTrash::filesFolder(), QDir::home().filePath(QStringLiteral(".local/share/Trash/files")));
    }

    void subtitleCountsTheVisibleEntries_data()
    {
        // Number of plain files, whether to add a hidden file, a folder and a dangling link, and
        // the expected subtitle.
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("extras");
        QTest::addColumn<QString>("subtitle");

        // An empty expected subtitle means no subtitle at all and no subtitleChanged signal.
        QTest::newRow("empty") << 0 << false << "";
        // One entry reads in the singular.
        QTest::newRow("one file") << 1 << false << "1 item";
        QTest::newRow("twelve files") << 12 << false << "12 items";
        // A hidden file is left out; a folder and a dangling link are entries like any other.
        QTest::newRow("hidden, folder and link") << 1 << true << "3 items";
    }
    // The subtitle is absent until readIsOn counts the Trash, and readIsOn of this action always
    // yields false. The signal fires once when a count appears; with zero entries the subtitle
    // stays absent and nothing fires.
    void subtitleCountsTheVisibleEntries()
    {
        QFETCH(int, files);
        QFETCH(bool, extras);
        QFETCH(QString, subtitle);
        trash(files);
        if (extras) {
            touch(QDir(m_files).filePath(QStringLiteral(".hidden")));
            QVERIFY(QDir(m_files).mkdir(QStringLiteral("a folder")));
            // The link's target does not exist, yet the link itself is an entry in the Trash.
            QVERIFY(QFile::link(QStringLiteral("/nonexistent/target"), QDir(m_files).filePath(QStringLiteral("link"))));
        }
        // For the extras row: 1 file + the folder + the link = 3 items; the .hidden file is not
        // counted.
        EmptyTrashSwitch emptyTrash(std::make_unique<XdgTrash>(), SwitchKind::action);
        QVERIFY(!emptyTrash.subtitle());

        QSignalSpy changed(&emptyTrash, &SwitchToggle::subtitleChanged);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));
        QCOMPARE(emptyTrash.subtitle().value_or(QString()), subtitle);
        // Exactly one change when a count appears, none when the Trash is empty.
        QCOMPARE(changed.size(), subtitle.isEmpty() ? 0 : 1);
    }

    void aMissingTrashCountsNothing()
    {
        // No Trash folder exists here. Reading still succeeds with false and leaves no subtitle.
        EmptyTrashSwitch emptyTrash(std::make_unique<XdgTrash>(), SwitchKind::action);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));
        QVERIFY(!emptyTrash.subtitle());
    }

    void onEmptiesTheTrashThroughGio()
    {
        trash(2);
        // Logs each argument in brackets to FAKE_LOG, so the argument split is visible, then
        // deletes the visible entries of Trash/files.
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
        // An empty log shows that setOn(false) never started gio.
        QCOMPARE(gio.log(), QString());

        const auto on = finish(emptyTrash.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        // Exactly two arguments reached gio: "trash" and "--empty".
        QCOMPARE(gio.log(), QStringLiteral("[trash][--empty]"));
        // A successful empty clears the subtitle without another readIsOn.
        QVERIFY(!emptyTrash.subtitle());
        QCOMPARE(QDir(m_files).isEmpty(), true);
    }

    void aFailureKeepsTheCount_data()
    {
        // What the gio fake writes to stderr before exiting 2, and the message and recovery the
        // resulting UserError must carry.
        QTest::addColumn<QString>("stderr");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("recovery");

        // A command's words are never the headline.
        QTest::newRow("gio's own words") << "gio: file:///x: Error removing file: Permission denied\\n"
                                         << "Couldn't empty the Trash."
                                         << "";
        // A gio that fails with no stderr still gives the generic message and no recovery.
        QTest::newRow("silent") << ""
                                << "Couldn't empty the Trash."
                                << "";
        // A gio error about a locked file maps to the shared locked-item message and the
        // platform's recovery text.
        QTest::newRow("a locked item") << "gio: file:///x: Error removing file: File is LOCKED" << lockedMessage
                                       << lockedRecovery;
    }
    void aFailureKeepsTheCount()
    {
        QFETCH(QString, stderr);
        QFETCH(QString, message);
        QFETCH(QString, recovery);
        trash(3);
        // The row's text becomes printf's format inside single quotes, so the escaped \n in a row
        // prints as a newline. A row containing a single quote would break the script.
        FakeExecutable gio(QStringLiteral("printf '%1' >&2; exit 2").arg(stderr), QStringLiteral("gio"));
        gio.installAs(ToolPaths::Tool::Gio);
        EmptyTrashSwitch emptyTrash(std::make_unique<XdgTrash>(), SwitchKind::action);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));

        const auto on = finish(emptyTrash.setOn(true));
        // errorAs yields null when the failure is not a UserError; QVERIFY2 then prints the actual
        // error text.
        const auto error = on->errorAs<UserError>();
        QVERIFY2(error, on->errorText().constData());
        QCOMPARE(error->message(), message);
        QCOMPARE(error->recovery().value_or(QString()), recovery);
        // A failure leaves the count from the earlier read in place: still "3 items".
        QCOMPARE(emptyTrash.subtitle(), std::optional<QString>("3 items"));
    }

    // Without gvfs, gio has no Trash backend: it exits 0 and deletes nothing. Without gio
    // it cannot start at all. Either way the Trash ends up empty, descriptions included.
    void emptiesWithoutATrashBackend_data()
    {
        // "exit 0" is a gio that succeeds without deleting anything, an empty string is a gio path
        // that does not exist, and "real" is the machine's installed gio.
        QTest::addColumn<QString>("gioScript");
        QTest::newRow("gio without a backend") << QStringLiteral("exit 0");
        QTest::newRow("no gio") << QString();
        // This machine's gio, kept from any Trash backend installed here.
        QTest::newRow("this machine's gio") << QStringLiteral("real");
    }
    void emptiesWithoutATrashBackend()
    {
        QFETCH(QString, gioScript);
        // Trash holds 2 files, a hidden file, a folder with a nested file and a dangling link. The
        // visible count is 4: 2 files + folder + link.
        trash(2);
        touch(QDir(m_files).filePath(QStringLiteral(".hidden")));
        QVERIFY(QDir(m_files).mkpath(QStringLiteral("a folder/inside")));
        touch(QDir(m_files).filePath(QStringLiteral("a folder/inside/deep.txt")));
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/target"), QDir(m_files).filePath(QStringLiteral("link"))));
        // One .trashinfo per entry, the hidden file included, so emptying must also clear
        // Trash/info.
        const QDir info(m_dataHome->filePath(QStringLiteral("Trash/info")));
        QVERIFY(info.mkpath(QStringLiteral(".")));
        // Hidden is needed to list .hidden; System would also be needed to list the dangling link.
        for (const QString &name : QDir(m_files).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            touch(info.filePath(name + QStringLiteral(".trashinfo")));
        std::optional<FakeExecutable> gio;
        if (gioScript == QLatin1String("real")) {
            // The real-gio row fails with an install hint when gio is not at its default path.
            QVERIFY2(QFileInfo(ToolPaths::path(ToolPaths::Tool::Gio)).isExecutable(),
                     "GLib's gio is missing (Debian's libglib2.0-bin, which scripts/install-deps installs)");
            // A desktop's Trash backend (gvfs) would reach beyond the test's folder to the
            // user's own Trash: gio is kept to the local file system, as where none is installed.
            qputenv("GIO_USE_VFS", "local");
        } else if (gioScript.isEmpty()) {
            // Points gio at a file that is never created, so the process cannot start.
            ToolPaths::setPath(ToolPaths::Tool::Gio, m_dataHome->filePath(QStringLiteral("no-gio-here")));
        } else {
            // The fake lives in the optional only for this row and is destroyed at the end of the
            // test.
            gio.emplace(gioScript, QStringLiteral("gio"));
            gio->installAs(ToolPaths::Tool::Gio);
        }
        EmptyTrashSwitch emptyTrash(std::make_unique<XdgTrash>(), SwitchKind::action);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));
        // The hidden file is left out of the count: 4 items.
        QCOMPARE(emptyTrash.subtitle(), std::optional<QString>("4 items"));

        const auto on = finish(emptyTrash.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        // Hidden and System are both needed here. Qt lists a broken symlink only with System, so
        // without it the dangling link could survive unnoticed.
        QVERIFY(QDir(m_files).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QVERIFY(info.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        // A fresh read after emptying finds nothing, so no subtitle returns.
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));
        QVERIFY(!emptyTrash.subtitle());
    }

    // What is still there after emptying is a failure, never a success.
    void whatRemainsIsAFailure()
    {
        // Two files plus a folder, stuck, that will hold a file that cannot be removed.
        trash(2);
        m_stuck = QDir(m_files).filePath(QStringLiteral("stuck"));
        QVERIFY(QDir().mkpath(m_stuck));
        touch(QDir(m_stuck).filePath(QStringLiteral("kept.txt")));
        // The owner cannot delete from a read-only folder; the superuser only from an
        // immutable one.
        if (::geteuid() == 0) {
            // Permission bits do not stop the superuser, so as root the folder is made immutable
            // instead. A file system without that flag skips the test.
            if (!run(QStringLiteral("chattr"), {QStringLiteral("+i"), m_stuck}))
                QSKIP("The file system here cannot make a folder immutable.");
        } else {
            // Without write permission on stuck, the owner cannot remove kept.txt from it.
            QVERIFY(QFile::setPermissions(m_stuck, QFile::ReadOwner | QFile::ExeOwner));
        }
        // gio reports success but deletes nothing, so the result depends on what is left in the
        // folder afterwards.
        FakeExecutable gio(QStringLiteral("exit 0"), QStringLiteral("gio"));
        gio.installAs(ToolPaths::Tool::Gio);
        EmptyTrashSwitch emptyTrash(std::make_unique<XdgTrash>(), SwitchKind::action);
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));

        const auto on = finish(emptyTrash.setOn(true));
        const auto error = on->errorAs<UserError>();
        QVERIFY2(error, on->errorText().constData());
        // The two files go and only stuck remains: one entry, counted in the singular in the
        // message.
        QCOMPARE(error->message(), QStringLiteral("Couldn't empty the Trash: 1 item couldn't be deleted."));
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));
        // The remaining entry becomes the new count.
        QCOMPARE(emptyTrash.subtitle(), std::optional<QString>("1 item"));
    }

    void theFinderScriptRunsAsOneArgument()
    {
        // The script saves Finder's warn-before-emptying setting, turns it off, and empties the
        // Trash. It puts the setting back on both success and error, and rethrows the error with
        // its number so the switch can read it from stderr.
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
        // Logs every argument in brackets and prints unrelated text on stdout, which must not turn
        // a success into a failure.
        FakeExecutable osascript(
            QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$FAKE_LOG\"; done\necho ignored"),
            QStringLiteral("osascript"));
        osascript.installAs(ToolPaths::Tool::Osascript);
        // The Finder back end is given m_files as the folder to count.
        EmptyTrashSwitch emptyTrash(std::make_unique<FinderTrash>(m_files), SwitchKind::action);

        const auto on = finish(emptyTrash.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        // Exactly two arguments: -e, and the whole multi-line script as a single argument.
        QCOMPARE(osascript.log(), QStringLiteral("[-e][%1]").arg(script));
    }

    void finderErrors_data()
    {
        // Finder's stderr text, and the message and recovery the UserError must carry.
        QTest::addColumn<QString>("stderr");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("recovery");

        // Finder's locked-item error maps to the same message and recovery as gio's.
        QTest::newRow("locked item")
            << "0:120: execution error: Finder got an error: The operation can’t be completed because the item "
               "“notes.txt” is locked. (-8003)"
            << lockedMessage << lockedRecovery;
        // A refusal to send Apple events becomes a permission message with steps in System
        // Settings.
        QTest::newRow("automation refused")
            << "0:120: execution error: Not authorized to send Apple events to Finder. (-1743)"
            << "Empty Trash needs Automation permission."
            << "Open System Settings → Privacy & Security → Automation and allow Varnelo to control System Events "
               "and Finder.";
        // Any other Finder error is passed through word for word as the message, with no recovery.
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
        // The quoted 'EOF' here-document keeps the shell from expanding anything in the row's
        // text, including its quote marks. The fake then exits 1.
        FakeExecutable osascript(QStringLiteral("cat >&2 <<'EOF'\n%1\nEOF\nexit 1").arg(stderr),
                                 QStringLiteral("osascript"));
        osascript.installAs(ToolPaths::Tool::Osascript);
        EmptyTrashSwitch emptyTrash(std::make_unique<FinderTrash>(m_files), SwitchKind::action);
        // Read first so the subtitle holds the count the failure must leave alone.
        QCOMPARE(finish(emptyTrash.readIsOn())->value, std::optional<bool>(false));

        const auto on = finish(emptyTrash.setOn(true));
        const auto error = on->errorAs<UserError>();
        QVERIFY2(error, on->errorText().constData());
        QCOMPARE(error->message(), message);
        QCOMPARE(error->recovery().value_or(QString()), recovery);
        // The failed empty keeps "1 item".
        QCOMPARE(emptyTrash.subtitle(), std::optional<QString>("1 item"));
    }
};

VARNELO_TEST_MAIN(TestEmptyTrashSwitch)
#include "tst_emptytrashswitch.moc"
