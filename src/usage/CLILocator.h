#pragma once

#include "usage/UsageModel.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

class Clock;

// Finds the absolute path of each tool's executable: first in six fixed folders, then in
// the folders of the PATH the app itself was started with, then by asking the user's login
// shell, and remembers the answer per provider. The app's own PATH counts because a login
// shell need not see it: Debian's /etc/profile sets PATH afresh, so what the session set
// elsewhere (~/.xsessionrc, environment.d) is lost in "bash -lc"; and a PATH line in
// ~/.bashrc reaches only terminals (so an app started from one): ~/.profile, which both the
// session and "bash -lc" read, reads ~/.bashrc only under bash, and Debian's ~/.bashrc
// returns early for a shell that is not interactive.
// A found path is kept while it stays executable; a miss is kept for 300 s, so a missing
// tool costs one login shell per provider every five minutes at most.
//
// One instance serves the app. Calls run on the main thread; two overlapping searches
// for one provider may both run, and the one that ends last writes the cache.
class CLILocator
{
public:
    using IsExecutable = std::function<bool(const QString &path)>;
    using ShellLookup = std::function<QCoro::Task<std::optional<QString>>(QString name)>;

    static constexpr qint64 missRetrySeconds = 300;

    CLILocator(QString home, Clock &clock, IsExecutable isExecutable = defaultIsExecutable,
               ShellLookup shellLookup = loginShellLookup);

    // The provider's executable ("claude" or "codex"), or none. Never fails otherwise.
    QCoro::Task<std::optional<QString>> path(UsageProvider provider);
    // Forgets every answer, so the next look-up of either provider searches again.
    void invalidate() { m_cache.clear(); }

    [[nodiscard]] static QStringList candidateDirectories(const QString &home);
    // The absolute folders of the app's own PATH, in its order, each once; relative and
    // empty entries (which name the working folder) are left out.
    [[nodiscard]] static QStringList ownPathDirectories();
    // A regular file this user may execute.
    [[nodiscard]] static bool defaultIsExecutable(const QString &path);
    // Runs the user's own login shell (from the password database; /bin/sh without one)
    // with "-lc" and "command -v <name>", so PATH changes made in its start-up files
    // count, with the reduced environment and a 5 s limit. The output on exit status 0;
    // none on any failure.
    static QCoro::Task<std::optional<QString>> loginShellLookup(QString name);
    // The user's login shell.
    [[nodiscard]] static QString loginShell();

private:
    struct Missing {
        QDateTime since;
    };
    using Entry = std::variant<QString, Missing>;

    QCoro::Task<std::optional<QString>> resolve(QString name);

    QString m_home;
    Clock &m_clock;
    IsExecutable m_isExecutable;
    ShellLookup m_shellLookup;
    QHash<UsageProvider, Entry> m_cache;
};
