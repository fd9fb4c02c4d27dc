#pragma once

#include "core/CrashReportScanner.h"

class Clock;
class CrashReportPresenting;
class Preferences;

// The once-per-launch offer to mail the newest crash report written since the last
// check. Lives for one check.
class CrashReporter
{
public:
    static inline const QString checkedThroughKey = QStringLiteral("crashReports.checkedThrough");

    CrashReporter(CrashReportPresenting &presenter, Preferences &defaults, Clock &clock,
                  CrashReportScanner scanner = {});

    // Remembers now as checked before asking anything, so each report is offered at
    // most once whatever the user answers; the first launch offers nothing.
    void checkOnLaunch();

    // Makes a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) leave a report
    // in CrashReportScanner::defaultDirectory() before the process dies of it, and
    // turns core dumps off for the process, so that report is all a crash leaves.
    static void installSignalHandlers();
    // Qt that cannot start its platform plugin (none of that name installed, no display
    // to connect to) aborts inside the application object's constructor, before any of
    // Varnelo's own code has run: that is no crash of Varnelo's to offer at the next
    // launch. Set around that constructor, an abort leaves no report; a fault still does.
    static void setStartingPlatform(bool starting);

private:
    CrashReportPresenting &m_presenter;
    Preferences &m_defaults;
    CrashReportScanner m_scanner;
    Clock &m_clock;
};
