/*
 * Resolves each provider's executable through a per-provider cache, then a scan of fixed and PATH
 * folders, then a login-shell query whose output is parsed for an absolute path. path() applies
 * the cache policy, and resolve() searches without caching. The static helpers are the defaults
 * for the injected executable check and shell lookup, so both can be replaced.
 */
#include "usage/CLILocator.h"

#include "platform/Clock.h"
#include "platform/ProcessRunner.h"
#include "usage/CLIEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>

#include <pwd.h>
#include <unistd.h>

using namespace std::chrono_literals;

CLILocator::CLILocator(QString home, Clock &clock, IsExecutable isExecutable, ShellLookup shellLookup)
    : m_home(std::move(home))
    , m_clock(clock)
    , m_isExecutable(std::move(isExecutable))
    , m_shellLookup(std::move(shellLookup))
{}

QStringList CLILocator::candidateDirectories(const QString &home)
{
    return {home + QStringLiteral("/.local/bin"), QStringLiteral("/opt/homebrew/bin"),
            QStringLiteral("/usr/local/bin"),     home + QStringLiteral("/.npm-global/bin"),
            home + QStringLiteral("/.bun/bin"),   home + QStringLiteral("/.volta/bin")};
}

QStringList CLILocator::ownPathDirectories()
{
    QStringList folders;
    // Relative entries are skipped and the rest normalised with cleanPath, so "/usr/bin/" and
    // "/usr/bin" count once.
    for (const QString &entry : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!entry.startsWith(QLatin1Char('/')))
            continue;
        const QString folder = QDir::cleanPath(entry);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

bool CLILocator::defaultIsExecutable(const QString &path)
{
    const QFileInfo info(path);
    // The file check rules out folders, which access() with X_OK would also accept.
    return info.isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

QString CLILocator::loginShell()
{
    // A missing entry, no shell, or a shell path that is not absolute falls back to /bin/sh.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_shell && entry->pw_shell[0] == '/')
        return QFile::decodeName(entry->pw_shell);
    return QStringLiteral("/bin/sh");
}

QCoro::Task<std::optional<QString>> CLILocator::loginShellLookup(QString name)
{
    // No executable folder is passed, so PATH is the filtered own PATH followed by the fixed tail.
    const QMap<QString, QString> environment =
        CLIEnvironment::make(CLIEnvironment::processEnvironment(), {}, std::nullopt);
    ProcessResult result;
    // A launch failure or any standard exception while waiting becomes none, so a broken shell
    // counts as a miss.
    try {
        // Only the two fixed command names ever reach the shell's command line.
        auto running = ProcessRunner::run(loginShell(), {QStringLiteral("-lc"), QStringLiteral("command -v ") + name},
                                          environment, 5s);
        result = co_await std::move(running);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (result.exitCode != 0)
        co_return std::nullopt;
    // The output is returned unparsed; resolve() picks the path out of it.
    co_return result.stdout;
}

QCoro::Task<std::optional<QString>> CLILocator::path(UsageProvider provider)
{
    if (const auto cached = m_cache.constFind(provider); cached != m_cache.cend()) {
        // A miss 299 s old still answers none without searching; at 300 s the search runs again.
        if (const auto *missing = std::get_if<Missing>(&cached.value())) {
            if (missing->since.secsTo(m_clock.now()) < missRetrySeconds)
                co_return std::nullopt;
        } else if (const QString found = std::get<QString>(cached.value()); m_isExecutable(found)) {
            co_return found;
        }
    }
    // The search uses the provider's stored name, and its answer, found or missing, replaces the
    // cache entry.
    auto resolving = resolve(UsageProviders::storedValue(provider));
    const std::optional<QString> result = co_await std::move(resolving);
    if (result)
        m_cache.insert(provider, *result);
    else
        m_cache.insert(provider, Missing{m_clock.now()});
    co_return result;
}

QCoro::Task<std::optional<QString>> CLILocator::resolve(QString name)
{
    const QStringList usual = candidateDirectories(m_home);
    QStringList folders = usual;
    // PATH folders already among the usual ones are not tried twice, and the usual folders keep
    // their lead.
    for (const QString &folder : ownPathDirectories()) {
        if (!usual.contains(folder))
            folders.append(folder);
    }
    for (const QString &folder : std::as_const(folders)) {
        // The root folder gets no doubled slash: "/" and "claude" give "/claude".
        const QString candidate = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
        if (m_isExecutable(candidate))
            co_return candidate;
    }
    auto lookingUp = m_shellLookup(name);
    const std::optional<QString> output = co_await std::move(lookingUp);
    if (!output)
        co_return std::nullopt;
    // Every newline character Unicode knows; only the last non-empty line counts.
    static const QRegularExpression newlines(QStringLiteral("\\r\\n|[\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]"));
    static const QRegularExpression edgeSpace(QStringLiteral("^[\\p{Zs}\\t]+|[\\p{Zs}\\t]+$"));
    QString last;
    // Start-up files may print other text first, so the last non-empty line, trimmed of edge
    // spaces, is taken as the answer.
    for (QString line : output->split(newlines, Qt::SkipEmptyParts)) {
        line.remove(edgeSpace);
        if (!line.isEmpty())
            last = line;
    }
    // Only an absolute path that passes the executable check is accepted; a bare word or empty
    // output gives none.
    if (last.startsWith(QLatin1Char('/')) && m_isExecutable(last))
        co_return last;
    co_return std::nullopt;
}
