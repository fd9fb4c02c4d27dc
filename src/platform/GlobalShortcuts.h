#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The global keyboard-shortcut service: shortcuts are known by name (no default keys;
// the user records them), and the service calls a name's key-up handlers on the main
// thread each time the user releases its shortcut, wherever the focus is. A name with
// nothing recorded never fires.
class GlobalShortcuts
{
public:
    using Handler = std::function<void()>;

    virtual ~GlobalShortcuts() = default;

    // Removes every key-up handler this process registered.
    virtual void removeAllHandlers() = 0;
    virtual void onKeyUp(const QString &name, Handler handler) = 0;

    // The process-wide service. No key grabs exist yet, so it keeps the handlers in
    // memory and nothing on this system ever fires them.
    static GlobalShortcuts &standard();
};

// Keeps handlers in memory; fire() stands in for the user releasing a shortcut.
class InMemoryGlobalShortcuts : public GlobalShortcuts
{
public:
    void removeAllHandlers() override;
    void onKeyUp(const QString &name, Handler handler) override;

    // Calls every handler registered for the name, in registration order.
    void fire(const QString &name);
    [[nodiscard]] qsizetype handlerCount(const QString &name) const;
    // Names with at least one handler, in first-registration order.
    [[nodiscard]] QStringList names() const;

private:
    QStringList m_names;
    QHash<QString, QList<Handler>> m_handlers;
};
