#pragma once

#include "core/AlertCrashReportPresenter.h"

// Asks about a crash report with a modal alert window drawn in QML.
class QmlCrashReportPresenter : public AlertCrashReportPresenter
{
public:
    [[nodiscard]] bool askToSend(const QString &reportPath) override;
};
