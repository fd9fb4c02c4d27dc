#pragma once

#include "core/CrashReportPresenting.h"

// The presenter the application uses: an alert with the texts below, and a
// support e-mail with the report attached. The alert itself belongs to the view layer,
// which implements askToSend(); sending is the same everywhere.
class AlertCrashReportPresenter : public CrashReportPresenting
{
public:
    static inline const QString messageText = QStringLiteral("Varnelo quit unexpectedly last time");
    static inline const QString informativeText = QStringLiteral(
        "Send the crash report to the developer? It opens as an email you can read before sending. It includes "
        "the Varnelo and operating system versions, the processor type, the time of the crash and where in the "
        "program it happened, with file paths, but none of your codes or tokens.");
    // The first button; choosing it is the only "yes".
    static inline const QString sendButtonTitle = QStringLiteral("Send Report\u2026");
    static inline const QString notNowButtonTitle = QStringLiteral("Not Now");

    // Composes the crash draft for this version and system with the report attached.
    void send(const QString &reportPath) override;

    // The short version and the build in parentheses, as the drafts show it.
    [[nodiscard]] static QString versionText();
    // The operating system's human-readable name and version.
    [[nodiscard]] static QString systemVersionText();
};
