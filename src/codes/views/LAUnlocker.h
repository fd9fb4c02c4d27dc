#pragma once

#include "codes/store/Unlocker.h"
#include "codes/views/AuthContext.h"
#include "codes/views/OwnerPasswordPrompt.h"

#include <functional>
#include <memory>

// The device-owner unlocker: each attempt asks a fresh AuthContext whether the owner
// can be asked, shows its prompt and turns every outcome into an UnlockResult.
class LAUnlocker : public Unlocker
{
public:
    // Returns a new context for one attempt; may be called from any thread.
    using ContextFactory = std::function<std::unique_ptr<AuthContext>()>;

    // The platform's context: the owner's login password, asked in Varnelo's dialog
    // and checked through PAM.
    LAUnlocker();
    explicit LAUnlocker(ContextFactory makeContext);

    [[nodiscard]] QCoro::Task<UnlockResult> unlock(QString reason) override;

    // The platform's context asking through `prompt`; through a dialog of its own for every
    // attempt when none is given.
    [[nodiscard]] static ContextFactory defaultContextFactory(std::shared_ptr<OwnerPasswordPrompt> prompt = nullptr);

private:
    ContextFactory m_makeContext;
};
