/*
 * Tests LoginItemController, which turns start-at-login on or off by writing or deleting one
 * desktop entry file inside a given autostart folder. Each test gets a fresh temporary directory
 * from init, and the folder path inside it is not created yet. A controller is built from the
 * folder and an executable path. refresh reads the state from the folder, and set writes or
 * removes the entry and records a lastError text. Signals announce each change of the enabled
 * state or the error. The last test hands the written entry to GLib's gio launcher to check the
 * Exec quoting end to end.
 */
#include "core/LoginItemController.h"
#include "support/FakeExecutable.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

class TestLoginItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A new temporary directory for every test, so no entry survives from an earlier test; the
        // old directory goes away when the unique_ptr is replaced.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Not created yet: enabling must make the folder.
        m_folder = m_dir->filePath(QStringLiteral("config/autostart"));
    }

    void toggleWritesAndRemovesTheAutostartEntry()
    {
        // The executable path matters only for the Exec line checked below. The second controller
        // below is built with a different path and still reads the same state.
        LoginItemController controller(m_folder, QStringLiteral("/opt/Varnelo/bin/varnelo"));
        QSignalSpy enabledChanges(&controller, &LoginItemController::isEnabledChanged);
        QSignalSpy errorChanges(&controller, &LoginItemController::lastErrorChanged);
        // refresh on a folder that does not exist reports disabled and emits no isEnabledChanged,
        // because the controller already started disabled.
        controller.refresh();
        QVERIFY(!controller.isEnabled());
        QCOMPARE(enabledChanges.count(), 0);

        controller.set(true);
        QVERIFY(controller.isEnabled());
        QVERIFY(!controller.requiresApproval());
        QCOMPARE(controller.lastError(), QString());
        QCOMPARE(enabledChanges.count(), 1);
        QFile entry(m_folder + QStringLiteral("/varnelo.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The whole file is compared byte for byte: the group header, Type, Name, and an Exec
        // value with the path in double quotes, each line ending in a newline.
        QCOMPARE(entry.readAll(),
                 QByteArray("[Desktop Entry]\nType=Application\nName=Varnelo\nExec=\"/opt/Varnelo/bin/varnelo\"\n"));
        entry.close();

        // The state lives in the folder: another instance agrees once it refreshes.
        LoginItemController other(m_folder, QStringLiteral("/elsewhere"));
        // A newly built controller starts disabled and does not look at the folder until refresh
        // is called.
        QVERIFY(!other.isEnabled());
        other.refresh();
        QVERIFY(other.isEnabled());

        controller.set(false);
        QVERIFY(!controller.isEnabled());
        // Disabling deletes the file rather than rewriting it with a switched-off key.
        QVERIFY(!QFileInfo::exists(entry.fileName()));
        QCOMPARE(enabledChanges.count(), 2);

        // Already off is not a failure.
        controller.set(false);
        QCOMPARE(controller.lastError(), QString());
        // errorChanges counts over the whole test, so zero means that no set call in it emitted
        // lastErrorChanged, not only this last one.
        QCOMPARE(errorChanges.count(), 0);
    }

    void unwritableFolderGivesTheEnableError()
    {
        // Root ignores permissions, so a file stands where the folder should be.
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("config"))));
        // A plain file at the folder path stops the folder from being created, so the entry cannot
        // be written.
        QFile blocker(m_folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        LoginItemController controller(m_folder, QStringLiteral("/usr/bin/varnelo"));
        QSignalSpy errorChanges(&controller, &LoginItemController::lastErrorChanged);
        controller.set(true);

        const QString prefix = QStringLiteral("Couldn't enable Start at Login: ");
        // Only the fixed prefix is pinned, and the next check requires some reason text after it.
        QVERIFY2(controller.lastError().startsWith(prefix), qPrintable(controller.lastError()));
        QVERIFY(controller.lastError().size() > prefix.size());
        QVERIFY(!controller.isEnabled());
        QCOMPARE(errorChanges.count(), 1);
        // The failed enable leaves the blocking file in place instead of replacing it.
        QVERIFY(QFileInfo(m_folder).isFile());
    }

    void failedDisableIsReportedAndALaterSuccessClearsIt()
    {
        // A non-empty folder where the entry should be cannot be unlinked.
        const QString entryPath = m_folder + QStringLiteral("/varnelo.desktop");
        // mkpath on the entry path makes a directory with the entry's name, and the file written
        // inside it keeps that directory from being removed.
        QVERIFY(QDir().mkpath(entryPath));
        QFile inside(entryPath + QStringLiteral("/keep"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.close();

        LoginItemController controller(m_folder, QStringLiteral("/usr/bin/varnelo"));
        // Disabling tries to delete whatever stands at the entry path, and that failure sets the
        // disable error.
        controller.set(false);
        const QString prefix = QStringLiteral("Couldn't disable Start at Login: ");
        QVERIFY2(controller.lastError().startsWith(prefix), qPrintable(controller.lastError()));
        QVERIFY(controller.lastError().size() > prefix.size());
        // A directory at the entry path does not count as enabled.
        QVERIFY(!controller.isEnabled());
        QVERIFY(QFileInfo(entryPath).isDir());

        QVERIFY(QDir(entryPath).removeRecursively());
        // Once the obstacle is gone, a successful set clears lastError back to empty.
        controller.set(true);
        QCOMPARE(controller.lastError(), QString());
        QVERIFY(controller.isEnabled());
    }

    void entrySwitchedOffByTheDesktopIsNotEnabled_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("enabled");
        // Each row is written as the entry before refresh, and enabled is what refresh must
        // report. Hidden=true or the autostart-enabled key set to false switch the entry off, but
        // only inside the [Desktop Entry] group, as the last row shows.
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=varnelo\n") << true;
        QTest::newRow("Hidden") << QByteArray("[Desktop Entry]\nExec=varnelo\nHidden=true\n") << false;
        QTest::newRow("GNOME switch off") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("GNOME switch on") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n") << true;
        QTest::newRow("Hidden in another group")
            << QByteArray("[Desktop Entry]\nExec=v\n[Desktop Action x]\nHidden=true\n") << true;
    }
    void entrySwitchedOffByTheDesktopIsNotEnabled()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, enabled);
        // The folder is created here because init leaves it missing.
        QVERIFY(QDir().mkpath(m_folder));
        QFile entry(m_folder + QStringLiteral("/varnelo.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(contents);
        entry.close();

        LoginItemController controller(m_folder, QStringLiteral("/usr/bin/varnelo"));
        controller.refresh();
        QCOMPARE(controller.isEnabled(), enabled);

        // Turning it on again replaces the switched-off entry with a working one.
        controller.set(true);
        QVERIFY(controller.isEnabled());
    }

    void execValueQuotesThePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        // Expected values are shown as they appear in the file. There are two levels of escaping,
        // one for the double-quoted argument and one for the string value that holds it. So a
        // double quote, dollar or backtick gets two backslashes, and a backslash becomes four:
        // /x/a\b turns into "/x/a\\\\b". A percent sign is doubled, a line break becomes a
        // backslash and n, and single quotes and semicolons pass through unchanged.
        QTest::newRow("plain") << "/usr/bin/varnelo"
                               << "\"/usr/bin/varnelo\"";
        QTest::newRow("space") << "/home/a b/varnelo"
                               << "\"/home/a b/varnelo\"";
        QTest::newRow("double quote") << "/x/\"q\"/v"
                                      << "\"/x/\\\\\"q\\\\\"/v\"";
        QTest::newRow("dollar and backtick") << "/x/$HOME/`id`"
                                             << "\"/x/\\\\$HOME/\\\\`id\\\\`\"";
        QTest::newRow("backslash") << "/x/a\\b"
                                   << "\"/x/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/x/100%/v"
                                 << "\"/x/100%%/v\"";
        QTest::newRow("single quote and semicolon") << "/x/it's;v"
                                                    << "\"/x/it's;v\"";
        QTest::newRow("line break") << "/x/a\nb"
                                    << "\"/x/a\\nb\"";
    }
    void execValueQuotesThePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        // desktopExecValue is static, so the quoting is checked without any folder or file.
        QCOMPARE(LoginItemController::desktopExecValue(path), exec);
    }

    void aDesktopLauncherRunsExactlyTheWrittenPath()
    {
        const QString gio = ToolPaths::path(ToolPaths::Tool::Gio);
        // A missing gio fails the test rather than skipping it.
        QVERIFY2(QFileInfo(gio).isExecutable(),
                 "GLib's gio is missing (Debian's libglib2.0-bin, which scripts/install-deps installs)");
        // The script appends "started" to the fake's log when it runs. The name string mixes
        // spaces, double quotes, a dollar, backticks, a backslash, a single quote and a semicolon,
        // so a quoting slip would either run something else or fail to start the program.
        FakeExecutable app(QStringLiteral("echo started >> '$FAKE_LOG'\n"),
                           QStringLiteral("var nelo \"q\" $HOME `id` \\ it's;x"));

        LoginItemController controller(m_folder, app.path());
        controller.set(true);
        QVERIFY(controller.isEnabled());

        QProcess launcher;
        QSignalSpy finished(&launcher, &QProcess::finished);
        // gio launch reads the entry's Exec line and runs it as a desktop launcher would.
        launcher.start(gio, {QStringLiteral("launch"), controller.entryPath()});
        // Waits up to 60 seconds for gio itself to exit.
        QVERIFY(finished.wait(60000));
        QCOMPARE(launcher.exitCode(), 0);
        // QTRY_COMPARE polls, because the launched program may still be running after gio exits. A
        // single "started" line means the program ran exactly once.
        QTRY_COMPARE(app.log(), QStringLiteral("started\n"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

VARNELO_TEST_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
