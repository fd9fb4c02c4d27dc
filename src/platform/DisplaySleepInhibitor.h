#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>

// The platform refused to keep the display awake. detail() names the platform's own
// status on macOS ("IOKit error -536870212"); elsewhere it is a finished sentence in
// the desktop's words ("No screen-saver service is running.").
class DisplaySleepInhibitError : public std::exception
{
public:
    explicit DisplaySleepInhibitError(QString detail)
        : m_detail(std::move(detail))
        , m_what(m_detail.toUtf8())
    {}

    [[nodiscard]] const QString &detail() const { return m_detail; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_detail;
    QByteArray m_what;
};

// Keeps the display from sleeping while a hold is kept. A hold lasts until it is
// released or the process ends.
class DisplaySleepInhibitor
{
public:
    virtual ~DisplaySleepInhibitor() = default;

    // Whether this session offers the facility at all.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // The same question without waiting on the service that answers it.
    virtual QCoro::Task<bool> checkAvailable() { co_return isAvailable(); }
    // Takes a new hold and returns its identifier. Throws DisplaySleepInhibitError.
    virtual QCoro::Task<quint32> inhibit() = 0;
    // Ends a hold; failures are only logged.
    virtual void release(quint32 hold) = 0;
};
