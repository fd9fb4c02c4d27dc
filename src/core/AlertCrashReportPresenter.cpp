/*
 * Builds the crash e-mail: send() fills a support draft with the report's file name, versionText()
 * and systemVersionText(), then passes the draft and the full path to SupportContact::compose.
 */
#include "core/AlertCrashReportPresenter.h"

#include "core/AppVersion.h"
#include "core/SupportContact.h"

#include <QFileInfo>
#include <QSysInfo>

void AlertCrashReportPresenter::send(const QString &reportPath)
{
    const auto draft = SupportContact::crashDraft(QFileInfo(reportPath).fileName(), versionText(), systemVersionText());
    SupportContact::compose(draft, reportPath);
}

QString AlertCrashReportPresenter::versionText()
{
    // Example: short version 2.1 and build 45 give "2.1 (45)".
    return AppVersion::shortVersion() + QStringLiteral(" (") + AppVersion::build() + QLatin1Char(')');
}

QString AlertCrashReportPresenter::systemVersionText()
{
    return QSysInfo::prettyProductName();
}
