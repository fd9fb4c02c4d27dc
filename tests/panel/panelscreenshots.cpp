// Renders the panel in its main states to PNG files, with fake switches under the real
// views, so the look can be checked by eye. Fails when a state cannot be rendered or the
// views warn.

#include "core/AppPreferences.h"
#include "core/PanelPresence.h"
#include "core/SwitchStore.h"
#include "panel/PanelTabState.h"
#include "panel/ViewSingletons.h"
#include "platform/Preferences.h"
#include "platform/TestEnvironment.h"
#include "support/FakeSwitch.h"
#include "switches/MirrorPreviewState.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

// Registers the statically linked QML plugins so the harness and the views it loads can import
// their modules.
Q_IMPORT_QML_PLUGIN(Varnelo_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_Switches_MirrorPlugin)

namespace {

// The harness window holds the real PanelView filling it, with the store and presence that
// render() makes for each scene given as required properties; its height follows the panel, e.g. a
// content height of 512.4 makes the window 548 tall.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Core
import Varnelo.Panel

Window {
    id: window

    required property SwitchStore store
    required property PanelPresence presence

    width: 404
    height: 900
    visible: true
    color: "#3a4452"

    PanelView {
        objectName: "panel"
        anchors.fill: parent
        presence: window.presence
        switchStore: window.store

        // As the window controller does: the reported height plus the shadow margins.
        onContentHeightDidChange: height => window.height = Math.round(height) + 36
    }
}
)";

// Warnings collected over the whole run; main fails if any were kept.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Keeps only warnings that name a qrc:/ source, as the harness has, or mention a loop, such as
    // a binding loop; every other message is only passed on.
    if (type == QtWarningMsg && (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String("loop"))))
        g_warnings.append(message);
    // Every message, kept or not, still reaches the handler installed before, so the output is
    // unchanged.
    g_previousHandler(type, context, message);
}

