#pragma once

#include "core/DeployWatching.h"

class ChangeNotifications;
class Preferences;

// Deploy watching with no deploy platform set up: the switch is remembered under
// "coolify.enabled" and the summary says what to do next, but nothing is polled.
class UnconfiguredDeployWatching final : public DeployWatching
{
    Q_OBJECT

public:
    static inline const QString enabledKey = QStringLiteral("coolify.enabled");

    UnconfiguredDeployWatching(Preferences &preferences, ChangeNotifications &changes, QObject *parent = nullptr);

    [[nodiscard]] bool isEnabled() const override { return m_isEnabled; }
    void setEnabled(bool enabled) override;
    [[nodiscard]] QString subtitle() const override;

private:
    Preferences &m_preferences;
    ChangeNotifications &m_changes;
    bool m_isEnabled;
};
