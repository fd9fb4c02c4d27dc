/*
 * Tests the Screen Saver switch over two controls. The freedesktop one talks to a fake screen
 * saver service on the test's session bus and falls back on running xdg-screensaver; the macOS one
 * starts the engine through the open tool. External tools are fake executables installed through
 * ToolPaths, and cleanup resets those paths and restores DISPLAY, which the availability test
 * changes. finish runs a switch task to completion. The tests check availability, the calls the
 * service receives, the command line a starter gets, and the error a failing or missing starter
 * gives.
 */
#include "core/SwitchError.h"
#include "platform/ProcessRunner.h"
#include "platform/linux/FreedesktopScreenSaver.h"
#include "platform/mac/MacScreenSaverControl.h"
#include "support/FakeExecutable.h"
#include "support/FakeScreenSaverService.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/ScreenSaverSwitch.h"

#include <QTemporaryDir>

namespace {

// Upper bound in milliseconds for waiting on a switch task.
constexpr int hangLimitMs = 20000;
// The recovery hint expected with every starter failure.
const QString recovery =
    QStringLiteral("Check that a screen saver is set up in the desktop's settings, then try again.");

// Whether the engine runs is an AppKit query on macOS; the tests here only start it.
class CommandOnlyMacScreenSaver final : public MacScreenSaverControl
{
public:
    using MacScreenSaverControl::MacScreenSaverControl;
    QCoro::Task<bool> isRunning() override { co_return false; }
};

// Runs the task, waits for it to finish, then hands back its outcome.
template <typename T> std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task)
{
    auto outcome = startTask(std::move(task));
    // QtTest's retrying checks return from the function they are in when they fail. The lambda
    // gives them a void function to return from, so a failed wait is recorded and the unfinished
    // outcome is still returned.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs); }();
    return outcome;
}

QString loggingScript(const QString &body)
{
    // Appends each argument in brackets to $FAKE_LOG, so a call with -a and a path logs
    // [-a][path]. The body then decides the exit status and output.
    return QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$FAKE_LOG\"; done\n") + body;
}

} // namespace

// The Screen Saver switch over the freedesktop service on the test's private bus (with
// its xdg-screensaver fallback) and over the macOS command.
class TestScreenSaverSwitch : public QObject
{
    Q_OBJECT

private:
    // Registered anew for each test; tests unregister it to simulate a desktop without the
    // service.
    std::unique_ptr<FakeScreenSaverService> m_service;
    // An existing folder, so a control pointed at it finds its engine path present.
    QTemporaryDir m_engineFolder;
    // DISPLAY as it was when the run began, left empty if it was unset, so cleanup can put it
    // back.
    std::optional<QByteArray> m_display;

private Q_SLOTS:
    void initTestCase()
    {
        // Fails early when there is no session bus.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test needs its private bus");
        if (qEnvironmentVariableIsSet("DISPLAY"))
            m_display = qgetenv("DISPLAY");
    }

    void init()
    {
        m_service = std::make_unique<FakeScreenSaverService>();
        // A failed registration fails the test rather than leaving later checks to fail.
        QVERIFY(m_service->registerOnBus());
    }

    void cleanup()
    {
        m_service.reset();
        ToolPaths::reset();
        if (m_display)
            qputenv("DISPLAY", *m_display);
        else
            qunsetenv("DISPLAY");
    }

