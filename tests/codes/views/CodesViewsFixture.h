#pragma once

#include "codes/store/CodesStore.h"
#include "codes/store/CodesStoreFakes.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "codes/views/CodesViewContext.h"
#include "core/AppPreferences.h"
#include "core/PanelPresence.h"
#include "core/StatusItemHome.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "platform/Preferences.h"
#include "support/FakeClock.h"

#include <memory>

// An in-memory vault that says it syncs, for the wording of a synced delete.
class SyncingMemoryVault : public InMemoryCodeVault
{
public:
    [[nodiscard]] bool isSyncing() const override { return true; }
};

// What the Codes views stand on, fresh for each use: the real store over an in-memory
// vault, a fake unlocker, clipboard and clock, and the singletons the views read.
// Built before any engine, destroyed after it.
struct CodesViewsFixture {
    explicit CodesViewsFixture(bool syncing = false)
        : vault(syncing ? std::make_shared<SyncingMemoryVault>() : std::make_shared<InMemoryCodeVault>())
    {
        AppPreferences::provide(&viewPreferences);
        StatusItemHome::provide(&statusItemHome);
        ReduceMotionSetting::provide(&reduceMotion);
        Symbols::provide(&symbols);
        CodesViewContext::provide(&context);
    }

    ~CodesViewsFixture()
    {
        CodesViewContext::provide(nullptr);
        Symbols::provide(nullptr);
        ReduceMotionSetting::provide(nullptr);
        StatusItemHome::provide(nullptr);
        AppPreferences::provide(nullptr);
    }

    CodesViewsFixture(const CodesViewsFixture &) = delete;
    CodesViewsFixture &operator=(const CodesViewsFixture &) = delete;

    FakeClock clock;
    std::shared_ptr<InMemoryCodeVault> vault;
    FakeUnlocker unlocker;
    FakePasteboard pasteboard;
    Preferences preferences;
    CodesStore store{vault, unlocker, pasteboard, clock, CodesStore::Timing{}};
    CodesViewContext context{store, clock, preferences};
    AppPreferences viewPreferences{preferences};
    StatusItemHome statusItemHome{StatusItemHome::Place::tray};
    ReduceMotionSetting reduceMotion{false};
    Symbols symbols{nullptr};
    PanelPresence presence;
};
