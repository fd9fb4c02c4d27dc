#pragma once

#include "platform/GlobalShortcuts.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QSet>

#include <cstdint>

class Preferences;
struct xcb_connection_t;

// Global shortcuts on X11: each recorded shortcut with a handler is grabbed on the
// root window, so its key release reaches us wherever the focus is (under Xwayland,
// only while a Varnelo window has it). Shortcuts are kept
// in the preferences under their names, as key-sequence text.
class X11GlobalShortcuts : public QObject, public GlobalShortcuts, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Null when the application does not run on X11 (Wayland, offscreen).
    static std::unique_ptr<X11GlobalShortcuts> create(Preferences &preferences);
    ~X11GlobalShortcuts() override;

    void removeAllHandlers() override;
    void onKeyUp(const QString &name, Handler handler) override;
    [[nodiscard]] std::optional<QString> shortcut(const QString &name) const override;
    void setShortcut(const QString &name, const std::optional<QString> &keys) override;
    [[nodiscard]] Reach reach() const override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    struct Grab {
        uint8_t keycode = 0;
        uint16_t modifiers = 0;
        bool operator==(const Grab &other) const = default;
    };

private:
    X11GlobalShortcuts(Preferences &preferences, xcb_connection_t *connection, uint32_t rootWindow);

    [[nodiscard]] std::optional<Grab> grabFor(const QString &keys) const;
    [[nodiscard]] uint8_t keycodeFor(uint32_t keysym) const;
    void grab(const QString &name);
    void ungrab(const QString &name);
    void fire(const QString &name);

    Preferences &m_preferences;
    xcb_connection_t *m_connection;
    uint32_t m_rootWindow;
    // Under Xwayland the root window sees keys only while one of our windows has focus.
    Reach m_reach;
    QHash<QString, QList<Handler>> m_handlers;
    QHash<QString, Grab> m_grabs;
    // Shortcuts whose keys are down; each fires when its key is released.
    QSet<QString> m_armed;
};
