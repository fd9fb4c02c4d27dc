#pragma once

#include <QObject>
#include <QString>

// What the Deploys switch needs of deploy watching: whether it is on as a whole,
// turning it on or off, and its one-line summary.
class DeployWatching : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~DeployWatching() override = default;

    [[nodiscard]] virtual bool isEnabled() const = 0;
    // Never fails.
    virtual void setEnabled(bool enabled) = 0;
    [[nodiscard]] virtual QString subtitle() const = 0;

Q_SIGNALS:
    // isEnabled or the subtitle changed.
    void changed();
};
