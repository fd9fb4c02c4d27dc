#pragma once

#include "core/KeepAwakeDurationSetting.h"
#include "core/SwitchError.h"
#include "core/SwitchToggle.h"

#include <optional>

// A switch whose system is one Boolean, for the panel's tests and screenshots. A failing
// one throws its SwitchError (with or without a recovery text) and leaves the Boolean.
// `reads` counts the live-state reads, so a test sees each refresh of the store.
class PanelTestSwitch : public SwitchToggle
{
    Q_OBJECT

public:
    PanelTestSwitch(SwitchID id, SwitchKind kind, bool live = false)
        : m_id(id)
        , m_kind(kind)
        , live(live)
    {}

    SwitchID id() const override { return m_id; }
    SwitchKind kind() const override { return m_kind; }
    bool isAvailable() const override { return true; }
    std::optional<QString> subtitle() const override { return m_subtitle; }
    bool isCountingDown() const override { return m_countingDown; }

    void setSubtitle(const std::optional<QString> &subtitle)
    {
        m_subtitle = subtitle;
        Q_EMIT subtitleChanged();
    }

    void setCountingDown(bool countingDown)
    {
        m_countingDown = countingDown;
        Q_EMIT countingDownChanged();
    }

    QCoro::Task<bool> readIsOn() override
    {
        ++reads;
        co_return live;
    }

    QCoro::Task<void> setOn(bool on) override
    {
        requests.append(on);
        if (failure)
            throw SwitchError(m_id, failure->first, failure->second);
        live = on;
        co_return;
    }

    bool live = false;
    int reads = 0;
    // Every value an action asked for, in order.
    QList<bool> requests;
    // The message and recovery of the error every action throws.
    std::optional<std::pair<QString, std::optional<QString>>> failure;

protected:
    SwitchID m_id;
    SwitchKind m_kind;
    std::optional<QString> m_subtitle;
    bool m_countingDown = false;
};

class PanelTestKeepAwakeSwitch : public PanelTestSwitch, public KeepAwakeDurationSetting
{
    Q_OBJECT

public:
    using PanelTestSwitch::PanelTestSwitch;

    KeepAwakeDurationSetting *durationSetting() override { return this; }

    QCoro::Task<void> setDuration(KeepAwakeDuration duration) override
    {
        live = true;
        co_return;
    }
};

// The kind each switch has in the application.
inline SwitchKind panelTestKind(SwitchID id)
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
