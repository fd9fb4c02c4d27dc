#pragma once

#include "codes/store/Pasteboard.h"
#include "codes/store/Unlocker.h"
#include "codes/vault/CodeVault.h"

#include <QCoroSignal>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

// A vault whose loads can be held at a gate, and whose saves and removals can be made
// to fail for chosen ids, so a test can see exactly what reached storage.
class GatedCodeVault : public CodeVault
{
public:
    struct Failure : std::runtime_error {
        Failure()
            : std::runtime_error("vault failure")
        {}
    };

    QList<OTPAccount> loadAll() override
    {
        QList<OTPAccount> snapshot;
        std::shared_ptr<QSemaphore> gate;
        bool fail = false;
        {
            QMutexLocker locker(&m_mutex);
            snapshot = m_accounts.values();
            const int call = m_loadCalls++;
            if (m_holdLoads)
                gate = gateLocked(call);
            fail = std::exchange(m_failNextLoad, false);
        }
        if (gate)
            gate->acquire();
        if (fail)
            throw Failure();
        sortInVaultOrder(snapshot);
        return snapshot;
    }

    void save(const OTPAccount &account) override
    {
        std::shared_ptr<QSemaphore> ownGate;
        {
            QMutexLocker locker(&m_mutex);
            ownGate = m_heldSaves.value(account.id);
        }
        if (ownGate && !ownGate->tryAcquire(1, 20'000))
            throw Failure();
        if (m_holdSaves) {
            // Waits for the test to let it through, which the test can only do while
            // its event loop turns; a save that blocks that loop gives up and fails.
            if (!m_saveGate.tryAcquire(1, 20'000))
                throw Failure();
        }
        QMutexLocker locker(&m_mutex);
        if (m_failSaveIds.contains(account.id) || (m_savesLeft && (*m_savesLeft)-- <= 0)) {
            if (m_saveError)
                std::rethrow_exception(m_saveError);
            throw Failure();
        }
        // A buffer of its own, as a keyring keeps: the caller may wipe its copy once saved.
        OTPAccount kept = account;
        kept.secret.detach();
        m_accounts.insert(account.id, kept);
        if (m_keepGivenSecrets)
            m_givenSecrets.append(account.secret);
        ++m_saveCalls;
    }

    void remove(const QUuid &id) override
    {
        m_removeThread = QThread::currentThread();
        ++m_removeCalls;
        if (m_holdRemoves) {
            // As a held save: a delete that blocks the test's event loop gives up and fails.
            if (!m_removeGate.tryAcquire(1, 20'000))
                throw Failure();
        }
        QMutexLocker locker(&m_mutex);
        if (m_failRemoveIds.contains(id))
            throw Failure();
        m_accounts.remove(id);
    }

    bool isSyncing() const override { return m_syncing; }
    qsizetype unreadableCount() const override { return m_unreadable; }
    void recountUnreadable() override
    {
        m_recountThread = QThread::currentThread();
        if (m_holdRecounts)
            m_recountGate.acquire();
        if (m_unreadableOnRecount >= 0)
            m_unreadable = m_unreadableOnRecount.load();
    }
    bool canSync() const override { return false; }
    void prepareAfterUnlock() override
    {
        ++m_prepareCalls;
        if (m_holdPrepare)
            m_prepareGate.acquire();
    }

    // Test side.
    void put(const OTPAccount &account)
    {
        QMutexLocker locker(&m_mutex);
        m_accounts.insert(account.id, account);
    }
    [[nodiscard]] std::optional<OTPAccount> stored(const QUuid &id)
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_accounts.constFind(id);
        return found == m_accounts.cend() ? std::nullopt : std::optional(*found);
    }
    [[nodiscard]] qsizetype storedCount()
    {
        QMutexLocker locker(&m_mutex);
        return m_accounts.size();
    }
    void failNextLoad()
    {
        QMutexLocker locker(&m_mutex);
        m_failNextLoad = true;
    }
    void setSavesLeft(std::optional<int> count)
    {
        QMutexLocker locker(&m_mutex);
        m_savesLeft = count;
    }
    // What a failing save throws, in place of Failure.
    void setSaveError(std::exception_ptr error)
    {
        QMutexLocker locker(&m_mutex);
        m_saveError = std::move(error);
    }
    void failSave(const QUuid &id, bool fail = true)
    {
        QMutexLocker locker(&m_mutex);
        fail ? void(m_failSaveIds.insert(id)) : void(m_failSaveIds.remove(id));
    }
    // The saves of this one account wait until the test lets one through with releaseSaveOf().
    void holdSaveOf(const QUuid &id)
    {
        QMutexLocker locker(&m_mutex);
        m_heldSaves.insert(id, std::make_shared<QSemaphore>());
    }
    void releaseSaveOf(const QUuid &id)
    {
        QMutexLocker locker(&m_mutex);
        if (const auto gate = m_heldSaves.value(id))
            gate->release();
    }
    void failRemove(const QUuid &id, bool fail = true)
    {
        QMutexLocker locker(&m_mutex);
        fail ? void(m_failRemoveIds.insert(id)) : void(m_failRemoveIds.remove(id));
    }
    // From now on every load waits until the test opens its gate (numbered by call).
    void holdLoads()
    {
        QMutexLocker locker(&m_mutex);
        m_holdLoads = true;
    }
    void openGate(int call)
    {
        QMutexLocker locker(&m_mutex);
        gateLocked(call)->release();
    }
    [[nodiscard]] int loadCalls()
    {
        QMutexLocker locker(&m_mutex);
        return m_loadCalls;
    }
    [[nodiscard]] int saveCalls()
    {
        QMutexLocker locker(&m_mutex);
        return m_saveCalls;
    }

    // While set, each save waits until the test releases m_saveGate once for it.
    std::atomic<bool> m_holdSaves = false;
    QSemaphore m_saveGate;
    // While set, the preparation after an unlock waits until the test releases m_prepareGate.
    std::atomic<bool> m_holdPrepare = false;
    QSemaphore m_prepareGate;
    std::atomic<bool> m_syncing = false;
    std::atomic<int> m_prepareCalls = 0;
    // What loadAll() reports as found but unreadable.
    std::atomic<qsizetype> m_unreadable = 0;
    // What a count after a change finds, if set; and the thread the last one ran on.
    std::atomic<qsizetype> m_unreadableOnRecount = -1;
    std::atomic<QThread *> m_recountThread = nullptr;
    // While set, each count after a change waits until the test releases m_recountGate.
    std::atomic<bool> m_holdRecounts = false;
    QSemaphore m_recountGate;
    // While set, each removal waits until the test releases m_removeGate once for it; the
    // thread the last one ran on, and how many were asked for.
    std::atomic<bool> m_holdRemoves = false;
    QSemaphore m_removeGate;
    std::atomic<QThread *> m_removeThread = nullptr;
    std::atomic<int> m_removeCalls = 0;
    // While set, each save keeps the secret it was handed, sharing its bytes, so a test
    // sees whether the caller wiped them afterwards.
    std::atomic<bool> m_keepGivenSecrets = false;
    [[nodiscard]] QList<QByteArray> givenSecrets()
    {
        QMutexLocker locker(&m_mutex);
        return m_givenSecrets;
    }

private:
    std::shared_ptr<QSemaphore> gateLocked(int call)
    {
        auto &gate = m_gates[call];
        if (!gate)
            gate = std::make_shared<QSemaphore>();
        return gate;
    }

    QMutex m_mutex;
    QHash<QUuid, OTPAccount> m_accounts;
    QHash<int, std::shared_ptr<QSemaphore>> m_gates;
    QList<QByteArray> m_givenSecrets;
    QHash<QUuid, std::shared_ptr<QSemaphore>> m_heldSaves;
    QSet<QUuid> m_failSaveIds;
    QSet<QUuid> m_failRemoveIds;
    std::optional<int> m_savesLeft;
    std::exception_ptr m_saveError;
    bool m_failNextLoad = false;
    bool m_holdLoads = false;
    int m_loadCalls = 0;
    int m_saveCalls = 0;
};

// Answers each prompt with the next queued result (success when none is queued);
// while held, a prompt stays open until the test releases it.
class FakeUnlocker : public QObject, public Unlocker
{
    Q_OBJECT

public:
    QCoro::Task<UnlockResult> unlock(QString reason) override
    {
        reasons.append(reason);
        ++openPrompts;
        if (held)
            co_await qCoro(this, &FakeUnlocker::released);
        --openPrompts;
        co_return results.isEmpty() ? UnlockResult::success() : results.takeFirst();
    }

    void release()
    {
        held = false;
        Q_EMIT released();
    }

    QList<UnlockResult> results;
    QList<QString> reasons;
    bool held = false;
    int openPrompts = 0;

Q_SIGNALS:
    void released();
};

// A pasteboard in memory whose change count moves like the real one: on every write
// and clear, and when "another application" copies something.
class FakePasteboard : public Pasteboard
{
public:
    qint64 changeCount() override { return m_changeCount; }
    void setString(const QString &text, const QList<QString> &markers) override
    {
        ++m_changeCount;
        contents = text;
        this->markers = markers;
        ++writes;
        m_written = text;
        m_onlyWrittenSince = true;
    }
    void clearContents() override
    {
        ++m_changeCount;
        contents.reset();
        markers.clear();
        ++clears;
        m_onlyWrittenSince = false;
    }
    bool holdsOnlyLastWrite() override { return m_onlyWrittenSince && contents == m_written; }
    void copyFromElsewhere(const QString &text)
    {
        ++m_changeCount;
        contents = text;
        markers.clear();
        if (text != m_written)
            m_onlyWrittenSince = false;
    }

    std::optional<QString> contents;
    QList<QString> markers;
    int writes = 0;
    int clears = 0;

private:
    qint64 m_changeCount = 100;
    QString m_written;
    bool m_onlyWrittenSince = false;
};
