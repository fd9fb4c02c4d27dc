#include "core/SwitchListModel.h"
#include "core/SwitchStore.h"
#include "platform/DesktopSettingsPanels.h"
#include "platform/PlatformSwitchControls.h"
#include "platform/Preferences.h"
#include "platform/SystemClock.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/PlasmaDarkModeSetting.h"
#include "platform/linux/PlasmaDoNotDisturbControl.h"
#include "platform/linux/PlasmaNightColorControl.h"
#include "support/FakeExecutable.h"
#include "support/FakeNotificationDaemon.h"
#include "support/LogCapture.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/DesktopSettingSwitch.h"
#include "switches/DoNotDisturbSwitch.h"
#include "switches/NightShiftSwitch.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int hangLimitMs = 20000;

QString configFile(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + name;
}

void writeConfig(const QString &name, const QByteArray &text)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    QFile file(configFile(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

// Plasma's colour-scheme tool as far as the switch meets it: it writes the scheme's name
// and its window colours into kdeglobals, says so on its output, and fails with a
// complaint on standard error for a scheme it doesn't have.
const QString applyColorSchemeScript = QStringLiteral(R"(#!/bin/sh
echo "$@" >> "$FAKE_LOG"
case "$1" in
BreezeDark) background=32,35,38 ;;
BreezeLight) background=239,240,241 ;;
*) echo "Could not find theme $1" >&2; exit 1 ;;
esac
mkdir -p "$HOME/.config"
printf '[General]\nColorScheme=%s\n\n[Colors:Window]\nBackgroundNormal=%s\n' "$1" "$background" > "$HOME/.config/kdeglobals"
echo "Successfully applied the color scheme $1 to your current Plasma session"
)");

// Plasma 5's kwriteconfig5 writing kwinrc; it knows no option to notify anyone.
const QString kwriteconfigScript = QStringLiteral(R"(#!/bin/sh
echo "$@" >> "$FAKE_LOG"
for argument; do
    case "$argument" in
    --file|--group|--key|--type|--delete) ;;
    --*) echo "Unknown option '${argument#--}'." >&2; exit 1 ;;
    esac
done
for value; do :; done
mkdir -p "$HOME/.config"
printf '[NightColor]\nActive=%s\n' "$value" > "$HOME/.config/kwinrc"
)");

} // namespace

// KWin's Night Color object on a connection of its own: it reports whether the displays
// can do it and whether it runs, and takes up "Active" from kwinrc when KConfig's change
// notification names it, as KWin does. It comes with the kwriteconfig5 that writes kwinrc,
// as `script` says, installed where the switch runs it.
class FakeKWinColorCorrect : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.ColorCorrect")
    Q_PROPERTY(bool available MEMBER available)
    Q_PROPERTY(bool enabled MEMBER enabled)

public:
    static inline const QString connectionName = QStringLiteral("fake-kwin");

    explicit FakeKWinColorCorrect(const QString &script = kwriteconfigScript)
        : kwriteconfig(script)
    {
        kwriteconfig.installAs(ToolPaths::Tool::Kwriteconfig5);
    }

    bool start()
    {
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        return m_connection.isConnected() &&
               m_connection.registerObject(PlasmaNightColorControl::path, this, QDBusConnection::ExportAllProperties) &&
               m_connection.registerService(PlasmaNightColorControl::service) &&
               m_connection.connect({}, QStringLiteral("/kwinrc"), QStringLiteral("org.kde.kconfig.notify"),
                                    QStringLiteral("ConfigChanged"), this, SLOT(configChanged(QDBusMessage)));
    }

    ~FakeKWinColorCorrect() override
    {
        if (!m_connection.isConnected())
            return;
        m_connection.unregisterService(PlasmaNightColorControl::service);
        m_connection.unregisterObject(PlasmaNightColorControl::path);
        QDBusConnection::disconnectFromBus(connectionName);
    }

    FakeExecutable kwriteconfig;
    bool available = true;
    bool enabled = false;
    // A KWin that no longer takes up its configuration.
    bool deaf = false;

private Q_SLOTS:
    void configChanged(const QDBusMessage &message)
    {
        // KConfig's notification: the changed keys of each changed group.
        const QDBusArgument changes = message.arguments().value(0).value<QDBusArgument>();
        QMap<QString, QByteArrayList> groups;
        changes >> groups;
        if (deaf || !available || !groups.value(QStringLiteral("NightColor")).contains("Active"))
            return;
        QFile file(configFile(QStringLiteral("kwinrc")));
        if (file.open(QIODevice::ReadOnly))
            enabled = file.readAll().contains("Active=true");
    }

private:
    QDBusConnection m_connection{QString()};
};

// Plasma's notification server's inhibitions: Inhibit hands out a number, UnInhibit takes
// it back, and "Inhibited" says whether any is held. Like the real one it numbers them from
// the same start each time it starts, and ends whichever inhibition UnInhibit names, whoever
// asks: a number sent to a server that did not give it ends another program's. It records
// every call with its sender, and can hold its answers (busy loading, or hung) until the
// test lets it go.
class FakePlasmaNotificationServer : public FakeNotificationDaemon
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_PROPERTY(bool Inhibited READ inhibited)

