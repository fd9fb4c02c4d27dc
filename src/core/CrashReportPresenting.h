#pragma once

#include <QString>

// Asks the user about a crash report and sends it. The check calls askToSend() first
// and send() only when it answered true.
class CrashReportPresenting
{
public:
    virtual ~CrashReportPresenting() = default;

    // Blocks until the user has answered; true when they want to send the report.
    [[nodiscard]] virtual bool askToSend(const QString &reportPath) = 0;
    // Starts the e-mail with the report attached.
    virtual void send(const QString &reportPath) = 0;
};
