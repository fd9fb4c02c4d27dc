/*
 * Implements a fake switch whose whole system is the Boolean `live`. Each read and action first
 * waits at its optional gate, and an action then ends as `outcome` says. The journal records
 * actions, and reads only when `journalsReads` is set. After every gate wait a coroutine checks a
 * QPointer to itself, because passGate also resumes when the fake is destroyed.
 */
#include "support/FakeSwitch.h"

#include "platform/Cancellation.h"

#include <stdexcept>

FakeSwitch::FakeSwitch(SwitchID id, SwitchKind kind, QStringList *journal)
    : kindValue(kind)
    , m_id(id)
    , m_journal(journal)
{}

bool FakeSwitch::isAvailable() const
{
    // `availabilityReads` is mutable, so this const override can still count its calls.
    ++availabilityReads;
    return available;
}

void FakeSwitch::setCountingDown(bool countingDown)
{
    m_countingDown = countingDown;
    Q_EMIT countingDownChanged();
}

void FakeSwitch::changeOutside(bool on)
{
    live = on;
    Q_EMIT stateChanged();
}

void FakeSwitch::setSubtitle(const std::optional<QString> &subtitle)
{
    m_subtitle = subtitle;
    Q_EMIT subtitleChanged();
}

void FakeSwitch::failWith(const QString &message, const std::optional<QString> &recovery)
{
    outcome = FakeSwitchOutcome::switchError;
    failureText = message;
    failureRecovery = recovery;
}

void FakeSwitch::record(const QString &entry)
{
    if (m_journal)
        m_journal->append(entry);
}

QCoro::Task<bool> FakeSwitch::checkAvailability()
{
    if (availabilityGate && !availabilityGate->isOpen) {
        // The guard is taken before awaiting: if the fake is destroyed while held, the step
        // returns false without touching any member.
        QPointer<FakeSwitch> self(this);
        auto passed = passGate(availabilityGate.data(), this);
        co_await passed;
        if (!self)
            co_return false;
    }
    co_return available;
}

QCoro::Task<bool> FakeSwitch::readIsOn()
{
    ++reads;
    // Reads are counted every time, but they reach the journal only when `journalsReads` is on.
    if (journalsReads)
        record(QStringLiteral("read ") + SwitchIDs::rawValue(m_id));
    if (readGate && !readGate->isOpen) {
        QPointer<FakeSwitch> self(this);
        auto passed = passGate(readGate.data(), this);
        co_await passed;
        if (!self)
            co_return false;
    }
    co_return live;
}

QCoro::Task<void> FakeSwitch::setOn(bool on)
{
    requests.append(on);
    // This writes entries such as "setOn <raw id> on", in the order the actions were asked for.
    record(QStringLiteral("setOn %1 %2").arg(SwitchIDs::rawValue(m_id), on ? "on" : "off"));
    co_await finishAction(on);
}

QCoro::Task<void> FakeSwitch::finishAction(bool on)
{
    if (actionGate && !actionGate->isOpen) {
        QPointer<FakeSwitch> self(this);
        auto passed = passGate(actionGate.data(), this);
        co_await passed;
        if (!self)
            co_return;
    }
    // Only `succeed` changes `live`, so any failure leaves the state as it was. For `switchError`
    // the thrown copy is kept in `thrown`, so a test can compare it with what the caller caught.
    switch (outcome) {
    case FakeSwitchOutcome::succeed:
        live = on;
        co_return;
    case FakeSwitchOutcome::switchError:
        thrown = SwitchError(m_id, failureText, failureRecovery);
        throw *thrown;
    case FakeSwitchOutcome::platformError:
        throw UserError(failureText, QStringLiteral("Allow it in the desktop's settings."));
    case FakeSwitchOutcome::noop:
        throw SwitchNoopError();
    case FakeSwitchOutcome::silentStop:
        throw SilentStop();
    case FakeSwitchOutcome::cancelled:
        throw CancelledError();
    case FakeSwitchOutcome::otherError:
        throw std::runtime_error(failureText.toStdString());
    }
}

QCoro::Task<void> FakeKeepAwakeSwitch::setDuration(KeepAwakeDuration duration)
{
    record(QStringLiteral("setDuration ") + KeepAwakeDurations::rawValue(duration));
    // A duration always finishes as turning on, so on success `live` becomes true.
    co_await finishAction(true);
}

SwitchKind applicationKindOf(SwitchID id)
{
    switch (id) {
    case SwitchID::mirror:
    case SwitchID::cleanMac:
    case SwitchID::localhostTracker:
    case SwitchID::screenSaver:
    case SwitchID::emptyTrash:
        return SwitchKind::action;
    default:
        return SwitchKind::toggle;
    }
}
