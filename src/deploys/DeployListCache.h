#pragma once

#include "platform/Clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <optional>

// The platform clients' account lists (apps, sites, services, projects), kept in memory
// for five minutes so that only the per-item requests run on every poll. Main thread
// only, like the clients; a loader runs outside any lookup, so other callers use the
// cache while it loads. Loads are not shared: two callers that miss together both load.
class DeployListCache
{
public:
    // An entry this old or older is stale: kept, never answered.
    static constexpr qint64 freshSeconds = 300;

    explicit DeployListCache(Clock &clock);

    // The process-wide cache of the platform clients, on the system clock.
    [[nodiscard]] static DeployListCache &shared();

    // "<prefix>:<hash of the token>:<scope>"; the token itself never appears in a key.
    [[nodiscard]] static QString key(const QString &prefix, const QString &token, const QString &scope = {});

    // The fresh value stored under `key` when it has type T; otherwise the loader's
    // value, which then replaces the entry. A loader's error reaches the caller as it
    // is, and stores nothing.
    template <typename T> QCoro::Task<T> value(QString key, std::function<QCoro::Task<T>()> load)
    {
        if (const auto cached = lookup<T>(key))
            co_return *cached;
        auto task = load();
        T loaded = co_await task;
        store(key, std::any(loaded));
        co_return loaded;
    }

private:
    struct Entry {
        QDateTime storedAt;
        std::any value;
    };

    template <typename T> std::optional<T> lookup(const QString &key) const
    {
        const auto entry = m_entries.constFind(key);
        if (entry == m_entries.cend() || !isFresh(*entry))
            return std::nullopt;
        if (const T *value = std::any_cast<T>(&entry->value))
            return *value;
        return std::nullopt;
    }
    [[nodiscard]] bool isFresh(const Entry &entry) const;
    void store(const QString &key, std::any value);

    Clock &m_clock;
    QHash<QString, Entry> m_entries;
};
