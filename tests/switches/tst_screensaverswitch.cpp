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

constexpr int hangLimitMs = 20000;
const QString recovery =
    QStringLiteral("Check that a screen saver is set up in the desktop's settings, then try again.");

// Whether the engine runs is an AppKit query on macOS; the tests here only start it.
class CommandOnlyMacScreenSaver final : public MacScreenSaverControl
{
public:
    using MacScreenSaverControl::MacScreenSaverControl;
    QCoro::Task<bool> isRunning() override { co_return false; }
};

template <typename T> std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task)
{
    auto outcome = startTask(std::move(task));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs); }();
    return outcome;
}

QString loggingScript(const QString &body)
{
    return QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$FAKE_LOG\"; done\n") + body;
}

} // namespace

// The Screen Saver switch over the freedesktop service on the test's private bus (with
// its xdg-screensaver fallback) and over the macOS command.
class TestScreenSaverSwitch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeScreenSaverService> m_service;
    QTemporaryDir m_engineFolder;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test needs its private bus"); }

    void init()
    {
        m_service = std::make_unique<FakeScreenSaverService>();
        QVERIFY(m_service->registerOnBus());
    }

    void cleanup()
    {
        m_service.reset();
        ToolPaths::reset();
    }

    void availability()
    {
        FakeExecutable xdgScreensaver(QString(), QStringLiteral("xdg-screensaver"));
        ToolPaths::setPath(ToolPaths::Tool::XdgScreensaver, QStringLiteral("/nonexistent/xdg-screensaver"));
        // The store's check at launch, which asks the bus without waiting on it, answers alike.
        const auto checkedLater = [] {
            ScreenSaverSwitch screenSaver(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action);
            return screenSaver.checksAvailabilityLater() ? finish(screenSaver.checkAvailability())->value
                                                         : std::nullopt;
        };
        QVERIFY(ScreenSaverSwitch(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action).isAvailable());
        QCOMPARE(checkedLater(), std::optional<bool>(true));

        m_service->unregisterFromBus();
        QVERIFY(!ScreenSaverSwitch(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action).isAvailable());
        QCOMPARE(checkedLater(), std::optional<bool>(false));
        xdgScreensaver.installAs(ToolPaths::Tool::XdgScreensaver);
        QVERIFY(ScreenSaverSwitch(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action).isAvailable());
        QCOMPARE(checkedLater(), std::optional<bool>(true));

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
        QCOMPARE(finish(screenSaver.readIsOn())->value, std::optional<bool>(false));

        const auto on = finish(screenSaver.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        QCOMPARE(m_service->setActiveCalls, QList<bool>{true});
        QCOMPARE(finish(screenSaver.readIsOn())->value, std::optional<bool>(true));

        // Off leaves the screen saver to end on user input.
        QVERIFY(finish(screenSaver.setOn(false))->value);
        QCOMPARE(m_service->setActiveCalls, QList<bool>{true});
        QVERIFY(m_service->isActive);
    }

    void withoutTheServiceItReadsOff()
    {
        m_service->unregisterFromBus();
        ScreenSaverSwitch screenSaver(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action);
        QCOMPARE(finish(screenSaver.readIsOn())->value, std::optional<bool>(false));
    }

    // The starter's refusal, the same for the macOS command and the xdg-screensaver fallback.
    void starterOutcome_data()
    {
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");

        for (const bool mac : {true, false}) {
            const char *platform = mac ? "open" : "xdg-screensaver";
            QTest::addRow("%s succeeds", platform) << mac << "exit 0"
                                                   << "";
            QTest::addRow("%s fails silently", platform) << mac << "printf ' \\n' >&2; exit 1"
                                                         << "Couldn't start the screen saver.";
            QTest::addRow("%s explains", platform)
                << mac << "printf '\\n  The application cannot be opened.  \\n' >&2; exit 2"
                << "The application cannot be opened.";
        }
    }
    void starterOutcome()
    {
        QFETCH(bool, mac);
        QFETCH(QString, body);
        QFETCH(QString, message);
        FakeExecutable starter(loggingScript(body), mac ? QStringLiteral("open") : QStringLiteral("xdg-screensaver"));
        std::unique_ptr<ScreenSaverControl> control;
        if (mac) {
            starter.installAs(ToolPaths::Tool::Open);
            control = std::make_unique<CommandOnlyMacScreenSaver>(MacScreenSaverControl::enginePath);
        } else {
            starter.installAs(ToolPaths::Tool::XdgScreensaver);
            m_service->refuseSetActive = true;
            control = std::make_unique<FreedesktopScreenSaver>();
        }
        ScreenSaverSwitch screenSaver(std::move(control), SwitchKind::action);

        const auto on = finish(screenSaver.setOn(true));
        QCOMPARE(starter.log(), mac ? QStringLiteral("[-a][/System/Library/CoreServices/ScreenSaverEngine.app]")
                                    : QStringLiteral("[activate]"));
        if (!mac)
            QCOMPARE(m_service->setActiveCalls, QList<bool>{true});
        if (message.isEmpty()) {
            QVERIFY2(on->value, on->errorText().constData());
            return;
        }
        const auto error = on->errorAs<SwitchError>();
        QVERIFY2(error, on->errorText().constData());
        QCOMPARE(error->switchID(), SwitchID::screenSaver);
        QCOMPARE(error->message(), message);
        QCOMPARE(error->recovery(), std::optional<QString>(recovery));
    }

    void aStarterThatCannotRunIsPassedOn()
    {
        m_service->unregisterFromBus();
        ToolPaths::setPath(ToolPaths::Tool::XdgScreensaver, QStringLiteral("/nonexistent/xdg-screensaver"));
        ScreenSaverSwitch screenSaver(std::make_unique<FreedesktopScreenSaver>(), SwitchKind::action);
        const auto on = finish(screenSaver.setOn(true));
        QVERIFY2(on->errorAs<ProcessRunner::LaunchError>(), on->errorText().constData());
    }
};

VARNELO_TEST_MAIN(TestScreenSaverSwitch)
#include "tst_screensaverswitch.moc"
