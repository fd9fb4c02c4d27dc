#include "core/SwitchStore.h"

#include "core/KeepAwakeDurationSetting.h"
#include "core/Logging.h"
#include "core/SwitchConfigReconciler.h"
#include "core/SwitchListModel.h"
#include "platform/Cancellation.h"
#include "platform/Preferences.h"
#include "platform/UserError.h"

#include <QPointer>

#include <limits>

namespace {

QList<SwitchID> canonicalOrder()
{
    return QList<SwitchID>(SwitchIDs::allCases.cbegin(), SwitchIDs::allCases.cend());
}

QVariantMap configToVariant(const SwitchConfig &config)
{
    return {
        {QStringLiteral("id"), SwitchIDs::rawValue(config.id)},
        {QStringLiteral("isEnabled"), config.isEnabled},
    };
}

} // namespace

SwitchStore::SwitchStore(std::vector<std::unique_ptr<SwitchToggle>> switches, Preferences &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_ownedSwitches(std::move(switches))
{
    // Availability is asked this once, but for the switches that ask a desktop service
    // (below). A later switch with the same id replaces an earlier one.
    std::map<SwitchID, SwitchToggle *> availableNow;
    for (const auto &toggle : m_ownedSwitches) {
        if (toggle && !toggle->checksAvailabilityLater() && toggle->isAvailable())
            availableNow[toggle->id()] = toggle.get();
    }
    for (const auto &[id, toggle] : availableNow)
        registerSwitch(toggle);

    // The baseline is what is stored now; none means the stored value could not be
    // read, and then it is left alone until the user changes the layout. A value of
    // another type counts as unreadable too: it is not ours to overwrite unasked.
    QList<SwitchConfig> saved;
    std::optional<QList<SwitchConfig>> baseline = QList<SwitchConfig>();
    if (m_defaults.contains(configsKey) || m_defaults.holdsUnreadable(configsKey)) {
        const std::optional<QByteArray> data = m_defaults.dataValue(configsKey);
        const auto decoded = data ? SwitchConfigReconciler::decodeSavedConfigs(*data) : std::nullopt;
        if (decoded) {
            saved = *decoded;
            baseline = *decoded;
        } else {
            qCCritical(lcSwitchStore, "Saved switch configs are not valid JSON; running on defaults without "
                                      "overwriting them.");
            baseline.reset();
        }
    }

    m_configs = SwitchConfigReconciler::reconcile(saved, canonicalOrder(), SwitchIDs::starters());
    if (baseline && *baseline != m_configs)
        persist();

    m_switches = new SwitchListModel(*this, m_defaults, SwitchListModel::Scope::shown, this);

    // The one place these checks start; each registers its switch when it answers yes. A
    // service that comes onto the bus later (a desktop shell starting after the app at
    // login, or again after a crash) has its switch checked again then.
    for (const auto &toggle : m_ownedSwitches) {
        if (!toggle || !toggle->checksAvailabilityLater())
            continue;
        SwitchToggle *lateToggle = toggle.get();
        connect(lateToggle, &SwitchToggle::serviceAppeared, this, [this, lateToggle] {
            if (m_switchesByID.count(lateToggle->id()) == 0)
                registerWhenAvailable(lateToggle);
        });
        registerWhenAvailable(lateToggle);
    }
}

void SwitchStore::registerSwitch(SwitchToggle *toggle)
{
    const SwitchID id = toggle->id();
    m_switchesByID[id] = toggle;
    connect(toggle, &SwitchToggle::subtitleChanged, this, [this, id] { Q_EMIT subtitleChanged(id); });
    connect(toggle, &SwitchToggle::countingDownChanged, this, [this, id] { Q_EMIT countingDownChanged(id); });
    // On a later turn, so the switch and what is behind it have finished the change first.
    connect(
        toggle, &SwitchToggle::stateChanged, this, [this, id, toggle] { followStateChange(id, toggle); },
        Qt::QueuedConnection);
}

QCoro::Task<> SwitchStore::followStateChange(SwitchID id, SwitchToggle *toggle)
{
    QPointer<SwitchStore> self(this);
    const quint64 change = ++m_changesSaid[id];
    auto reading = toggle->readIsOn();
    const bool isOn = co_await reading;
    // A change said meanwhile has a read of its own.
    if (!self || changesSaid(id) != change)
        co_return;
    setState(id, isOn);
}

quint64 SwitchStore::changesSaid(SwitchID id) const
{
    const auto it = m_changesSaid.find(id);
    return it == m_changesSaid.end() ? 0 : it->second;
}

QCoro::Task<> SwitchStore::registerWhenAvailable(SwitchToggle *toggle)
{
    QPointer<SwitchStore> self(this);
    const SwitchID id = toggle->id();
    QCoro::Task<bool> check = toggle->checkAvailability();
    bool available = false;
    try {
        available = co_await check;
    } catch (const std::exception &error) {
        qCWarning(lcSwitchStore, "Couldn't tell whether %s is supported: %s", qPrintable(SwitchIDs::rawValue(id)),
                  error.what());
    }
    // The store owns the switch, so a live store means a live switch.
    if (!self || !available || m_switchesByID.count(id) != 0)
        co_return;
    const QList<SwitchConfig> oldAvailable = availableConfigs();
    const QList<SwitchRowModel> oldVisible = visibleRows();
    registerSwitch(toggle);
    qCDebug(lcSwitchStore, "%s is supported here; it joins the switches.", qPrintable(SwitchIDs::rawValue(id)));
    if (availableConfigs() != oldAvailable)
        Q_EMIT availableConfigsChanged();
    if (visibleRows() != oldVisible)
        Q_EMIT visibleRowsChanged();
}

SwitchStore::~SwitchStore() = default;

QList<SwitchRowModel> SwitchStore::visibleRows() const
{
    QList<SwitchRowModel> rows;
    for (const SwitchConfig &config : m_configs) {
        if (!config.isEnabled)
            continue;
        if (SwitchToggle *toggle = registered(config.id))
            rows.append(SwitchRowModel{config.id, toggle});
    }
    return rows;
}

QList<SwitchConfig> SwitchStore::availableConfigs() const
{
    QList<SwitchConfig> result;
    for (const SwitchConfig &config : m_configs) {
        if (registered(config.id))
            result.append(config);
    }
    return result;
}

QCoro::Task<void> SwitchStore::refreshStates(CancellationToken cancellation)
{
    QPointer<SwitchStore> self(this);
    struct Read {
        SwitchID id;
        quint64 changesSaid;
        QCoro::Task<bool> task;
    };
    std::vector<Read> reads;
    reads.reserve(m_switchesByID.size());
    for (const auto &[id, toggle] : m_switchesByID)
        reads.push_back(Read{id, changesSaid(id), toggle->readIsOn()});

    for (Read &read : reads) {
        const bool isOn = co_await read.task;
        // The reads still running finish on their own once their tasks are dropped.
        if (!self || cancellation.isCancelled())
            co_return;
        // Waiting in line for an earlier switch, it may have been overtaken by a change the
        // switch said since; the re-read that change started holds.
        if (changesSaid(read.id) == read.changesSaid)
            setState(read.id, isOn);
    }
}

QCoro::Task<void> SwitchStore::set(SwitchID id, bool value)
{
    SwitchToggle *toggle = registered(id);
    if (!toggle)
        co_return;
    co_await perform(id, toggle, value, [toggle, value] { return toggle->setOn(value); });
}

QCoro::Task<void> SwitchStore::setDuration(SwitchID id, KeepAwakeDuration duration)
{
    SwitchToggle *toggle = registered(id);
    KeepAwakeDurationSetting *setting = toggle ? toggle->durationSetting() : nullptr;
    if (!setting)
        co_return;
    co_await perform(id, toggle, true, [setting, duration] { return setting->setDuration(duration); });
}

QCoro::Task<void> SwitchStore::flip(SwitchID id)
{
    QPointer<SwitchStore> self(this);
    SwitchToggle *toggle = registered(id);
    if (!toggle)
        co_return;
    const bool isOn = co_await toggle->readIsOn();
    if (!self)
        co_return;
    co_await set(id, !isOn);
}

void SwitchStore::toggle(SwitchID id)
{
    // Queued with the store as context: nothing runs if the store is gone by then.
    QMetaObject::invokeMethod(
        this, [this, id] { flip(id); }, Qt::QueuedConnection);
}

void SwitchStore::setEnabled(bool enabled, SwitchID id)
{
    QList<SwitchConfig> configs = m_configs;
    for (SwitchConfig &config : configs) {
        if (config.id == id)
            config.isEnabled = enabled;
    }
    setConfigs(configs);
    persist();
}

void SwitchStore::moveAvailableConfigs(const QSet<int> &fromOffsets, int toOffset)
{
    const QList<SwitchConfig> available = availableConfigs();
    const int count = int(available.size());
    const int destination = std::clamp(toOffset, 0, count);

    // Everything not moved that stood before the destination, then the moved block in
    // its own order, then the rest.
    QList<SwitchConfig> before;
    QList<SwitchConfig> moved;
    QList<SwitchConfig> after;
    for (int index = 0; index < count; ++index) {
        if (fromOffsets.contains(index))
            moved.append(available[index]);
        else if (index < destination)
            before.append(available[index]);
        else
            after.append(available[index]);
    }
    const QList<SwitchConfig> reordered = before + moved + after;

    QList<SwitchConfig> configs = m_configs;
    qsizetype cursor = 0;
    for (SwitchConfig &config : configs) {
        if (registered(config.id))
            config = reordered[cursor++];
    }
    setConfigs(configs);
    persist();
}

void SwitchStore::dismissError()
{
    setLastError(std::nullopt);
}

void SwitchStore::setSwitch(const QString &rawValue, bool value)
{
    const std::optional<SwitchID> id = SwitchIDs::fromRawValue(rawValue);
    if (!id) {
        qCWarning(lcSwitchStore) << "Ignoring an action for the unknown switch" << rawValue;
        return;
    }
    // The task runs on by itself; the store publishes its outcome.
    set(*id, value);
}

void SwitchStore::setSwitchDuration(const QString &rawValue, const QString &durationRawValue)
{
    const std::optional<SwitchID> id = SwitchIDs::fromRawValue(rawValue);
    const std::optional<KeepAwakeDuration> duration = KeepAwakeDurations::fromRawValue(durationRawValue);
    if (!id || !duration) {
        qCWarning(lcSwitchStore) << "Ignoring a duration for an unknown switch or duration" << rawValue
                                 << durationRawValue;
        return;
    }
    setDuration(*id, *duration);
}

SwitchToggle *SwitchStore::registered(SwitchID id) const
{
    const auto it = m_switchesByID.find(id);
    return it == m_switchesByID.end() ? nullptr : it->second;
}

QCoro::Task<void> SwitchStore::perform(SwitchID id, SwitchToggle *toggle, bool optimistic,
                                       std::function<QCoro::Task<void>()> action)
{
    // The store owns its switches, so while it exists the toggle does too.
    QPointer<SwitchStore> self(this);
    setState(id, optimistic);

    bool succeeded = false;
    std::optional<SwitchError> failure;
    try {
        co_await action();
        succeeded = true;
    } catch (const SilentStop &) {
        // Declined or redirected: no alert.
    } catch (const CancelledError &) {
        // Nobody wants the result any more; cancellation is never shown as a failure.
    } catch (const SwitchError &error) {
        failure = error;
    } catch (const UserError &error) {
        // Platform facilities know nothing of switches; the failure belongs to this one.
        failure = SwitchError(id, error.message(), error.recovery());
    } catch (const std::exception &error) {
        failure = SwitchError(id, describe(error));
    }
    if (!self)
        co_return;

    if (succeeded)
        countFlip();
    setLastError(failure);

    // Success or not, show what the system really is now.
    const bool isOn = co_await toggle->readIsOn();
    if (!self)
        co_return;
    setState(id, isOn);
}

void SwitchStore::countFlip()
{
    const qint64 count = m_defaults.integerValue(flipCountKey).value_or(0);
    if (count < std::numeric_limits<qint64>::max())
        m_defaults.setInteger(flipCountKey, count + 1);
}

void SwitchStore::setConfigs(const QList<SwitchConfig> &configs)
{
    if (configs == m_configs)
        return;
    const QList<SwitchConfig> oldAvailable = availableConfigs();
    const QList<SwitchRowModel> oldVisible = visibleRows();
    m_configs = configs;
    Q_EMIT configsChanged();
    if (availableConfigs() != oldAvailable)
        Q_EMIT availableConfigsChanged();
    if (visibleRows() != oldVisible)
        Q_EMIT visibleRowsChanged();
}

void SwitchStore::setState(SwitchID id, bool isOn)
{
    const auto it = m_states.find(id);
    if (it != m_states.end() && it->second == isOn)
        return;
    m_states[id] = isOn;
    Q_EMIT stateChanged(id);
    Q_EMIT statesChanged();
}

void SwitchStore::setLastError(const std::optional<SwitchError> &error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void SwitchStore::persist()
{
    m_defaults.setData(configsKey, SwitchConfigReconciler::encodeConfigs(m_configs));
}

QVariantList SwitchStore::configsForQml() const
{
    QVariantList result;
    for (const SwitchConfig &config : m_configs)
        result.append(configToVariant(config));
    return result;
}

QVariantList SwitchStore::availableConfigsForQml() const
{
    QVariantList result;
    for (const SwitchConfig &config : availableConfigs())
        result.append(configToVariant(config));
    return result;
}

QVariantMap SwitchStore::statesForQml() const
{
    QVariantMap result;
    for (const auto &[id, isOn] : m_states)
        result.insert(SwitchIDs::rawValue(id), isOn);
    return result;
}

QVariant SwitchStore::lastErrorForQml() const
{
    if (!m_lastError)
        return {};
    const SwitchError &error = *m_lastError;
    return QVariantMap{
        {QStringLiteral("id"), error.id().toString(QUuid::WithoutBraces)},
        {QStringLiteral("switchID"), SwitchIDs::rawValue(error.switchID())},
        {QStringLiteral("message"), error.message()},
        {QStringLiteral("recovery"), error.recovery() ? QVariant(*error.recovery()) : QVariant()},
    };
}
