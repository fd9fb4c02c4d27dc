#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

// The trays of the desktop that can hold the status item, followed for the app's whole
// life: a panel or shell extension that shows StatusNotifier items (found through the
// watcher on the session bus) and the X screen's embedding tray (the owner of its tray
// selection). Either may start after the app, stop, and come back; every change is heard
// as it happens, nothing is looked for again on a timer.
class TrayHosts : public QObject
{
    Q_OBJECT

public:
    // Which tray takes the item: a StatusNotifier host where there is one (it draws the
    // item as the desktop's other icons, at the size it wants), else the embedding tray;
    // on Xfce the embedding tray first (see forDesktop()).
    enum class Kind { none, statusNotifier, embedding };

    // Follows the StatusNotifier watcher on `bus` (none: not looked for) and, where
    // `embedding`, the X screen's tray. Known once both have answered.
    [[nodiscard]] static std::unique_ptr<TrayHosts> watch(std::optional<QDBusConnection> bus, bool embedding);
    // The desktop's: the session bus once it has been reached, and the X screen's tray
    // where the app draws through X. A platform that draws into no desktop (offscreen,
    // minimal) has neither, and is known at once.
    [[nodiscard]] static std::unique_ptr<TrayHosts> forDesktop();
    // Whether a tray icon the toolkit made now would be a StatusNotifier item of its own, on
    // a bus connection of its own, rather than an icon docked in the X screen's tray. Qt
    // decides that once per process, when it first makes a tray icon: by whether a
    // StatusNotifier host was there at that moment. Asked only just before making one.
    [[nodiscard]] static bool toolkitIconIsStatusNotifierItem();

    [[nodiscard]] Kind available() const { return m_available; }
    // Whether every tray looked for has answered at least once.
    [[nodiscard]] bool known() const { return m_known; }
    // Whether the bus has said a StatusNotifier watcher is there while its own first answer
    // is still to come: a watcher on a busy desktop answers late, but it answers (or its
    // call fails, within the bus's reply limit).
    [[nodiscard]] bool watcherAnswerAwaited() const { return m_watcherAnswerAwaited; }
    // Whether the bus the StatusNotifier trays are on did not answer at launch and is still
    // waited for: known() holds without it, and a tray on it may still answer.
    [[nodiscard]] bool busAwaited() const { return m_busAwaited; }
    // The bus a StatusNotifier item is shown on.
    [[nodiscard]] QDBusConnection bus() const { return m_bus; }

Q_SIGNALS:
    // available(), known(), watcherAnswerAwaited() or busAwaited() changed.
    void changed();

protected:
    using QObject::QObject;
    // Compares before it tells.
    void report(Kind available, bool known);
    void report(Kind available, bool known, bool watcherAnswerAwaited, bool busAwaited = false);
    void setBus(const QDBusConnection &bus) { m_bus = bus; }

private:
    bool m_watcherAnswerAwaited = false;
    bool m_busAwaited = false;
    Kind m_available = Kind::none;
    bool m_known = false;
    QDBusConnection m_bus{QString()};
};
