#include "deploys/DeployListCache.h"

#include "platform/SystemClock.h"

DeployListCache::DeployListCache(Clock &clock)
    : m_clock(clock)
{}

DeployListCache &DeployListCache::shared()
{
    static SystemClock clock;
    static DeployListCache cache(clock);
    return cache;
}

QString DeployListCache::key(const QString &prefix, const QString &token, const QString &scope)
{
    const auto hash = static_cast<qint64>(qHash(token, 0));
    return prefix + QLatin1Char(':') + QString::number(hash) + QLatin1Char(':') + scope;
}

bool DeployListCache::isFresh(const Entry &entry) const
{
    // A stored moment after now (the clock was set back) stays fresh until 300 s after it.
    return entry.storedAt.msecsTo(m_clock.now()) < freshSeconds * 1000;
}

void DeployListCache::store(const QString &key, std::any value)
{
    m_entries.insert(key, Entry{m_clock.now(), std::move(value)});
}
