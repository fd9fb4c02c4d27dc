/*
 * Stands in for the desktop's shortcut service: handlers and recorded keys live in hashes keyed by
 * name, and fire() calls a name's handlers as a released shortcut would.
 */
#include "platform/GlobalShortcuts.h"

void InMemoryGlobalShortcuts::removeAllHandlers()
{
    m_names.clear();
    m_handlers.clear();
}

void InMemoryGlobalShortcuts::onKeyUp(const QString &name, Handler handler)
{
    // Only a name's first handler appends it to m_names, so names() lists each name once, in
    // first-registration order.
    if (!m_handlers.contains(name))
        m_names.append(name);
    m_handlers[name].append(std::move(handler));
}

void InMemoryGlobalShortcuts::fire(const QString &name)
{
    // A copy: a handler may re-bind and so change the registrations while this runs.
    const QList<Handler> handlers = m_handlers.value(name);
    for (const Handler &handler : handlers)
        handler();
}

qsizetype InMemoryGlobalShortcuts::handlerCount(const QString &name) const
{
    return m_handlers.value(name).size();
}

QStringList InMemoryGlobalShortcuts::names() const
{
    return m_names;
}

std::optional<QString> InMemoryGlobalShortcuts::shortcut(const QString &name) const
{
    const auto it = m_shortcuts.constFind(name);
    // None for a name never recorded or since cleared.
    return it == m_shortcuts.cend() ? std::nullopt : std::optional<QString>(*it);
}

void InMemoryGlobalShortcuts::setShortcut(const QString &name, const std::optional<QString> &keys)
{
    if (keys)
        m_shortcuts.insert(name, *keys);
    else
        m_shortcuts.remove(name);
}
