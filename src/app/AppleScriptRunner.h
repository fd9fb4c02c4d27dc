#pragma once

#include "SwitchID.h"

#include <QCoroTask>
#include <QString>

// Runs an AppleScript through osascript for a switch and turns its failures into
// the SwitchError the panel shows.
class AppleScriptRunner
{
public:
    // Returns the script's standard output, trimmed. Throws a SwitchError for `id`
    // when the script fails (an Automation-permission refusal gets its own message
    // and recovery), and the runner's LaunchError and TimeoutError unchanged.
    static QCoro::Task<QString> run(QString source, SwitchID id);
};
