#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The global keyboard-shortcut service: shortcuts are known by name (no default keys;
// the user records them), and the service calls a name's key-up handlers on the main
// thread each time the user releases its shortcut, wherever the focus is. A name with
// nothing recorded never fires.
class GlobalShortcuts
{
public:
    using Handler = std::function<void()>;

    // How far a recorded shortcut reaches. An X11 key grab sees it wherever the focus
    // is. A Wayland compositor hands keys to the focused client only: through Xwayland a
    // grab sees them only while a Varnelo window has the focus, and natively there is no
    // grab at all, so the shortcut is kept and shown but never fires.
    enum class Reach { everywhere, varneloWindowsOnly, nowhere };

    virtual ~GlobalShortcuts() = default;

    // Removes every key-up handler this process registered.
    virtual void removeAllHandlers() = 0;
    virtual void onKeyUp(const QString &name, Handler handler) = 0;

    // The shortcut recorded for a name, as key-sequence text ("Ctrl+Alt+D"); none
    // when nothing is recorded.
    [[nodiscard]] virtual std::optional<QString> shortcut(const QString &name) const = 0;
    // Records or, with none, clears a name's shortcut; bound handlers follow at once.
    virtual void setShortcut(const QString &name, const std::optional<QString> &keys) = 0;

    [[nodiscard]] virtual Reach reach() const = 0;
};

class Preferences;

// The desktop's key grabs, storing shortcuts in `preferences`. Where the desktop offers
// no grabs (only X11 and Xwayland do), shortcuts are stored and shown all the same, and
// never fire.
[[nodiscard]] std::unique_ptr<GlobalShortcuts> makeDesktopGlobalShortcuts(Preferences &preferences);

// Keeps handlers in memory; fire() stands in for the user releasing a shortcut.
class InMemoryGlobalShortcuts : public GlobalShortcuts
{
public:
    void removeAllHandlers() override;
    void onKeyUp(const QString &name, Handler handler) override;
    [[nodiscard]] std::optional<QString> shortcut(const QString &name) const override;
    void setShortcut(const QString &name, const std::optional<QString> &keys) override;
    [[nodiscard]] Reach reach() const override { return m_reach; }
    void setReach(Reach reach) { m_reach = reach; }

    // Calls every handler registered for the name, in registration order.
    void fire(const QString &name);
    [[nodiscard]] qsizetype handlerCount(const QString &name) const;
    // Names with at least one handler, in first-registration order.
    [[nodiscard]] QStringList names() const;

private:
    QStringList m_names;
    QHash<QString, QList<Handler>> m_handlers;
    QHash<QString, QString> m_shortcuts;
    Reach m_reach = Reach::everywhere;
};
