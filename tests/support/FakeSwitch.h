#pragma once

#include "core/KeepAwakeDurationSetting.h"
#include "core/SwitchError.h"
#include "core/SwitchToggle.h"
#include "support/Gate.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

// How a fake switch's next action ends.
enum class FakeSwitchOutcome { succeed, switchError, platformError, noop, silentStop, cancelled, otherError };

// A switch whose system is one Boolean. A successful setOn changes it; a failure leaves
// it. Reads and actions can be held at a closed gate. When given a journal, actions
// (and reads, with journalsReads) are written to it; the test owns the journal, so it
// outlives the store that owns the fake.
class FakeSwitch : public SwitchToggle
{
    Q_OBJECT

public:
    explicit FakeSwitch(SwitchID id, SwitchKind kind = SwitchKind::toggle, QStringList *journal = nullptr);

    [[nodiscard]] SwitchID id() const override { return m_id; }
    [[nodiscard]] SwitchKind kind() const override { return kindValue; }
    [[nodiscard]] bool isAvailable() const override;
    // With an availability gate, the switch asks its "service" and answers `available`
    // once the gate opens.
    [[nodiscard]] bool checksAvailabilityLater() const override { return !availabilityGate.isNull(); }
    QCoro::Task<bool> checkAvailability() override;
    [[nodiscard]] std::optional<QString> subtitle() const override { return m_subtitle; }
    void setSubtitle(const std::optional<QString> &subtitle);
    [[nodiscard]] bool isCountingDown() const override { return m_countingDown; }
    void setCountingDown(bool countingDown);
    // The system changed by itself, and the switch says so.
    void changeOutside(bool on);

    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

    // The failure every action ends in from now on: a SwitchError with this message
    // and recovery.
    void failWith(const QString &message, const std::optional<QString> &recovery);

    bool available = true;
    bool live = false;
    SwitchKind kindValue;
    bool journalsReads = false;
    FakeSwitchOutcome outcome = FakeSwitchOutcome::succeed;
    QString failureText = QStringLiteral("The switch failed.");
    std::optional<QString> failureRecovery = QStringLiteral("Open the settings and try again.");
    QPointer<Gate> readGate;
    QPointer<Gate> actionGate;
    QPointer<Gate> availabilityGate;
    // The SwitchError the last failed action threw.
    std::optional<SwitchError> thrown;
    mutable int availabilityReads = 0;
    // Live-state reads, so a test sees each refresh of the store.
    int reads = 0;
    // Every value setOn was asked for, in order.
    QList<bool> requests;

protected:
    QCoro::Task<void> finishAction(bool on);
    void record(const QString &entry);

    SwitchID m_id;
    QStringList *m_journal;
    std::optional<QString> m_subtitle;
    bool m_countingDown = false;
};

// Keep Awake's fake: a duration is an action that turns it on.
class FakeKeepAwakeSwitch : public FakeSwitch, public KeepAwakeDurationSetting
{
    Q_OBJECT

public:
    using FakeSwitch::FakeSwitch;

    KeepAwakeDurationSetting *durationSetting() override { return this; }
    QCoro::Task<void> setDuration(KeepAwakeDuration duration) override;
};

// The kind each switch has in the application.
[[nodiscard]] SwitchKind applicationKindOf(SwitchID id);