    // Offered where what a tap uses can work: the service on the bus, or xdg-screensaver
    // with the `xset` it falls back on and an X display for it. The store's check at
    // launch, which asks the bus without waiting on it, answers alike.
    void availability_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("xdgScreensaver");
        QTest::addColumn<bool>("xset");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<bool>("available");
        // The service alone makes the switch available, whatever the tools. Without it,
        // xdg-screensaver is needed together with xset and a non-empty DISPLAY. The "nothing" row
        // has xset and a display but no xdg-screensaver.
        QTest::newRow("the service alone") << true << false << false << QByteArray() << true;
        QTest::newRow("nothing") << false << false << true << QByteArray(":0") << false;
        QTest::newRow("xdg-screensaver with xset on X") << false << true << true << QByteArray(":0") << true;
        QTest::newRow("xdg-screensaver without xset") << false << true << false << QByteArray(":0") << false;
        QTest::newRow("xdg-screensaver without an X display") << false << true << true << QByteArray() << false;
    }
    void availability()
    {
        QFETCH(bool, service);
        QFETCH(bool, xdgScreensaver);
        QFETCH(bool, xset);
        QFETCH(QByteArray, display);
        QFETCH(bool, available);
        // Fakes that do nothing; only their presence matters here.
        FakeExecutable xdgScreensaverTool(QString(), QStringLiteral("xdg-screensaver"));
        FakeExecutable xsetTool(QString(), QStringLiteral("xset"));
        if (!service)
            m_service->unregisterFromBus();
        if (xdgScreensaver)
            xdgScreensaverTool.installAs(ToolPaths::Tool::XdgScreensaver);
        else
            ToolPaths::setPath(ToolPaths::Tool::XdgScreensaver, QStringLiteral("/nonexistent/xdg-screensaver"));
        if (xset)
            xsetTool.installAs(ToolPaths::Tool::Xset);
        else
            ToolPaths::setPath(ToolPaths::Tool::Xset, QStringLiteral("/nonexistent/xset"));
        // An empty value sets DISPLAY to the empty string, which counts as no X display.
        qputenv("DISPLAY", display);

        // The answer given at construction and the later checkAvailability must agree.
        QCOMPARE(ScreenSaverSwitch(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action).isAvailable(),
                 available);
        ScreenSaverSwitch screenSaver(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action);
        QVERIFY(screenSaver.checksAvailabilityLater());
        QCOMPARE(finish(screenSaver.checkAvailability())->value, std::optional<bool>(available));
    }

    void availabilityOnMacOS()
    {
        // Available when the engine path exists: the temporary folder does, but missing.app inside
        // it does not.
        QVERIFY(
            ScreenSaverSwitch(std::make_unique<CommandOnlyMacScreenSaver>(m_engineFolder.path()), SwitchKind::action)
                .isAvailable());
        QVERIFY(!ScreenSaverSwitch(std::make_unique<CommandOnlyMacScreenSaver>(m_engineFolder.filePath("missing.app")),
                                   SwitchKind::action)
                     .isAvailable());
    }

    void onStartsTheScreenSaverOverTheBus()
    {
        ScreenSaverSwitch screenSaver(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action);
        QCOMPARE(screenSaver.kind(), SwitchKind::action);
        // Before any tap the service is inactive, so the switch reads off.
        QCOMPARE(finish(screenSaver.readIsOn())->value, std::optional<bool>(false));

        const auto on = finish(screenSaver.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        // On asks the service to activate once.
        QCOMPARE(m_service->setActiveCalls, QList<bool>{true});
        QCOMPARE(finish(screenSaver.readIsOn())->value, std::optional<bool>(true));

        // Off leaves the screen saver to end on user input.
        QVERIFY(finish(screenSaver.setOn(false))->value);
        // No second call was made, and the service stays active.
        QCOMPARE(m_service->setActiveCalls, QList<bool>{true});
        QVERIFY(m_service->isActive);
    }

    void withoutTheServiceItReadsOff()
    {
        m_service->unregisterFromBus();
        ScreenSaverSwitch screenSaver(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action);
        // Without the service on the bus, reading gives off rather than an error.
        QCOMPARE(finish(screenSaver.readIsOn())->value, std::optional<bool>(false));
    }

    // The starter's refusal, the same for the macOS command and the xdg-screensaver
    // fallback: a sentence, whatever the starter wrote, which is never shown.
    void starterOutcome_data()
    {
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("fails");

        // Each outcome is tried for both starters: exit 0 succeeds, and any nonzero exit fails,
        // whether stderr is blank or explains.
        for (const bool mac : {true, false}) {
            const char *platform = mac ? "open" : "xdg-screensaver";
            QTest::addRow("%s succeeds", platform) << mac << "exit 0" << false;
            QTest::addRow("%s fails silently", platform) << mac << "printf ' \\n' >&2; exit 1" << true;
            QTest::addRow("%s explains", platform)
                << mac << "printf '\\n  The application cannot be opened.  \\n' >&2; exit 2" << true;
        }
        // Only for the fallback: xdg-screensaver fails because a tool it runs is missing, and this
        // is reported like any other refusal.
        QTest::newRow("xdg-screensaver lacks the tool it runs")
            << false << "printf '/usr/bin/xdg-screensaver: 910: xset: not found\\n' >&2; exit 3" << true;
    }
    void starterOutcome()
    {
        QFETCH(bool, mac);
        QFETCH(QString, body);
        QFETCH(bool, fails);
        FakeExecutable starter(loggingScript(body), mac ? QStringLiteral("open") : QStringLiteral("xdg-screensaver"));
        std::unique_ptr<ScreenSaverControl> control;
        if (mac) {
            starter.installAs(ToolPaths::Tool::Open);
            control = std::make_unique<CommandOnlyMacScreenSaver>(MacScreenSaverControl::enginePath);
        } else {
            starter.installAs(ToolPaths::Tool::XdgScreensaver);
            // Refusing SetActive sends the freedesktop control to its xdg-screensaver fallback.
            m_service->refuseSetActive = true;
            control = std::make_unique<FreedesktopScreenSaver>();
        }
        ScreenSaverSwitch screenSaver(std::move(control), SwitchKind::action);

        const auto on = finish(screenSaver.setOn(true));
        // open gets -a and the engine path; xdg-screensaver gets activate.
        QCOMPARE(starter.log(), mac ? QStringLiteral("[-a][/System/Library/CoreServices/ScreenSaverEngine.app]")
                                    : QStringLiteral("[activate]"));
        if (!mac)
            QCOMPARE(m_service->setActiveCalls, QList<bool>{true});
        if (!fails) {
            QVERIFY2(on->value, on->errorText().constData());
            return;
        }
        const auto error = on->errorAs<SwitchError>();
        QVERIFY2(error, on->errorText().constData());
        QCOMPARE(error->switchID(), SwitchID::screenSaver);
        // The message is fixed: nothing the starter wrote to stderr appears in it.
        QCOMPARE(error->message(), QStringLiteral("Couldn't start the screen saver."));
        QCOMPARE(error->recovery(), std::optional<QString>(recovery));
    }

    void aStarterThatCannotRunIsPassedOn()
    {
        // With no service and no xdg-screensaver at that path, nothing can start the screen saver.
        m_service->unregisterFromBus();
        ToolPaths::setPath(ToolPaths::Tool::XdgScreensaver, QStringLiteral("/nonexistent/xdg-screensaver"));
        ScreenSaverSwitch screenSaver(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action);
        const auto on = finish(screenSaver.setOn(true));
        // The launch failure reaches the caller as a LaunchError, not a SwitchError.
        QVERIFY2(on->errorAs<ProcessRunner::LaunchError>(), on->errorText().constData());
    }
};

VARNELO_TEST_MAIN(TestScreenSaverSwitch)
#include "tst_screensaverswitch.moc"