// Runs the event loop until `done` holds or the time is up.
bool waitFor(const std::function<bool()> &done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    // `done` is checked before the deadline, so a condition that already holds returns true at
    // once.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Handles events for at most 20 ms per pass, so `done` is checked again at least that
        // often while animations and bindings keep running.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets running animations end: the picture is taken once the frame's height has not
// changed for 0.6 s (the springs settle well within that).
void settle(QQuickItem *frame)
{
    // -1 is never a shown height, since render only settles a frame whose height is above zero, so
    // the first pass always restarts the stillness clock.
    qreal last = -1;
    QElapsedTimer still;
    still.start();
    waitFor([&] {
        // Adding 1 to both sides keeps qFuzzyCompare usable near zero. Example: heights 300, 312,
        // 312 restart the clock at 300 and 312, then the wait ends once 312 has held for 600 ms.
        if (!qFuzzyCompare(frame->height() + 1, last + 1)) {
            last = frame->height();
            still.restart();
        }
        // If the height keeps moving, waitFor's 5 s limit ends the wait anyway and the picture is
        // taken as it stands.
        return still.elapsed() >= 600;
    });
}

// One screenshot: its file name without ".png", the switches the store shows, and optional hooks
// that render() calls in the order preferences, switches, act; an empty hook is skipped.
struct Scene {
    QString name;
    std::set<SwitchID> visible;
    // Prepares the preferences before the store and the panel exist.
    std::function<void(Preferences &views, Preferences &store)> preferences;
    // Sets the fakes up before the store reads them.
    std::function<void(std::map<SwitchID, FakeSwitch *> &)> switches;
    // Acts on the built panel.
    std::function<void(SwitchStore &, QQuickWindow &)> act;
};

// The ten tiles most scenes show; render disables every switch not listed.
const std::set<SwitchID> kDefaultTiles{SwitchID::darkMode,        SwitchID::mirror,      SwitchID::pomodoro,
                                       SwitchID::keepAwake,       SwitchID::nightShift,  SwitchID::muteMicrophone,
                                       SwitchID::doNotDisturb,    SwitchID::screenSaver, SwitchID::emptyTrash,
                                       SwitchID::hideDesktopIcons};

// Builds a fresh store and window for one scene and writes name.png into `folder`; returns false
// and prints why when the harness fails to load, the panel frame is missing or never gets a
// height, or the image cannot be grabbed or saved.
bool render(const Scene &scene, const QDir &folder)
{
    // Each scene's views start from empty preferences of their own.
    Preferences viewPreferences;
    AppPreferences viewPreferenceSource(viewPreferences);
    // Replaces the view preferences that ViewSingletons provided, so a scene never sees choices
    // written during the one before it.
    AppPreferences::provide(&viewPreferenceSource);
    Preferences storePreferences;
    if (scene.preferences)
        scene.preferences(viewPreferences, storePreferences);

    // The fakes live on the heap, so these addresses stay the same when their owning pointers are
    // moved into the store.
    std::map<SwitchID, FakeSwitch *> fakes;
    std::vector<std::unique_ptr<SwitchToggle>> switches;
    for (SwitchID id : SwitchIDs::allCases) {
        // keepAwake gets the fake with a duration setting; every other case gets the plain fake
        // with the kind applicationKindOf gives.
        std::unique_ptr<FakeSwitch> fake = id == SwitchID::keepAwake
                                               ? std::make_unique<FakeKeepAwakeSwitch>(id, applicationKindOf(id))
                                               : std::make_unique<FakeSwitch>(id, applicationKindOf(id));
        fakes[id] = fake.get();
        switches.push_back(std::move(fake));
    }
    // Runs before the store exists, so its first refresh reads the scene's live values and
    // subtitles.
    if (scene.switches)
        scene.switches(fakes);
    SwitchStore store(std::move(switches), storePreferences);
    // Each case is set, so every switch outside `visible` is hidden.
    for (SwitchID id : SwitchIDs::allCases)
        store.setEnabled(scene.visible.count(id) > 0, id);
    store.refreshStates();

    PanelPresence presence;
    presence.setVisible(true);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The qrc:/ URL makes warnings about this harness match the filter in collectWarnings.
    component.setData(kHarness, QUrl(QStringLiteral("qrc:/panelscreenshots/Harness.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(scene.name), qPrintable(component.errorString()));
        return false;
    }
    // The last local, so it is destroyed first at return and the window goes before the engine,
    // presence and store it uses.
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("store"), QVariant::fromValue<QObject *>(&store)},
         {QStringLiteral("presence"), QVariant::fromValue<QObject *>(&presence)}}));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    // Looked up by object name inside PanelView; null when creation failed or the result is not a
    // window.
    auto *frame = window ? window->findChild<QQuickItem *>(QStringLiteral("panelFrame")) : nullptr;
    if (!frame) {
        std::fprintf(stderr, "%s: the panel was not built\n", qPrintable(scene.name));
        return false;
    }
    // Waits up to 5 s for the window to be on screen with a laid-out panel before the scene acts.
    if (!waitFor([&] { return window->isExposed() && frame->height() > 0; })) {
        std::fprintf(stderr, "%s: the panel never showed\n", qPrintable(scene.name));
        return false;
    }
    // Runs only once the panel is shown; settle then waits out any animation it starts.
    if (scene.act)
        scene.act(store, *window);
    settle(frame);

    // A null grab counts as a failure, the same as a failed save.
    const QImage image = window->grabWindow();
    const QString path = folder.filePath(scene.name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "%s: could not write %s\n", qPrintable(scene.name), qPrintable(path));
        return false;
    }
    std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::markRunningTests();
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Installed before any engine, so every warning of every scene passes through collectWarnings.
    g_previousHandler = qInstallMessageHandler(collectWarnings);

    // Pictures go to the folder in the first argument or to the current one; mkpath also succeeds
    // when the folder already exists.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }

    // Lives for the whole run so every scene's engine finds the singletons; render swaps only the
    // view preferences per scene.
    ViewSingletons singletons;
    MirrorPreviewState &mirror = singletons.mirror;

    // Turns off the codes and usage tabs in the view preferences, leaving the panel's controls.
    const auto onlyControls = [](Preferences &views, Preferences &) {
        views.setBool(PanelTabState::codesEnabledKey, false);
        views.setBool(PanelTabState::usageEnabledKey, false);
    };

    const QList<Scene> scenes{
        {QStringLiteral("01-default-grid"), kDefaultTiles, nullptr, nullptr, nullptr},
        {QStringLiteral("02-switch-on"), kDefaultTiles, onlyControls,
         [](auto &fakes) {
             fakes[SwitchID::darkMode]->live = true;
             fakes[SwitchID::doNotDisturb]->live = true;
         },
         nullptr},
        {QStringLiteral("03-keep-awake-counting-down"), kDefaultTiles, onlyControls,
         [](auto &fakes) {
             fakes[SwitchID::keepAwake]->live = true;
             fakes[SwitchID::keepAwake]->setSubtitle(QStringLiteral("3 hours · until 09:25"));
             fakes[SwitchID::keepAwake]->setCountingDown(true);
         },
         nullptr},
        {QStringLiteral("04-pomodoro-running"), kDefaultTiles, onlyControls,
         [](auto &fakes) {
             fakes[SwitchID::pomodoro]->live = true;
             fakes[SwitchID::pomodoro]->setSubtitle(QStringLiteral("24:13"));
         },
         nullptr},
        {QStringLiteral("05-network-expanded"), kDefaultTiles,
         [&](Preferences &views, Preferences &store) {
             onlyControls(views, store);
             // Stores "network" under panel.expandedStatus in the view preferences before the
             // panel exists.
             views.setString(QStringLiteral("panel.expandedStatus"), QStringLiteral("network"));
         },
         nullptr, nullptr},
        {QStringLiteral("06-development-card"),
         [] {
             // The default ten plus the localhost tracker and deploys tiles, twelve in all.
             std::set<SwitchID> visible = kDefaultTiles;
             visible.insert(SwitchID::localhostTracker);
             visible.insert(SwitchID::deploys);
             return visible;
         }(),
         onlyControls, nullptr, nullptr},
        {QStringLiteral("07-empty-grid"), {}, onlyControls, nullptr, nullptr},
        {QStringLiteral("08-error-alert"), kDefaultTiles, onlyControls,
         [](auto &fakes) {
             // Makes dark mode fail with this message and recovery text, so the alert shows both.
             fakes[SwitchID::darkMode]->failWith(
                 QStringLiteral("Varnelo couldn't change Dark Mode."),
                 std::optional<QString>(QStringLiteral("Allow Varnelo to control System Events, then try again.")));
         },
         [](SwitchStore &store, QQuickWindow &window) {
             // Switches dark mode on through the store, then waits up to 5 s for the store to hold
             // the error so the alert is on screen before settle.
             store.setSwitch(QStringLiteral("darkMode"), true);
             waitFor([&] { return store.lastError().has_value(); });
         }},
        {QStringLiteral("09-mirror-card"), kDefaultTiles, onlyControls, nullptr,
         [&mirror](SwitchStore &, QQuickWindow &) { mirror.setPresented(true); }},
    };

    bool ok = true;
    for (const Scene &scene : scenes) {
        // Closed before each scene so the mirror card appears only in the scene that opens it.
        mirror.setPresented(false);
        // render is called before the `&&`, so a failing scene does not skip the ones after it.
        ok = render(scene, folder) && ok;
    }
    // Checked once after all scenes, so every picture is still written before the run fails.
    if (!g_warnings.isEmpty()) {
        std::fprintf(stderr, "The views warned:\n%s\n", qPrintable(g_warnings.join(QLatin1Char('\n'))));
        ok = false;
    }
    return ok ? 0 : 1;
}
