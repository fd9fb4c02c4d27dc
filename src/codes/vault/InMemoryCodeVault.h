#pragma once

#include "codes/vault/CodeVault.h"

#include <QHash>

#include <exception>
#include <mutex>
#include <optional>

// Accounts in a dictionary of this process, used under the test harness so nothing
// reaches a keyring. Two hooks let a test make it fail; one lock guards all state
// for the whole of each operation, the sort of loadAll() included.
class InMemoryCodeVault : public CodeVault
{
public:
    [[nodiscard]] QList<OTPAccount> loadAll() override;
    // Throws FileWriteError and stores nothing once the allowed saves are used up.
    void save(const OTPAccount &account) override;
    void remove(const QUuid &id) override;

    [[nodiscard]] bool isSyncing() const override { return false; }
    [[nodiscard]] bool canSync() const override { return false; }
    void prepareAfterUnlock() override {}

    // The next loadAll() throws `error` (once) and leaves the accounts as they are.
    void failNextLoad(std::exception_ptr error);
    // How many more saves may succeed; none lifts the limit.
    void setFailSaveAfter(std::optional<int> count);

private:
    struct State {
        QHash<QUuid, OTPAccount> accounts;
        std::exception_ptr failNextLoad;
        std::optional<int> failSaveAfter;
    };

    std::mutex m_mutex;
    State m_state;
};
