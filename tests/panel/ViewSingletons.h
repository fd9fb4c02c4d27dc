#pragma once

#include "core/AppChanges.h"
#include "core/AppPreferences.h"
#include "core/ChangeNotifications.h"
#include "core/StatusItemHome.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "platform/CameraAccess.h"
#include "platform/LocalNotifications.h"
#include "platform/NetworkPlatform.h"
#include "platform/Preferences.h"
#include "platform/SystemClock.h"
#include "switches/LocalhostTrackerState.h"
#include "switches/MirrorPreviewState.h"
#include "switches/NetworkState.h"
#include "switches/PomodoroTimerController.h"
#include "usage/UsageMonitor.h"
#include "usage/UsageTabState.h"

#include <QDir>

// Fresh objects behind every QML singleton the views read, built over this machine's
// services as the app builds them, and provided for as long as this object lives. A
// test program keeps one for its whole run, so each engine it makes finds them; the
// test changes them directly (mirror.setPresented(true), reduceMotion.setOn(true)).
class ViewSingletons
{
public:
    ViewSingletons()
    {
        AppPreferences::provide(&viewPreferences);
        AppChanges::provide(&viewChanges);
        StatusItemHome::provide(&statusItemHome);
        ReduceMotionSetting::provide(&reduceMotion);
        Symbols::provide(&symbols);
        NetworkState::provide(&network);
        LocalhostTrackerState::provide(&localhost);
        PomodoroTimerController::provide(&pomodoro);
        MirrorPreviewState::provide(&mirror);
        UsageMonitor::provide(&usage);
        UsageTabState::provide(&usageTab);
    }

    ~ViewSingletons()
    {
        AppPreferences::provide(nullptr);
        AppChanges::provide(nullptr);
        StatusItemHome::provide(nullptr);
        ReduceMotionSetting::provide(nullptr);
        Symbols::provide(nullptr);
        NetworkState::provide(nullptr);
        LocalhostTrackerState::provide(nullptr);
        PomodoroTimerController::provide(nullptr);
        MirrorPreviewState::provide(nullptr);
        UsageMonitor::provide(nullptr);
        UsageTabState::provide(nullptr);
    }

    ViewSingletons(const ViewSingletons &) = delete;
    ViewSingletons &operator=(const ViewSingletons &) = delete;

    // What the states below are built over; declared first so they outlive them.
    SystemClock clock;
    std::unique_ptr<LocalNotifications> notifications = makeLocalNotifications(Facilities::inMemory);
    std::unique_ptr<CameraAccess> camera = makeCameraAccess(Facilities::inMemory);
    // The preferences the views read and write, and the states below keep theirs in.
    Preferences preferences;

    AppPreferences viewPreferences{preferences};
    // Where the views hear the switches' and states' change notifications.
    ChangeNotifications changes;
    AppChanges viewChanges{changes};
    StatusItemHome statusItemHome{StatusItemHome::Place::tray};

    ReduceMotionSetting reduceMotion{false};
    Symbols symbols{nullptr};
    NetworkState network{makeNetworkPlatform(), clock, preferences};
    LocalhostTrackerState localhost{LocalhostTrackerState::isAvailable()};
    PomodoroTimerController pomodoro{preferences, *notifications, clock, changes};
    MirrorPreviewState mirror{*camera};
    // No tools: the Usage tab shows its connect view.
    UsageMonitor usage{UsageMonitor::Dependencies{}, clock, preferences, changes};
    UsageTabState usageTab{usage, clock, {}, QDir::homePath()};
};
