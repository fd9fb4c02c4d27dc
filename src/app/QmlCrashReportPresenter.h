#pragma once

#include "core/AlertCrashReportPresenter.h"

// Asks about a crash report with an alert window drawn in QML, which waits for the answer
// in an event loop of its own and blocks no other window meanwhile.
class QmlCrashReportPresenter : public AlertCrashReportPresenter
{
public:
    [[nodiscard]] bool askToSend(const QString &reportPath) override;
};
