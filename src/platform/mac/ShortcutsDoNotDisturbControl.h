#pragma once

#include "platform/DoNotDisturbControl.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;

// Do Not Disturb on macOS: runs one of two shortcuts the user creates once in the
// Shortcuts app, each with a single Set Focus action, through the shortcuts tool.
// Which shortcuts exist is learnt by listing them; when a needed one is missing the
// Shortcuts app is opened instead of failing.
class ShortcutsDoNotDisturbControl final : public DoNotDisturbControl
{
public:
    static inline const QString onShortcut = QStringLiteral("Varnelo DND On");
    static inline const QString offShortcut = QStringLiteral("Varnelo DND Off");
    static inline const QString shortcutsApp = QStringLiteral("/System/Applications/Shortcuts.app");
    // A listing that failed during a read is not tried again for this long.
    static constexpr std::chrono::seconds listingRetryGap{300};
    static constexpr std::chrono::seconds toolTimeout{10};

    explicit ShortcutsDoNotDisturbControl(Clock &clock);

    // The shortcuts tool exists.
    [[nodiscard]] bool isAvailable() const override;
    // "Click to set up" once a listing showed that either shortcut is missing.
    [[nodiscard]] std::optional<QString> setupHint() const override;
    // Lists the shortcuts while none are known, at most once per retry gap after a
    // failed listing; a failure is dropped.
    QCoro::Task<> refresh() override;
    QCoro::Task<> setEnabled(bool on) override;

    // The names a listing printed: one per line, trimmed of spaces and tabs.
    [[nodiscard]] static QSet<QString> parseShortcutList(const QString &output);

private:
    // Shared with running tasks, so a task that resumes after its owner is gone
    // still writes into live memory.
    struct State {
        Clock *clock = nullptr;
        // The names from the last successful listing; emptied when running a shortcut fails.
        std::optional<QSet<QString>> cachedShortcutNames;
        // The last failed listing made by refresh(); none after a success.
        std::optional<QDateTime> shortcutListFailedAt;
    };

    static QCoro::Task<QSet<QString>> fetchShortcutNames();
    static QCoro::Task<> ensureShortcutExists(std::shared_ptr<State> state, QString name);
    static QCoro::Task<> runShortcut(std::shared_ptr<State> state, QString name);
    static QCoro::Task<> openShortcutsApp();

    std::shared_ptr<State> m_state;
};
