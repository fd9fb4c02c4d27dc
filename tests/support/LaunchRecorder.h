#pragma once

#include "platform/ProcessRunner.h"

#include <QList>

// Records every run the process runner starts while it lives, with the limits the
// caller passed, so a test can pin a tool's limit without waiting for it to pass. A
// program launched for the user runs under no limit and is not recorded.
class LaunchRecorder
{
public:
    LaunchRecorder()
    {
        ProcessRunner::setLaunchObserver([this](const ProcessRunner::Launch &launch) { m_launches.append(launch); });
    }
    ~LaunchRecorder() { ProcessRunner::setLaunchObserver({}); }
    LaunchRecorder(const LaunchRecorder &) = delete;
    LaunchRecorder &operator=(const LaunchRecorder &) = delete;

    [[nodiscard]] const QList<ProcessRunner::Launch> &launches() const { return m_launches; }
    // The limit of the first run of the tool named `toolName` (the path's last part);
    // -1 ms when there was none.
    [[nodiscard]] std::chrono::milliseconds timeoutOf(const QString &toolName) const
    {
        for (const ProcessRunner::Launch &launch : m_launches) {
            if (launch.launchPath.section(QLatin1Char('/'), -1) == toolName)
                return launch.timeout;
        }
        return std::chrono::milliseconds(-1);
    }

private:
    QList<ProcessRunner::Launch> m_launches;
};
