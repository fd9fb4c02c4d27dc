#pragma once

#include <QCoroTask>
#include <QString>

// Writes other applications' preferences with the defaults tool, and ends an
// application by name with killall (so Finder, say, reloads its settings).
class DefaultsCLI
{
public:
    // Throws a UserError when the tool reports a failure, and the runner's
    // LaunchError and TimeoutError unchanged.
    static QCoro::Task<> writeBool(QString domain, QString key, bool value);
    // Never fails: whatever goes wrong, including a timeout, is ignored.
    static QCoro::Task<> killall(QString name);
};
