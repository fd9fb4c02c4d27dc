#pragma once

#include "platform/GlobalShortcuts.h"

class Preferences;

// Shortcuts where the desktop offers no key grabs (a native Wayland session): each is
// kept in the preferences under its name, as key-sequence text, exactly as the grabbing
// service keeps it, so it is shown, survives restarts and works once Varnelo runs where
// grabs exist. Nothing fires.
class StoredGlobalShortcuts : public GlobalShortcuts
{
public:
    explicit StoredGlobalShortcuts(Preferences &preferences);

    void removeAllHandlers() override {}
    void onKeyUp(const QString &, Handler) override {}
    [[nodiscard]] std::optional<QString> shortcut(const QString &name) const override;
    void setShortcut(const QString &name, const std::optional<QString> &keys) override;
    [[nodiscard]] Reach reach() const override { return Reach::nowhere; }

    // The stored form, shared with the grabbing service: an empty text is no shortcut.
    [[nodiscard]] static std::optional<QString> read(const Preferences &preferences, const QString &name);
    static void write(Preferences &preferences, const QString &name, const std::optional<QString> &keys);

private:
    Preferences &m_preferences;
};
