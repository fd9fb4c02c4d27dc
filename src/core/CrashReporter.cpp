#include "core/CrashReporter.h"

#include "core/CrashReportPresenting.h"
#include "core/CrashReportWriter.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <sys/prctl.h>
#include <sys/resource.h>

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
    // A core file would hold the process's memory, and with it the one-time code
    // secrets and whatever password was being checked. Our own report holds none of
    // that, so it is the only trace a crash leaves. Both switches: the limit alone is
    // ignored by a core pattern that pipes to a collector.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);
}

void CrashReporter::setStartingPlatform(bool starting)
{
    CrashReportWriter::setPlatformStarting(starting);
}