public:
    // One Inhibit or UnInhibit as the server carried it out.
    struct Call {
        QString method;
        uint cookie = 0;
        QString sender;

        bool operator==(const Call &other) const = default;
    };

    // On a connection of its own, as the real server is; off the bus again when it goes. Two
    // at once (one being replaced by the next) need connections of different names.
    explicit FakePlasmaNotificationServer(const QString &name = connectionName)
        : FakePlasmaNotificationServer(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {}

    ~FakePlasmaNotificationServer() override
    {
        unregisterFromBus();
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    // Its "Inhibited" property too, which the standard daemon doesn't have.
    bool registerWithProperties() { return registerObject() && registerName(); }
    // On the bus under its unique name only, as a server is before it takes the service's name.
    bool registerObject()
    {
        return m_bus.registerObject(objectPath, this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    }
    bool registerName() { return m_bus.registerService(serviceName); }
    // Gives the service's name up and stays on the bus, as a server replaced by the next does.
    bool releaseName() { return m_bus.unregisterService(serviceName); }
    [[nodiscard]] QString uniqueName() const { return m_bus.baseService(); }

    [[nodiscard]] bool inhibited() const { return !inhibitions.isEmpty(); }
    // The calls of one method from one sender: carried out, or arrived.
    [[nodiscard]] QList<Call> callsFrom(const QString &sender, const QString &method) const
    {
        return callsIn(calls, sender, method);
    }
    [[nodiscard]] QList<Call> arrivalsFrom(const QString &sender, const QString &method) const
    {
        return callsIn(arrivals, sender, method);
    }
    static QList<Call> callsIn(const QList<Call> &list, const QString &sender, const QString &method)
    {
        QList<Call> found;
        for (const Call &call : list) {
            if (call.sender == sender && call.method == method)
                found.append(call);
        }
        return found;
    }
    // Whether every UnInhibit it had named an inhibition this server gave to that sender.
    [[nodiscard]] bool tookBackOnlyItsOwn() const
    {
        for (const Call &call : calls) {
            if (call.method == QLatin1String("UnInhibit") && givenTo.value(call.cookie) != call.sender)
                return false;
        }
        return true;
    }

    // Waits until every call `app` sent this server so far has reached it: the bus keeps a
    // connection's messages in order, so the answer to one sent after them says so.
    [[nodiscard]] bool reachedBy(const QDBusConnection &app) const
    {
        QDBusMessage read = QDBusMessage::createMethodCall(
            uniqueName(), objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        read << serviceName << QStringLiteral("Inhibited");
        const QDBusPendingCall pending = app.asyncCall(read);
        return QTest::qWaitFor([&] { return pending.isFinished(); }, hangLimitMs);
    }

    // Answers every held call in the order they came, and each one after at once.
    void letGo()
    {
        holdAnswers = false;
        const QList<QDBusMessage> held = std::exchange(m_heldCalls, {});
        for (const QDBusMessage &message : held) {
            const QList<QVariant> arguments = message.arguments();
            if (message.member() == QLatin1String("Inhibit")) {
                const uint cookie = take(arguments.value(0).toString(), message.service());
                m_bus.send(message.createReply(QVariant::fromValue(cookie)));
            } else {
                release(arguments.value(0).toUInt(), message.service());
                m_bus.send(message.createReply());
            }
        }
    }

    // Refuses every held Inhibit, as a server that has loaded its shell and won't hold one.
    void refuseHeld()
    {
        holdAnswers = false;
        const QList<QDBusMessage> held = std::exchange(m_heldCalls, {});
        for (const QDBusMessage &message : held)
            m_bus.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Not now.")));
    }

    QHash<uint, QString> inhibitions;
    QList<uint> released;
    // What it carried out, and what reached it (carried out or held; no number for an Inhibit).
    QList<Call> calls;
    QList<Call> arrivals;
    // Each number it gave, and to whom.
    QHash<uint, QString> givenTo;
    bool holdAnswers = false;

public Q_SLOTS:
    uint Inhibit(const QString &desktopEntry, const QString &reason, const QVariantMap &)
    {
        Q_UNUSED(reason);
        arrivals.append({QStringLiteral("Inhibit"), 0, message().service()});
        if (holdAnswers)
            return hold();
        return take(desktopEntry, message().service());
    }

    void UnInhibit(uint cookie)
    {
        arrivals.append({QStringLiteral("UnInhibit"), cookie, message().service()});
        if (holdAnswers) {
            hold();
            return;
        }
        release(cookie, message().service());
    }

private:
    explicit FakePlasmaNotificationServer(QDBusConnection connection)
        : FakeNotificationDaemon(connection)
        , m_bus(std::move(connection))
    {}

    uint hold()
    {
        setDelayedReply(true);
        m_heldCalls.append(message());
        return 0;
    }

    uint take(const QString &desktopEntry, const QString &sender)
    {
        inhibitions.insert(++m_lastCookie, desktopEntry);
        givenTo.insert(m_lastCookie, sender);
        calls.append({QStringLiteral("Inhibit"), m_lastCookie, sender});
        return m_lastCookie;
    }

    void release(uint cookie, const QString &sender)
    {
        calls.append({QStringLiteral("UnInhibit"), cookie, sender});
        released.append(cookie);
        inhibitions.remove(cookie);
    }

    QDBusConnection m_bus;
    uint m_lastCookie = 6;
    QList<QDBusMessage> m_heldCalls;
};

// Another program holding Do Not Disturb on the server, on a connection of its own.
class OtherInhibitor
{
public:
    OtherInhibitor()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other-program")))
    {}
    ~OtherInhibitor() { QDBusConnection::disconnectFromBus(QStringLiteral("other-program")); }
    OtherInhibitor(const OtherInhibitor &) = delete;
    OtherInhibitor &operator=(const OtherInhibitor &) = delete;

    // Asks `server` (a unique name, or the service's) and leaves the answer to cookie().
    void ask(const QString &server)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            server, FakeNotificationDaemon::objectPath, FakeNotificationDaemon::serviceName, QStringLiteral("Inhibit"));
        call << QStringLiteral("org.kde.kdeconnect") << QStringLiteral("Presenting") << QVariantMap();
        m_pending = m_bus.asyncCall(call);
    }
    [[nodiscard]] bool answered() const { return m_pending.isFinished(); }
    [[nodiscard]] uint cookie() const { return m_pending.argumentAt<0>(); }

private:
    QDBusConnection m_bus;
    QDBusPendingReply<uint> m_pending;
};

class TestPlasmaDesktopSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { qputenv("XDG_CURRENT_DESKTOP", "KDE"); }

    void desktopsAreToldApart_data()
    {
        QTest::addColumn<QString>("currentDesktop");
        QTest::addColumn<LinuxDesktop>("expected");
        QTest::newRow("Plasma") << "KDE" << LinuxDesktop::plasma;
        QTest::newRow("GNOME") << "GNOME" << LinuxDesktop::gnome;
        QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME" << LinuxDesktop::gnome;
        QTest::newRow("GNOME Flashback") << "GNOME-Flashback:GNOME" << LinuxDesktop::gnome;
        QTest::newRow("lower case") << "kde" << LinuxDesktop::plasma;
        QTest::newRow("Xfce") << "XFCE" << LinuxDesktop::other;
        QTest::newRow("unset") << "" << LinuxDesktop::other;
        QTest::newRow("a name containing KDE") << "NotKDE" << LinuxDesktop::other;
    }
    void desktopsAreToldApart()
    {
        QFETCH(QString, currentDesktop);
        QFETCH(LinuxDesktop, expected);
        QCOMPARE(linuxDesktopNamed(currentDesktop), expected);
    }

    // The GNOME keys are installed here, yet a desktop that follows none of the settings
    // gets none of the three switches; Plasma gets its own even with GNOME's keys there.
    void eachDesktopGetsWhatItFollows()
    {
        FakeExecutable tool(applyColorSchemeScript);
        tool.installAs(ToolPaths::Tool::PlasmaApplyColorscheme);
        Preferences defaults;
        SystemClock clock;

        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        QVERIFY(!DesktopSettingSwitch(SwitchID::darkMode, PlatformSwitchControls::makeDarkMode()).isAvailable());
        NightShiftSwitch nightShift(PlatformSwitchControls::makeNightShift());
        QVERIFY(!nightShift.checksAvailabilityLater() && !nightShift.isAvailable());
        DoNotDisturbSwitch doNotDisturb(PlatformSwitchControls::makeDoNotDisturb(clock), defaults);
        QVERIFY(!doNotDisturb.checksAvailabilityLater() && !doNotDisturb.isAvailable());

        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        QVERIFY(dynamic_cast<PlasmaDarkModeSetting *>(PlatformSwitchControls::makeDarkMode().get()));
        QVERIFY(dynamic_cast<PlasmaNightColorControl *>(PlatformSwitchControls::makeNightShift().get()));
        QVERIFY(dynamic_cast<PlasmaDoNotDisturbControl *>(PlatformSwitchControls::makeDoNotDisturb(clock).get()));
    }

    void darkModeAppliesBreezeSchemes()
    {
        FakeExecutable tool(applyColorSchemeScript);
        tool.installAs(ToolPaths::Tool::PlasmaApplyColorscheme);
        DesktopSettingSwitch toggle(SwitchID::darkMode, PlatformSwitchControls::makeDarkMode());
        QVERIFY(toggle.isAvailable());

        const auto on = finishTask(toggle.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);
        const auto off = finishTask(toggle.setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        QCOMPARE(tool.log(), QStringLiteral("BreezeDark\nBreezeLight\n"));
    }

    // The real tool exits with 0 when it finds no such scheme and changes nothing.
    void darkModeFailsWithTheTool_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("exits with an error") << QStringLiteral("echo 'kdeglobals is not writable' >&2\nexit 1\n");
        QTest::newRow("finds no such scheme")
            << QStringLiteral("echo \"Could not find theme \\\"$1\\\". The theme should be one of the following "
                              "options: BreezeClassic\"\nexit 0\n");
    }
    void darkModeFailsWithTheTool()
    {
        QFETCH(QString, script);
        FakeExecutable tool(script);
        tool.installAs(ToolPaths::Tool::PlasmaApplyColorscheme);
        writeConfig(QStringLiteral("kdeglobals"), "[General]\nColorScheme=BreezeLight\n");
        DesktopSettingSwitch toggle(SwitchID::darkMode, PlatformSwitchControls::makeDarkMode());
        const auto on = finishTask(toggle.setOn(true));
        QCOMPARE(on->errorText(), QByteArray("Couldn't change Dark Mode."));
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
    }

    void darkModeIsMissingWithoutTheTool()
    {
        ToolPaths::setPath(ToolPaths::Tool::PlasmaApplyColorscheme, QStringLiteral("/nonexistent/plasma-apply"));
        const bool available = PlasmaDarkModeSetting().isAvailable();
        ToolPaths::clearPath(ToolPaths::Tool::PlasmaApplyColorscheme);
        QVERIFY(!available);
    }

    // Every read is of kdeglobals as it is now, so a scheme chosen in System Settings
    // shows: its window background says whether it is dark.
    void darkModeReadsTheSchemeInUse_data()
    {
        QTest::addColumn<QByteArray>("kdeglobals");
        QTest::addColumn<bool>("dark");
        QTest::newRow("Breeze Dark") << QByteArray("[General]\nColorScheme=BreezeDark\n\n[Colors:Window]\n"
                                                   "BackgroundNormal=32,35,38\n")
                                     << true;
        QTest::newRow("a dark scheme of another name")
            << QByteArray("[Colors:View]\nBackgroundNormal=250,250,250\n[Colors:Window]\nBackgroundNormal=46,52,64\n"
                          "[General]\nColorScheme=Nordic\n")
            << true;
        QTest::newRow("Breeze Light") << QByteArray("[General]\nColorScheme=BreezeLight\n[Colors:Window]\n"
                                                    "BackgroundNormal=239,240,241\n")
                                      << false;
        QTest::newRow("a light scheme named dark")
            << QByteArray("[General]\nColorScheme=NotSoDark\n[Colors:Window]\nBackgroundNormal=239,240,241\n") << false;
        QTest::newRow("only a dark name") << QByteArray("[General]\nColorScheme=BreezeDark\n") << true;
        QTest::newRow("a colour that isn't one")
            << QByteArray("[General]\nColorScheme=Breeze\n[Colors:Window]\nBackgroundNormal=dark\n") << false;
        QTest::newRow("the key in another group") << QByteArray("[KDE]\nColorScheme=BreezeDark\n") << false;
        QTest::newRow("no file") << QByteArray() << false;
    }
    void darkModeReadsTheSchemeInUse()
    {
        QFETCH(QByteArray, kdeglobals);
        QFETCH(bool, dark);
        QFile::remove(configFile(QStringLiteral("kdeglobals")));
        if (!kdeglobals.isEmpty())
            writeConfig(QStringLiteral("kdeglobals"), kdeglobals);
        PlasmaDarkModeSetting setting;
        QCOMPARE(*finishTask(setting.isOn())->value, dark);
    }

    // The switch is there once KWin says the displays can do Night Color; turning it on
    // and off goes through kwinrc and KConfig's notification, and reads what KWin runs with.
    void nightColorFollowsKWin()
    {
        FakeKWinColorCorrect kwin;
        QVERIFY(kwin.start());
        NightShiftSwitch toggle(PlatformSwitchControls::makeNightShift());
        QVERIFY(toggle.checksAvailabilityLater());
        QCOMPARE(*finishTask(toggle.checkAvailability())->value, true);
        QVERIFY(toggle.isAvailable());

        const auto on = finishTask(toggle.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        QCOMPARE(kwin.enabled, true);
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);
        QCOMPARE(kwin.kwriteconfig.log(),
                 QStringLiteral("--file kwinrc --group NightColor --key Active --type bool true\n"));

        // Turned off in System Settings.
        kwin.enabled = false;
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        kwin.enabled = true;
        const auto off = finishTask(toggle.setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        QCOMPARE(kwin.enabled, false);
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
    }

    void nightColorIsMissingWhereKWinCannot_data()
    {
        QTest::addColumn<bool>("kwinRuns");
        QTest::addColumn<bool>("displaysCanDoIt");
        QTest::newRow("displays without colour control") << true << false;
        QTest::newRow("no KWin") << false << true;
    }
    void nightColorIsMissingWhereKWinCannot()
    {
        QFETCH(bool, kwinRuns);
        QFETCH(bool, displaysCanDoIt);
        FakeKWinColorCorrect kwin;
        kwin.available = displaysCanDoIt;
        if (kwinRuns)
            QVERIFY(kwin.start());
        NightShiftSwitch toggle(PlatformSwitchControls::makeNightShift());
        QCOMPARE(*finishTask(toggle.checkAvailability())->value, false);
        QVERIFY(!toggle.isAvailable());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
    }

    // A change KWin doesn't take up, or a tool that fails, is a failure the user sees, and
    // the tile keeps showing what KWin runs with.
    void nightColorChangeNotTakenUp_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("deaf");
        QTest::newRow("KWin ignores it") << kwriteconfigScript << true;
        QTest::newRow("the tool fails") << QStringLiteral("echo 'kwinrc: Permission denied' >&2\nexit 1\n") << false;
    }
    void nightColorChangeNotTakenUp()
    {
        QFETCH(QString, script);
        QFETCH(bool, deaf);
        FakeKWinColorCorrect kwin(script);
        kwin.deaf = deaf;
        QVERIFY(kwin.start());
        NightShiftSwitch toggle(PlatformSwitchControls::makeNightShift());
        QCOMPARE(*finishTask(toggle.checkAvailability())->value, true);
        const auto on = finishTask(toggle.setOn(true));
        QCOMPARE(on->errorText(), QByteArray("Couldn't change Night Light."));
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
    }

    // Do Not Disturb holds an inhibition on Plasma's notification server while on, gives
    // back the very one it took when turned off, and shows what it last set.
    void doNotDisturbInhibitsPlasmaNotifications()
    {
        FakePlasmaNotificationServer server;
        QVERIFY(server.registerWithProperties());
        Preferences defaults;
        SystemClock clock;
        DoNotDisturbSwitch toggle(PlatformSwitchControls::makeDoNotDisturb(clock), defaults);
        QVERIFY(toggle.checksAvailabilityLater());
        QCOMPARE(*finishTask(toggle.checkAvailability())->value, true);

        const auto on = finishTask(toggle.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        QVERIFY(server.inhibited());
        QCOMPARE(server.inhibitions.values(), QStringList{QStringLiteral("varnelo")});
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);
        const uint cookie = server.inhibitions.keys().constFirst();

        // Asked twice, one inhibition is held.
        QVERIFY(finishTask(toggle.setOn(true))->value);
        QCOMPARE(server.inhibitions.size(), 1);

        const auto off = finishTask(toggle.setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        QVERIFY(!server.inhibited());
        QCOMPARE(server.released, QList<uint>{cookie});
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        QCOMPARE(defaults.boolValue(DoNotDisturbSwitch::lastKnownStateKey), false);
    }

    // The server lets an inhibition go with the process that held it: the next launch,
    // whose stored state says on, takes one again as soon as the server is found (or, where
    // nothing checked for it, before the tile says on); where none can be taken, the tile
    // says off.
    void doNotDisturbIsSetAgainAtTheNextLaunch_data()
    {
        QTest::addColumn<bool>("serverRuns");
        QTest::addColumn<bool>("checkedAtLaunch");
        QTest::newRow("found at launch") << true << true;
        QTest::newRow("first read") << true << false;
        QTest::newRow("server gone") << false << false;
    }
    void doNotDisturbIsSetAgainAtTheNextLaunch()
    {
        QFETCH(bool, serverRuns);
        QFETCH(bool, checkedAtLaunch);
        FakePlasmaNotificationServer server;
        if (serverRuns)
            QVERIFY(server.registerWithProperties());
        Preferences defaults;
        defaults.setBool(DoNotDisturbSwitch::lastKnownStateKey, true);
        SystemClock clock;
        DoNotDisturbSwitch toggle(PlatformSwitchControls::makeDoNotDisturb(clock), defaults);
        if (checkedAtLaunch) {
            QCOMPARE(*finishTask(toggle.checkAvailability())->value, true);
            QVERIFY(server.inhibited());
        }

        QCOMPARE(*finishTask(toggle.readIsOn())->value, serverRuns);
        QCOMPARE(server.inhibited(), serverRuns);
        QCOMPARE(*finishTask(toggle.readIsOn())->value, serverRuns);
        QCOMPARE(server.inhibitions.size(), serverRuns ? 1 : 0);
        QCOMPARE(defaults.boolValue(DoNotDisturbSwitch::lastKnownStateKey), serverRuns);
    }

    // plasmashell restarted while Do Not Disturb is on: the new server holds none of the
    // app's inhibitions and numbers its own from the start again. The app asks the new
    // server at once (the tile says on, and is), and gives a number back only to the server
    // that gave it it: another program's inhibition, which carries the app's old number
    // here, is left alone when the user turns it off.
    void doNotDisturbFollowsARestartedServer_data()
    {
        QTest::addColumn<bool>("busyLoading");
        QTest::newRow("the new server answers at once") << false;
        // It answers only once it has loaded its shell; the user turns it off before then.
        QTest::newRow("off before the new server answers") << true;
    }
    void doNotDisturbFollowsARestartedServer()
    {
        QFETCH(bool, busyLoading);
        const QString app = QDBusConnection::sessionBus().baseService();
        const QString inhibit = QStringLiteral("Inhibit");
        const QString unInhibit = QStringLiteral("UnInhibit");
        auto server = std::make_unique<FakePlasmaNotificationServer>();
        QVERIFY(server->registerWithProperties());
        Preferences defaults;
        SystemClock clock;
        DoNotDisturbSwitch toggle(PlatformSwitchControls::makeDoNotDisturb(clock), defaults);
        QCOMPARE(*finishTask(toggle.checkAvailability())->value, true);
        const auto on = finishTask(toggle.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        const uint oldCookie = server->callsFrom(app, inhibit).constFirst().cookie;

        server.reset();
        server = std::make_unique<FakePlasmaNotificationServer>();
        server->holdAnswers = busyLoading;
        QVERIFY(server->registerObject());
        // Another program reaches the new server before it takes the service's name.
        OtherInhibitor other;
        other.ask(server->uniqueName());
        QTRY_VERIFY2_WITH_TIMEOUT(!server->arrivals.isEmpty(), "the other program's call reaching the new server",
                                  hangLimitMs);
        QVERIFY(server->registerName());
        QTRY_VERIFY2_WITH_TIMEOUT(server->arrivalsFrom(app, inhibit).size() == 1,
                                  "the app asking the new server for an inhibition", hangLimitMs);

        // Read while its answer may still be on the way: the tile says on, and nothing more
        // is asked of the server.
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);
        QVERIFY(server->reachedBy(QDBusConnection::sessionBus()));
        QCOMPARE(server->arrivalsFrom(app, inhibit).size(), 1);
        if (busyLoading) {
            // Nothing of the new server's is held yet, so nothing is sent anywhere.
            const auto off = finishTask(toggle.setOn(false));
            QVERIFY2(off->value, off->errorText().constData());
            QCOMPARE(server->arrivalsFrom(app, unInhibit).size(), 0);
            server->letGo();
        } else {
            const auto off = finishTask(toggle.setOn(false));
            QVERIFY2(off->value, off->errorText().constData());
        }
        // Given back whether the answer came before the user turned it off or after.
        QTRY_VERIFY2_WITH_TIMEOUT(server->callsFrom(app, unInhibit).size() == 1,
                                  "the app giving back what the new server gave it", hangLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(other.answered(), "the other program's answer", hangLimitMs);
        QCOMPARE(other.cookie(), oldCookie);
        QVERIFY(server->tookBackOnlyItsOwn());
        QCOMPARE(server->inhibitions.keys(), QList<uint>{oldCookie});
        QCOMPARE(server->callsFrom(app, inhibit).size(), 1);
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        QCOMPARE(defaults.boolValue(DoNotDisturbSwitch::lastKnownStateKey), false);
    }

    // One Inhibit is out at a time: turned on again while the server has not answered the
    // last one (busy loading after a restart, or too slow for the change the user made), the
    // app waits for that answer rather than asking again, so the server never holds two of
    // its inhibitions. A server replaced while it has not answered gets back what it gives.
    void doNotDisturbAsksOneInhibitionAtATime_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::newRow("on again before a restarted server answers") << QStringLiteral("restarted");
        QTest::newRow("on again after a change that got no answer") << QStringLiteral("unanswered");
        QTest::newRow("a restarted server replaced before it answers") << QStringLiteral("replaced");
    }
    void doNotDisturbAsksOneInhibitionAtATime()
    {
        QFETCH(QString, sequence);
        const QDBusConnection appBus = QDBusConnection::sessionBus();
        const QString app = appBus.baseService();
        const QString inhibit = QStringLiteral("Inhibit");
        auto server = std::make_unique<FakePlasmaNotificationServer>();
        QVERIFY(server->registerWithProperties());
        Preferences defaults;
        SystemClock clock;
        DoNotDisturbSwitch toggle(PlatformSwitchControls::makeDoNotDisturb(clock), defaults);
        QSignalSpy serversHeard(&toggle, &SwitchToggle::serviceAppeared);
        QCOMPARE(*finishTask(toggle.checkAvailability())->value, true);

        if (sequence == QLatin1String("unanswered")) {
            server->holdAnswers = true;
            const auto first = finishTask(toggle.setOn(true));
            QCOMPARE(first->errorText(),
                     QByteArray("Couldn't change Do Not Disturb. Plasma's notification server didn't answer."));
        } else {
            QVERIFY(finishTask(toggle.setOn(true))->value);
            server.reset();
            server = std::make_unique<FakePlasmaNotificationServer>();
            server->holdAnswers = true;
            QVERIFY(server->registerWithProperties());
            QTRY_VERIFY2_WITH_TIMEOUT(server->arrivalsFrom(app, inhibit).size() == 1,
                                      "the app asking the new server for an inhibition", hangLimitMs);
        }
        std::unique_ptr<FakePlasmaNotificationServer> replaced;
        if (sequence == QLatin1String("replaced")) {
            // plasmashell replaced by another before it answered: it gives the name up and
            // answers after the next one has the name.
            const qsizetype heard = serversHeard.size();
            QVERIFY(server->releaseName());
            replaced = std::exchange(
                server, std::make_unique<FakePlasmaNotificationServer>(QStringLiteral("fake-plasma-after")));
            QVERIFY(server->registerWithProperties());
            QTRY_VERIFY2_WITH_TIMEOUT(serversHeard.size() > heard, "the app hearing of the next server", hangLimitMs);
            replaced->letGo();
            QTRY_VERIFY2_WITH_TIMEOUT(replaced->callsFrom(app, QStringLiteral("UnInhibit")).size() == 1,
                                      "the app giving back what the replaced server gave it", hangLimitMs);
            QVERIFY(replaced->tookBackOnlyItsOwn());
            QVERIFY(!replaced->inhibited());
        } else {
            const auto off = finishTask(toggle.setOn(false));
            QVERIFY2(off->value, off->errorText().constData());
            const auto on = startTask(toggle.setOn(true));
            server->letGo();
            QTRY_VERIFY2_WITH_TIMEOUT(on->finished, "turning it on again", hangLimitMs);
            QVERIFY2(on->value, on->errorText().constData());
        }

        QVERIFY(server->reachedBy(appBus));
        QCOMPARE(server->arrivalsFrom(app, inhibit).size(), 1);
        QCOMPARE(server->inhibitions.values(), QStringList{QStringLiteral("varnelo")});
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);
        // What the app holds is the server's one: turned off, nothing of the app's is left.
        const auto off = finishTask(toggle.setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        QTRY_VERIFY2_WITH_TIMEOUT(!server->inhibited(), "the app giving its inhibition back", hangLimitMs);
        QVERIFY(server->tookBackOnlyItsOwn());
    }

    // Whatever restarts, refusals and reads come between, the tile and the server agree: a
    // server that refuses the inhibition (it has the name before its object is there) ends
    // it, the tile says off, and no later server is asked until the user turns it on again;
    // a read while no server is there keeps what the user set.
    void doNotDisturbAgreesWithTheServerAcrossRestarts_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("on");
        const auto steps = [](const char *text) { return QString::fromLatin1(text).split(u' '); };
        QTest::newRow("restarted twice") << steps("restart restart") << true;
        QTest::newRow("refused, read, restarted") << steps("refusing read restart") << false;
        QTest::newRow("refused, restarted unread") << steps("refusing restart") << false;
        QTest::newRow("refused, restarted twice") << steps("refusing read restart restart") << false;
        QTest::newRow("refused, on again, restarted") << steps("refusing restart on restart") << true;
        QTest::newRow("read while gone, restarted") << steps("gone read restart") << true;
    }
    void doNotDisturbAgreesWithTheServerAcrossRestarts()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, on);
        const QDBusConnection appBus = QDBusConnection::sessionBus();
        const QString app = appBus.baseService();
        auto server = std::make_unique<FakePlasmaNotificationServer>();
        QVERIFY(server->registerWithProperties());
        Preferences defaults;
        SystemClock clock;
        std::unique_ptr<DoNotDisturbControl> control = PlatformSwitchControls::makeDoNotDisturb(clock);
        const DoNotDisturbControl *seen = control.get();
        DoNotDisturbSwitch toggle(std::move(control), defaults);
        QSignalSpy serversHeard(&toggle, &SwitchToggle::serviceAppeared);
        QCOMPARE(*finishTask(toggle.checkAvailability())->value, true);
        QVERIFY(finishTask(toggle.setOn(true))->value);
        const LogCapture log({QStringLiteral("Varnelo.Plasma")});

        for (const QString &step : steps) {
            if (step == QLatin1String("read")) {
                finishTask(toggle.readIsOn());
                continue;
            }
            if (step == QLatin1String("on")) {
                const auto turnedOn = finishTask(toggle.setOn(true));
                QVERIFY2(turnedOn->value, turnedOn->errorText().constData());
                continue;
            }
            server.reset();
            if (step == QLatin1String("gone")) {
                QTRY_VERIFY2_WITH_TIMEOUT(log.lines().join(u'\n').contains(QLatin1String("has gone")),
                                          "the app hearing the server has gone", hangLimitMs);
                continue;
            }
            const qsizetype heard = serversHeard.size();
            server = std::make_unique<FakePlasmaNotificationServer>();
            if (step == QLatin1String("refusing")) {
                QVERIFY(server->registerName());
                QTRY_VERIFY2_WITH_TIMEOUT(seen->lostWhatItSet(), "the app hearing the new server refuse", hangLimitMs);
                continue;
            }
            QVERIFY(server->registerWithProperties());
            QTRY_VERIFY2_WITH_TIMEOUT(serversHeard.size() > heard, "the app hearing of the new server", hangLimitMs);
            QVERIFY(server->reachedBy(appBus));
        }

        QCOMPARE(*finishTask(toggle.readIsOn())->value, on);
        QCOMPARE(defaults.boolValue(DoNotDisturbSwitch::lastKnownStateKey), on);
        QCOMPARE(server->arrivalsFrom(app, QStringLiteral("Inhibit")).size(), on ? 1 : 0);
        QCOMPARE(server->inhibited(), on);
    }

    // The panel showing Do Not Disturb while plasmashell restarts: what the new server comes to
    // is shown at once, without the panel opening again. A server that refuses, at once or
    // after loading, turns the tile off; a later server is not asked while the user has not
    // turned it on again, so the tile stays off; the user's turning it on shows on. Each step
    // is followed by the state the tile must show.
    void doNotDisturbTileFollowsTheServerWhileShown_data()
    {
        QTest::addColumn<QStringList>("steps");
        const auto steps = [](const char *text) { return QString::fromLatin1(text).split(u' '); };
        QTest::newRow("refused") << steps("refusing:off");
        QTest::newRow("refused, restarted") << steps("refusing:off restart:off");
        QTest::newRow("refused, restarted, on again") << steps("refusing:off restart:off on:on");
        QTest::newRow("on again, refused again") << steps("refusing:off restart:off on:on refusing:off");
        QTest::newRow("refused once loaded") << steps("loading:on refuse:off restart:off");
        QTest::newRow("taken again once loaded") << steps("loading:on answer:on");
        QTest::newRow("restarted") << steps("restart:on");
    }
    void doNotDisturbTileFollowsTheServerWhileShown()
    {
        QFETCH(QStringList, steps);
        const QDBusConnection appBus = QDBusConnection::sessionBus();
        const QString app = appBus.baseService();
        const QString inhibit = QStringLiteral("Inhibit");
        auto server = std::make_unique<FakePlasmaNotificationServer>();
        QVERIFY(server->registerWithProperties());
        Preferences defaults;
        SystemClock clock;
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        switches.push_back(
            std::make_unique<DoNotDisturbSwitch>(PlatformSwitchControls::makeDoNotDisturb(clock), defaults));
        SwitchToggle *toggle = switches.front().get();
        QSignalSpy serversHeard(toggle, &SwitchToggle::serviceAppeared);
        QSignalSpy changesSaid(toggle, &SwitchToggle::stateChanged);
        SwitchStore store(std::move(switches), defaults);
        store.setEnabled(true, SwitchID::doNotDisturb);
        QTRY_VERIFY2_WITH_TIMEOUT(store.registered(SwitchID::doNotDisturb), "the switch joining", hangLimitMs);
        const SwitchListModel *tiles = store.switches();
        QCOMPARE(tiles->count(), 1);
        QCOMPARE(tiles->idAt(0), SwitchID::doNotDisturb);
        const auto shown = [tiles] { return tiles->data(tiles->index(0), SwitchListModel::OnRole); };
        finishTask(store.set(SwitchID::doNotDisturb, true));
        QVERIFY2(!store.lastError(), qPrintable(store.lastError() ? store.lastError()->message() : QString()));
        // The panel opens.
        finishTask(store.refreshStates());
        QCOMPARE(shown(), QVariant(true));

        bool on = true;
        for (const QString &step : steps) {
            const QString action = step.section(u':', 0, 0);
            on = step.section(u':', 1) == QLatin1String("on");
            if (action == QLatin1String("on")) {
                // A tap on the tile, whose outcome the tap itself shows: nothing changed unasked.
                const qsizetype said = changesSaid.size();
                finishTask(store.set(SwitchID::doNotDisturb, true));
                QVERIFY2(!store.lastError(), qPrintable(store.lastError() ? store.lastError()->message() : QString()));
                QCOMPARE(changesSaid.size(), said);
            } else if (action == QLatin1String("refuse")) {
                server->refuseHeld();
            } else if (action == QLatin1String("answer")) {
                server->letGo();
                QTRY_VERIFY2_WITH_TIMEOUT(server->inhibited(), "the new server holding it once loaded", hangLimitMs);
            } else {
                const qsizetype heard = serversHeard.size();
                server.reset();
                server = std::make_unique<FakePlasmaNotificationServer>();
                if (action == QLatin1String("refusing")) {
                    // It has the name before its object is there.
                    QVERIFY(server->registerName());
                } else {
                    server->holdAnswers = action == QLatin1String("loading");
                    QVERIFY(server->registerWithProperties());
                    QTRY_VERIFY2_WITH_TIMEOUT(serversHeard.size() > heard, "the app hearing of the new server",
                                              hangLimitMs);
                    QVERIFY(server->reachedBy(appBus));
                    QCOMPARE(server->arrivalsFrom(app, inhibit).size(), on ? 1 : 0);
                }
            }
            // Shown while the panel stays open: nothing reads the switch but what the change starts.
            QTRY_COMPARE_WITH_TIMEOUT(shown(), QVariant(on), hangLimitMs);
            QCoreApplication::sendPostedEvents();
            QCOMPARE(shown(), QVariant(on));
        }

        QCOMPARE(server->inhibited(), on);
        QCOMPARE(store.states().at(SwitchID::doNotDisturb), on);
        QCOMPARE(*finishTask(toggle->readIsOn())->value, on);
    }

    // plasmashell or KWin starting after the app (Varnelo autostarted first at login, or the
    // shell started again): the switch the service is behind joins the switches then, and a
    // Do Not Disturb the user had on is taken from the server at once.
    void aSwitchJoinsWhenItsServiceComesLater_data()
    {
        QTest::addColumn<QString>("switchID");
        QTest::newRow("Do Not Disturb, plasmashell after the app") << QStringLiteral("doNotDisturb");
        QTest::newRow("Night Light, KWin after the app") << QStringLiteral("nightShift");
    }
    void aSwitchJoinsWhenItsServiceComesLater()
    {
        QFETCH(QString, switchID);
        const SwitchID id = *SwitchIDs::fromRawValue(switchID);
        const QString app = QDBusConnection::sessionBus().baseService();
        FakePlasmaNotificationServer server;
        FakeKWinColorCorrect kwin;
        Preferences defaults;
        defaults.setBool(DoNotDisturbSwitch::lastKnownStateKey, true);
        SystemClock clock;
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        switches.push_back(
            std::make_unique<DoNotDisturbSwitch>(PlatformSwitchControls::makeDoNotDisturb(clock), defaults));
        switches.push_back(std::make_unique<NightShiftSwitch>(PlatformSwitchControls::makeNightShift()));
        SwitchToggle *late = id == SwitchID::doNotDisturb ? switches.front().get() : switches.back().get();
        SwitchStore store(std::move(switches), defaults);
        // Asked after the store's own check at launch, on the same connection, so that one
        // has answered no by the time this one has.
        QCOMPARE(*finishTask(late->checkAvailability())->value, false);
        QVERIFY(!store.registered(id));

        if (id == SwitchID::doNotDisturb)
            QVERIFY(server.registerWithProperties());
        else
            QVERIFY(kwin.start());
        QTRY_VERIFY2_WITH_TIMEOUT(store.registered(id) == late, "the switch joining once its service is there",
                                  hangLimitMs);
        if (id == SwitchID::doNotDisturb) {
            QTRY_VERIFY2_WITH_TIMEOUT(server.callsFrom(app, QStringLiteral("Inhibit")).size() == 1,
                                      "the switch taking Do Not Disturb from the server", hangLimitMs);
            QCOMPARE(*finishTask(late->readIsOn())->value, true);
        } else {
            const auto on = finishTask(late->setOn(true));
            QVERIFY2(on->value, on->errorText().constData());
            QCOMPARE(kwin.enabled, true);
        }
    }

    // A server that holds its name on the bus but answers nothing (hung, or busy) fails a
    // change in a few seconds with what happened, not after D-Bus's own 25 s; the tile keeps
    // what holds, and should the server carry the call out later after all, the app makes it
    // agree with the tile.
    void doNotDisturbFailsSoonWithAServerThatDoesNotAnswer_data()
    {
        QTest::addColumn<bool>("turningOn");
        QTest::newRow("turning on") << true;
        QTest::newRow("turning off") << false;
    }
    void doNotDisturbFailsSoonWithAServerThatDoesNotAnswer()
    {
        QFETCH(bool, turningOn);
        const QString app = QDBusConnection::sessionBus().baseService();
        FakePlasmaNotificationServer server;
        QVERIFY(server.registerWithProperties());
        Preferences defaults;
        SystemClock clock;
        DoNotDisturbSwitch toggle(PlatformSwitchControls::makeDoNotDisturb(clock), defaults);
        QCOMPARE(*finishTask(toggle.checkAvailability())->value, true);
        if (!turningOn)
            QVERIFY(finishTask(toggle.setOn(true))->value);

        server.holdAnswers = true;
        const auto change = startTask(toggle.setOn(turningOn));
        // Well short of D-Bus's 25 s, and far past the app's limit however loaded the machine.
        QTRY_VERIFY2_WITH_TIMEOUT(change->finished, "the change failing without an answer", 15000);
        QCOMPARE(change->errorText(),
                 QByteArray("Couldn't change Do Not Disturb. Plasma's notification server didn't answer."));
        QCOMPARE(*finishTask(toggle.readIsOn())->value, !turningOn);

        server.letGo();
        if (turningOn) {
            // The inhibition it gave too late is given back: the tile says off.
            QTRY_VERIFY2_WITH_TIMEOUT(server.callsFrom(app, QStringLiteral("UnInhibit")).size() == 1,
                                      "the app giving back an inhibition that came too late", hangLimitMs);
            QVERIFY(!server.inhibited());
        } else {
            // It ended the inhibition after all while the tile says on: one is taken again.
            QTRY_VERIFY2_WITH_TIMEOUT(server.callsFrom(app, QStringLiteral("Inhibit")).size() == 2,
                                      "the app taking Do Not Disturb again", hangLimitMs);
            QCOMPARE(server.inhibitions.size(), 1);
        }
        QVERIFY(server.tookBackOnlyItsOwn());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, !turningOn);
    }

    // A set-up step opens the running desktop's own settings page: System Settings on
    // Plasma even where GNOME's Settings are installed too, and nothing where the
    // desktop's settings application is missing.
    void settingsPagesOfEachDesktop_data()
    {
        using Panel = DesktopSettingsPanels::Panel;
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<Panel>("panel");
        QTest::addColumn<bool>("systemSettingsInstalled");
        QTest::addColumn<bool>("kcmshellInstalled");
        QTest::addColumn<QString>("opened");
        QTest::newRow("Plasma, notifications")
            << QByteArray("KDE") << Panel::notifications << true << true << "systemsettings kcm_notifications";
        QTest::newRow("Plasma without System Settings")
            << QByteArray("KDE") << Panel::notifications << false << true << "kcmshell5 kcm_notifications";
        QTest::newRow("Plasma without either") << QByteArray("KDE") << Panel::notifications << false << false << "";
        QTest::newRow("Plasma, camera") << QByteArray("KDE") << Panel::camera << true << true << "";
        QTest::newRow("GNOME, notifications")
            << QByteArray("GNOME") << Panel::notifications << true << true << "gnome-control-center notifications";
        QTest::newRow("GNOME, camera") << QByteArray("GNOME") << Panel::camera << false << false
                                       << "gnome-control-center camera";
    }
    void settingsPagesOfEachDesktop()
    {
        QFETCH(QByteArray, desktop);
        QFETCH(DesktopSettingsPanels::Panel, panel);
        QFETCH(bool, systemSettingsInstalled);
        QFETCH(bool, kcmshellInstalled);
        QFETCH(QString, opened);
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        FakeExecutable systemSettings(QStringLiteral("echo systemsettings \"$@\" >> \"$FAKE_LOG\"\n"));
        FakeExecutable kcmshell(QStringLiteral("echo kcmshell5 \"$@\" >> \"$FAKE_LOG\"\n"));
        FakeExecutable gnomeSettings(QStringLiteral("echo gnome-control-center \"$@\" >> \"$FAKE_LOG\"\n"));
        const auto install = [](FakeExecutable &fake, ToolPaths::Tool tool, bool installed) {
            if (installed)
                fake.installAs(tool);
            else
                ToolPaths::setPath(tool, QStringLiteral("/nonexistent/tool"));
        };
        install(systemSettings, ToolPaths::Tool::Systemsettings, systemSettingsInstalled);
        install(kcmshell, ToolPaths::Tool::Kcmshell5, kcmshellInstalled);
        gnomeSettings.installAs(ToolPaths::Tool::GnomeControlCenter);

        const std::function<void()> open = DesktopSettingsPanels::opener(panel);
        ToolPaths::clearPath(ToolPaths::Tool::Systemsettings);
        ToolPaths::clearPath(ToolPaths::Tool::Kcmshell5);
        QCOMPARE(bool(open), !opened.isEmpty());
        if (!open)
            return;
        open();
        QTRY_COMPARE_WITH_TIMEOUT((systemSettings.log() + kcmshell.log() + gnomeSettings.log()).trimmed(), opened,
                                  hangLimitMs);
    }

    // The settings application prints its own warnings: they reach neither the app's
    // output nor its log, and it runs in a session of its own, as any program opened for
    // the user.
    void aSettingsPageOpensAsTheUsersOwn()
    {
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        FakeExecutable gnomeSettings(QStringLiteral("echo \"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) "
                                                    "$(readlink /proc/$$/fd/2) $(ps -o sid= -p $$ | tr -d ' ') $$\" "
                                                    ">> \"$FAKE_LOG\"\n"
                                                    "echo 'a warning of its own' >&2\n"));
        gnomeSettings.installAs(ToolPaths::Tool::GnomeControlCenter);
        const std::function<void()> open = DesktopSettingsPanels::opener(DesktopSettingsPanels::Panel::notifications);
        QVERIFY(open);
        open();
        QTRY_VERIFY_WITH_TIMEOUT(!gnomeSettings.log().isEmpty(), hangLimitMs);
        const QStringList seen = gnomeSettings.log().trimmed().split(QLatin1Char(' '));
        QCOMPARE(seen.size(), 5);
        QCOMPARE(seen.mid(0, 3), QStringList(3, QStringLiteral("/dev/null")));
        // Its own session: its session id is its own process id.
        QCOMPARE(seen.at(3), seen.at(4));
    }

    // A notification server without inhibitions (not Plasma's) offers no switch.
    void doNotDisturbIsMissingWithAnotherServer()
    {
        auto daemon = FakeNotificationDaemon::startOnItsOwnConnection();
        QVERIFY(daemon);
        Preferences defaults;
        SystemClock clock;
        DoNotDisturbSwitch toggle(PlatformSwitchControls::makeDoNotDisturb(clock), defaults);
        QCOMPARE(*finishTask(toggle.checkAvailability())->value, false);
        QVERIFY(!toggle.isAvailable());
        FakeNotificationDaemon::stop(daemon);
    }
};

VARNELO_TEST_MAIN(TestPlasmaDesktopSettings)
#include "tst_plasmadesktopsettings.moc"
