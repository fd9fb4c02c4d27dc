#pragma once

#include "codes/store/CodesStore.h"
#include "codes/store/CodesStoreFakes.h"
#include "codes/vault/FileWriteError.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "codes/views/CodesViewContext.h"
#include "core/AppPreferences.h"
#include "core/PanelPresence.h"
#include "core/StatusItemHome.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "platform/Preferences.h"
#include "support/FakeClock.h"

#include <QSemaphore>

#include <atomic>
#include <memory>

// An in-memory vault that may say it syncs (for the wording of a synced delete), that
// reports as many unreadable items as a test sets, and whose deletes can be held or fail.
class FixtureMemoryVault : public InMemoryCodeVault
{
public:
    explicit FixtureMemoryVault(bool syncing)
        : m_syncing(syncing)
    {}
    [[nodiscard]] bool isSyncing() const override { return m_syncing; }
    [[nodiscard]] qsizetype unreadableCount() const override { return unreadable; }
    void remove(const QUuid &id) override
    {
        // A delete that blocks the test's event loop gives up and fails.
        if (holdRemoves && !removeGate.tryAcquire(1, 20'000))
            throw FileWriteError();
        if (failRemoves)
            throw FileWriteError();
        InMemoryCodeVault::remove(id);
    }

    std::atomic<qsizetype> unreadable = 0;
    // While set, each delete waits until the test releases removeGate once for it.
    std::atomic<bool> holdRemoves = false;
    QSemaphore removeGate;
    std::atomic<bool> failRemoves = false;

private:
    bool m_syncing;
};

// What the Codes views stand on, fresh for each use: the real store over an in-memory
// vault, a fake unlocker, clipboard and clock, and the singletons the views read.
// Built before any engine, destroyed after it.
struct CodesViewsFixture {
    explicit CodesViewsFixture(bool syncing = false)
        : vault(std::make_shared<FixtureMemoryVault>(syncing))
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
    std::shared_ptr<FixtureMemoryVault> vault;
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
