#pragma once

#include <QCoroTask>
#include <QString>

// Runs an AppleScript through osascript and turns its failures into the sentence
// the panel shows.
class AppleScriptRunner
{
public:
    // Returns the script's standard output, trimmed. Throws a UserError when the
    // script fails (an Automation-permission refusal names `feature`, the title the
    // user knows the action by, and says how to allow it), and the runner's
    // LaunchError and TimeoutError unchanged.
    static QCoro::Task<QString> run(QString source, QString feature);
};
