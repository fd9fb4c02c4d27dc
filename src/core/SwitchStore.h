#pragma once

#include "core/KeepAwakeDuration.h"
#include "core/SwitchConfig.h"
#include "core/SwitchError.h"
#include "core/SwitchToggle.h"
#include "platform/Cancellation.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Preferences;
class SwitchListModel;
Q_MOC_INCLUDE("core/SwitchListModel.h")

// One visible tile: the switch and its object.
struct SwitchRowModel {
    SwitchID id;
    SwitchToggle *toggle = nullptr;

    bool operator==(const SwitchRowModel &other) const = default;
};

// The main-thread store of the switch feature: the persisted tile list, the last known
// state of every switch and the last failure of a switch action. Every change of a
// switch goes through it, so the optimistic display, the re-read of the real state,
// the alert and the flip counter behave the same from a tile, a shortcut or a window.
//
// Owns the switch objects it is given; those that report themselves unavailable when
// the store is built are never registered, for the rest of the run. A switch that asks
// a desktop service whether it is supported is registered when, and if, the service
// answers yes, at launch or whenever the service comes onto the bus later. A registered
// switch stays registered when its service goes: its reads and changes then say so.
class SwitchStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The views' host passes its store")
    // Lists of {"id": stored value, "isEnabled": bool}.
    Q_PROPERTY(QVariantList configs READ configsForQml NOTIFY configsChanged)
    Q_PROPERTY(QVariantList availableConfigs READ availableConfigsForQml NOTIFY availableConfigsChanged)
    // The shown switches (enabled and registered) in tile order, as a list model for the views.
    Q_PROPERTY(SwitchListModel *switches READ switches CONSTANT)
    // Stored value -> bool; a switch without an entry shows as off.
    Q_PROPERTY(QVariantMap states READ statesForQml NOTIFY statesChanged)
    // Undefined when none, else {"id", "switchID", "message", "recovery" (undefined when none)}.
    Q_PROPERTY(QVariant lastError READ lastErrorForQml NOTIFY lastErrorChanged)

public:
    static inline const QString configsKey = QStringLiteral("switchConfigs.v1");
    static inline const QString flipCountKey = QStringLiteral("stats.flipCount");

    SwitchStore(std::vector<std::unique_ptr<SwitchToggle>> switches, Preferences &defaults, QObject *parent = nullptr);
    ~SwitchStore() override;

    // In tile order; holds every switch, registered or not, so a layout survives a
    // machine where one is missing.
    [[nodiscard]] const QList<SwitchConfig> &configs() const { return m_configs; }
    // Enabled and registered, in tile order: what the panel shows.
    [[nodiscard]] QList<SwitchRowModel> visibleRows() const;
    // Registered, enabled or not, in tile order: what the settings list shows and reorders.
    [[nodiscard]] QList<SwitchConfig> availableConfigs() const;
    [[nodiscard]] const std::map<SwitchID, bool> &states() const { return m_states; }
    [[nodiscard]] const std::optional<SwitchError> &lastError() const { return m_lastError; }
    // The switch object of a registered switch, else null.
    [[nodiscard]] SwitchToggle *registered(SwitchID id) const;
    [[nodiscard]] SwitchListModel *switches() const { return m_switches; }
    // The preferences the store was built with, where it keeps its layout and flip count.
    [[nodiscard]] Preferences &defaults() const { return m_defaults; }

    // Re-reads every registered switch: all reads start at once and are stored in
    // canonical order as each one answers. Once `cancellation` fires, nothing more is
    // stored; the reads still running end by themselves. A switch that says its state
    // changed by itself is re-read then, alone; a refresh's read of it started before that
    // is not stored.
    QCoro::Task<void> refreshStates(CancellationToken cancellation = {});
    // Never fails; a failure is published in lastError. Unregistered ids are ignored.
    QCoro::Task<void> set(SwitchID id, bool value);
    // Turns the switch on for the duration, when it can take one (see SwitchToggle::durationSetting).
    QCoro::Task<void> setDuration(SwitchID id, KeepAwakeDuration duration);
    // Reads the live state and sets the opposite; never looks at states().
    QCoro::Task<void> flip(SwitchID id);
    // Starts flip(id) on a later turn of the event loop and returns at once.
    void toggle(SwitchID id);

    // Shows or hides every configuration with this id, registered or not, and persists.
    void setEnabled(bool enabled, SwitchID id);
    // Moves the available configurations at the source positions (indexes into
    // availableConfigs()) before the one at toOffset (its size: to the end). The
    // unregistered switches keep their absolute slots.
    void moveAvailableConfigs(const QSet<int> &fromOffsets, int toOffset);

    // The alert was dismissed.
    Q_INVOKABLE void dismissError();
    // For the views: start set() or setDuration() by stored values and return at once. An
    // unknown value is ignored like an unregistered switch.
    Q_INVOKABLE void setSwitch(const QString &rawValue, bool value);
    Q_INVOKABLE void setSwitchDuration(const QString &rawValue, const QString &durationRawValue);

Q_SIGNALS:
    void configsChanged();
    void availableConfigsChanged();
    void visibleRowsChanged();
    void statesChanged();
    void lastErrorChanged();
    // One switch's part of the above, for observers that follow single switches.
    void stateChanged(SwitchID id);
    void subtitleChanged(SwitchID id);
    void countingDownChanged(SwitchID id);

private:
    void registerSwitch(SwitchToggle *toggle);
    QCoro::Task<> registerWhenAvailable(SwitchToggle *toggle);
    // Re-reads one switch that said its state changed without being asked.
    QCoro::Task<> followStateChange(SwitchID id, SwitchToggle *toggle);
    // How many such changes the switch has said so far: a refresh's read started at an
    // earlier count is older than the re-read that change started.
    [[nodiscard]] quint64 changesSaid(SwitchID id) const;
    QCoro::Task<void> perform(SwitchID id, SwitchToggle *toggle, bool optimistic,
                              std::function<QCoro::Task<void>()> action);
    void countFlip();
    void setConfigs(const QList<SwitchConfig> &configs);
    void setState(SwitchID id, bool isOn);
    void setLastError(const std::optional<SwitchError> &error);
    void persist();

    [[nodiscard]] QVariantList configsForQml() const;
    [[nodiscard]] QVariantList availableConfigsForQml() const;
    [[nodiscard]] QVariantMap statesForQml() const;
    [[nodiscard]] QVariant lastErrorForQml() const;

    Preferences &m_defaults;
    std::vector<std::unique_ptr<SwitchToggle>> m_ownedSwitches;
    // Grows only, as switches are registered; its order (canonical) is the order of a refresh.
    std::map<SwitchID, SwitchToggle *> m_switchesByID;
    QList<SwitchConfig> m_configs;
    std::map<SwitchID, bool> m_states;
    std::map<SwitchID, quint64> m_changesSaid;
    std::optional<SwitchError> m_lastError;
    // A child of the store, built once the registered switches are known.
    SwitchListModel *m_switches = nullptr;
};
