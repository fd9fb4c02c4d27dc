/*
 * Registers the panel's C++ types with QML through foreign wrapper structs. SwitchStore and
 * PanelPresence are named but uncreatable, so views only receive them from the host. The three
 * states are singletons whose create hands every engine the same process-wide instance through
 * borrowShared.
 */
#pragma once

// The C++ types the panel's views see, registered with the Varnelo.Panel module. The
// process-wide states are singletons whose one instance the application owns; each
// engine only borrows it.

#include "switches/LocalhostTrackerState.h"
#include "switches/NetworkState.h"
#include "panel/PanelPresence.h"
#include "switches/PomodoroTimerController.h"
#include "core/SwitchStore.h"

#include <QJSEngine>
#include <QObject>
#include <QtQml/qqml.h>

class QQmlEngine;

namespace PanelTypes {

template <typename State> State *borrowShared()
{
    State *state = &State::shared();
    // CppOwnership stops an engine from deleting the shared object when it drops the singleton,
    // which every other engine still uses.
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

} // namespace PanelTypes

// The QML_UNCREATABLE text is the error a view gets if it tries to create a SwitchStore.
struct SwitchStoreForeign {
    Q_GADGET
    QML_FOREIGN(SwitchStore)
    QML_NAMED_ELEMENT(SwitchStore)
    QML_UNCREATABLE("The panel's host passes its store")
};

struct PanelPresenceForeign {
    Q_GADGET
    QML_FOREIGN(PanelPresence)
    QML_NAMED_ELEMENT(PanelPresence)
    QML_UNCREATABLE("The panel's host passes its presence")
};

struct NetworkStateForeign {
    Q_GADGET
    QML_FOREIGN(NetworkState)
    QML_NAMED_ELEMENT(NetworkState)
    QML_SINGLETON

public:
    // The engine arguments are unused: every engine receives the one shared instance.
    static NetworkState *create(QQmlEngine *, QJSEngine *) { return PanelTypes::borrowShared<NetworkState>(); }
};

struct LocalhostTrackerStateForeign {
    Q_GADGET
    QML_FOREIGN(LocalhostTrackerState)
    QML_NAMED_ELEMENT(LocalhostTrackerState)
    QML_SINGLETON

public:
    static LocalhostTrackerState *create(QQmlEngine *, QJSEngine *)
    {
        return PanelTypes::borrowShared<LocalhostTrackerState>();
    }
};

struct PomodoroTimerControllerForeign {
    Q_GADGET
    QML_FOREIGN(PomodoroTimerController)
    QML_NAMED_ELEMENT(PomodoroTimerController)
    QML_SINGLETON

public:
    static PomodoroTimerController *create(QQmlEngine *, QJSEngine *)
    {
        return PanelTypes::borrowShared<PomodoroTimerController>();
    }
};
