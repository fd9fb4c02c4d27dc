/*
 * Finds the newest crash report in one folder. The default folder is computed once from the
 * environment. newestReport() filters the folder's plain files by name and modification time and
 * keeps the latest, with the listing sorted by name.
 */
#include "core/CrashReportScanner.h"

#include <QDir>
#include <QFileInfo>

CrashReportScanner::CrashReportScanner()
    : m_directory(defaultDirectory())
{}

CrashReportScanner::CrashReportScanner(const QString &directory)
    : m_directory(directory)
{}

QString CrashReportScanner::defaultDirectory()
{
    static const QString directory = [] {
        // XDG base directory rules: a relative value is ignored.
        QString base = qEnvironmentVariable("XDG_STATE_HOME");
        // Example: if XDG_STATE_HOME is "state", it is relative, so the home folder's .local/state
        // is used instead.
        if (base.isEmpty() || QDir::isRelativePath(base))
            base = QDir::homePath() + QStringLiteral("/.local/state");
        return QDir::cleanPath(base + QStringLiteral("/varnelo/CrashReports"));
    }();
    return directory;
}

bool CrashReportScanner::isReportName(const QString &fileName)
{
    // The prefix alone is not enough; a file with any other extension is rejected.
    return fileName.startsWith(QLatin1String("Varnelo-")) &&
           (fileName.endsWith(QLatin1String(".crash")) || fileName.endsWith(QLatin1String(".ips")));
}

std::optional<QString> CrashReportScanner::newestReport(const QDateTime &after) const
{
    // An unlistable folder gives an empty list: nothing to offer, nothing to report.
    const QFileInfoList entries = QDir(m_directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);

    std::optional<QString> newest;
    QDateTime newestDate;
    for (const QFileInfo &entry : entries) {
        if (!isReportName(entry.fileName()))
            continue;
        const QDateTime modified = entry.lastModified();
        // Skips files without a valid time, and files not strictly newer than after, so a report
        // stamped exactly at after is not offered.
        if (!modified.isValid() || modified <= after)
            continue;
        // Strict > keeps the earliest name among files with equal times.
        if (!newest || modified > newestDate) {
            newest = entry.absoluteFilePath();
            newestDate = modified;
        }
    }
    return newest;
}
