#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>

// The tool that starts the screen saver ran and reported failure. output() is what it
// wrote to its standard error, as written (possibly empty).
class ScreenSaverStartError : public std::exception
{
public:
    explicit ScreenSaverStartError(QString output)
        : m_output(std::move(output))
    {}

    [[nodiscard]] const QString &output() const { return m_output; }
    [[nodiscard]] const char *what() const noexcept override { return "the screen saver did not start"; }

private:
    QString m_output;
};

// Starting the system screen saver and telling whether it runs.
class ScreenSaverControl
{
public:
    virtual ~ScreenSaverControl() = default;

    [[nodiscard]] virtual bool isAvailable() const = 0;
    // The same question without waiting on the service that answers it.
    virtual QCoro::Task<bool> checkAvailable() { co_return isAvailable(); }
    // Never fails: anything that cannot be read counts as not running.
    virtual QCoro::Task<bool> isRunning() = 0;
    // Throws ScreenSaverStartError when the starter reports failure, and the process
    // runner's LaunchError and TimeoutError unchanged.
    virtual QCoro::Task<void> start() = 0;
};
