#pragma once

#include "core/KeepAwakeDurationSetting.h"
#include "core/SwitchToggle.h"
#include "platform/Clock.h"
#include "platform/DisplaySleepInhibitor.h"

#include <QDateTime>

#include <memory>

class ChangeNotifications;
class Preferences;

// Keeps the display awake, for a chosen time or without limit. What the user asked for
// is kept in the preferences so that it survives a relaunch; the hold on the display
// is the process's own and lasts at most as long as the process.
class KeepAwakeSwitch final : public SwitchToggle, public KeepAwakeDurationSetting
{
    Q_OBJECT

public:
    static inline const QString desiredStateKey = QStringLiteral("keepAwake.desiredState");
    static inline const QString durationKey = QStringLiteral("keepAwake.duration");

    KeepAwakeSwitch(std::unique_ptr<DisplaySleepInhibitor> inhibitor, Preferences &preferences, Clock &clock,
                    ChangeNotifications &changes, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::keepAwake; }
    [[nodiscard]] bool isAvailable() const override;
    // Asked of the desktop service, which may answer late.
    [[nodiscard]] bool checksAvailabilityLater() const override { return true; }
    QCoro::Task<bool> checkAvailability() override;
    // Reads state and the clock only: a passed expiry reads as off here, and is acted on by
    // the expiry timer or the next readIsOn().
    [[nodiscard]] std::optional<QString> subtitle() const override;
    [[nodiscard]] bool isCountingDown() const override;
    [[nodiscard]] KeepAwakeDurationSetting *durationSetting() override { return this; }

    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;
    QCoro::Task<void> setDuration(KeepAwakeDuration duration) override;

    // Brings back what the user last asked for; run once, right after construction.
    void restorePersistedState();

    // Whether a hold on the display is kept now.
    [[nodiscard]] bool isActive() const { return m_isActive; }

Q_SIGNALS:
    // An activation under way has ended, successfully or not.
    void activationSettled();

private:
    // Takes the hold unless one is kept. False when a turn-off came while it was being
    // taken: the late hold is given back and the caller must not record an on state.
    // Throws SwitchError when the platform refuses.
    QCoro::Task<bool> activate();
    void deactivate();
    void turnOff();
    void expireIfNeeded();
    void scheduleExpirationTimer();
    void persistExpirationDate(const std::optional<QDateTime> &expiry);
    // The stored expiry; none for no limit (absent, malformed or not above 0).
    [[nodiscard]] std::optional<QDateTime> storedExpiration() const;
    [[nodiscard]] bool desiredState() const;
    // Whether the stored expiry has come.
    [[nodiscard]] bool hasExpired() const;
    // Runs `change` and announces the subtitle and the countdown when they read differently.
    template <typename Change> void announcing(Change &&change);
    // Re-takes a hold that failed at launch; started only by restorePersistedState().
    QCoro::Task<> restoreHold();

    std::unique_ptr<DisplaySleepInhibitor> m_inhibitor;
    Preferences &m_preferences;
    Clock &m_clock;
    ChangeNotifications &m_changes;
    quint32 m_assertionID = 0;
    bool m_isActive = false;
    std::unique_ptr<OneShotTimer> m_expirationTimer;
    // Set while a hold is being taken, so overlapping callers share one hold.
    bool m_activating = false;
    // Advanced by every turn-off, so that a hold that arrives afterwards is given back.
    quint64 m_epoch = 0;
};
