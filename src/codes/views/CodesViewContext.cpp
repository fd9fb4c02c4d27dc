/*
 * Holds the store, clock and preferences by reference without owning them, gives views a name for
 * the store's load state, and passes unlock and lock straight to the store.
 */
#include "codes/views/CodesViewContext.h"

CodesViewContext::CodesViewContext(CodesStore &store, Clock &clock, Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(clock)
    , m_preferences(preferences)
{
    connect(&m_store, &CodesStore::loadStateChanged, this, &CodesViewContext::loadStateNameChanged);
}

QString CodesViewContext::nameOf(CodesStore::LoadState state)
{
    switch (state) {
    case CodesStore::LoadState::locked:
        break;
    case CodesStore::LoadState::loading:
        return QStringLiteral("loading");
    case CodesStore::LoadState::loaded:
        return QStringLiteral("loaded");
    case CodesStore::LoadState::failed:
        return QStringLiteral("failed");
    }
    // Locked breaks out of the switch, as does any value outside the four listed, so both end here
    // as "locked".
    return QStringLiteral("locked");
}

void CodesViewContext::unlock()
{
    m_store.unlock();
}

void CodesViewContext::lock()
{
    m_store.lock();
}
