#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Finds the application's own crash reports in one folder.
class CrashReportScanner
{
public:
    // Scans defaultDirectory().
    CrashReportScanner();
    explicit CrashReportScanner(const QString &directory);

    // Where the crash report writer puts its files and the check looks for them:
    // "varnelo/CrashReports" under the XDG state folder ($XDG_STATE_HOME, else
    // ~/.local/state). Read from the environment once per process.
    [[nodiscard]] static QString defaultDirectory();

    [[nodiscard]] QString directory() const { return m_directory; }

    // The path of the newest report named "Varnelo-….crash" or "Varnelo-….ips" whose
    // modification time is strictly later than `after`; on equal times the first in
    // name order wins. None when there is none or the folder cannot be listed.
    [[nodiscard]] std::optional<QString> newestReport(const QDateTime &after) const;

    // Whether a file name is one of this application's crash reports.
    [[nodiscard]] static bool isReportName(const QString &fileName);

private:
    QString m_directory;
};
