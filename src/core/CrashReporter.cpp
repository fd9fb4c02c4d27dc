#include "core/CrashReporter.h"

#include "core/CrashReportPresenting.h"
#include "core/CrashReportWriter.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

CrashReporter::CrashReporter(CrashReportPresenting &presenter, Preferences &defaults, Clock &clock,
                             CrashReportScanner scanner)
    : m_presenter(presenter)
    , m_defaults(defaults)
    , m_scanner(std::move(scanner))
    , m_clock(clock)
{}

void CrashReporter::checkOnLaunch()
{
    const QDateTime now = m_clock.now();
    const std::optional<QDateTime> earlier = m_defaults.dateValue(checkedThroughKey);
    m_defaults.setDate(checkedThroughKey, now);
    if (!earlier)
        return;

    const std::optional<QString> report = m_scanner.newestReport(*earlier);
    if (!report)
        return;
    if (m_presenter.askToSend(*report))
        m_presenter.send(*report);
}

void CrashReporter::installSignalHandlers()
{
    CrashReportWriter::install(CrashReportScanner::defaultDirectory());
}
