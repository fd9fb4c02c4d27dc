/*
 * Builds the environment for started tools. An allow-list filters the base map, and PATH is
 * reassembled from the executable's folder, the old PATH and a fixed tail. Additions are then laid
 * over the result without filtering. Both static lists are built once, on first use.
 */
#include "usage/CLIEnvironment.h"

#include <QProcessEnvironment>

const QSet<QString> &CLIEnvironment::allowedKeys()
{
    static const QSet<QString> keys{QStringLiteral("HOME"), QStringLiteral("USER"), QStringLiteral("LOGNAME"),
                                    QStringLiteral("PATH"), QStringLiteral("LANG"), QStringLiteral("TMPDIR")};
    return keys;
}

const QStringList &CLIEnvironment::fixedPathTail()
{
    static const QStringList tail{QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                                  QStringLiteral("/usr/bin"),          QStringLiteral("/bin"),
                                  QStringLiteral("/usr/sbin"),         QStringLiteral("/sbin")};
    return tail;
}

QMap<QString, QString> CLIEnvironment::make(const QMap<QString, QString> &base, const QMap<QString, QString> &additions,
                                            const std::optional<QString> &executableDirectory)
{
    QMap<QString, QString> environment;
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        if (allowedKeys().contains(it.key()))
            environment.insert(it.key(), it.value());
    }

    QStringList candidates;
    if (executableDirectory)
        candidates.append(*executableDirectory);
    // PATH is looked up in the already filtered map, so an old PATH is used only when the base had
    // one. Empty pieces from doubled or trailing colons are skipped.
    if (const auto path = environment.constFind(QStringLiteral("PATH")); path != environment.cend())
        candidates.append(path.value().split(QLatin1Char(':'), Qt::SkipEmptyParts));
    candidates.append(fixedPathTail());
    QStringList kept;
    // The first occurrence wins. With folder /usr/bin and old PATH /usr/bin:/bin the result is
    // /usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin:/usr/sbin:/sbin.
    for (const QString &folder : std::as_const(candidates)) {
        if (!folder.isEmpty() && !kept.contains(folder))
            kept.append(folder);
    }
    // PATH is always set; with no old PATH and no folder it is the tail alone.
    environment.insert(QStringLiteral("PATH"), kept.join(QLatin1Char(':')));

    for (auto it = additions.cbegin(); it != additions.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

QMap<QString, QString> CLIEnvironment::processEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> environment;
    for (const QString &key : system.keys())
        environment.insert(key, system.value(key));
    return environment;
}

QString CLIEnvironment::directoryOf(const QString &executable)
{
    const qsizetype slash = executable.lastIndexOf(QLatin1Char('/'));
    // A bare name gives the working folder. "/tool" gives "/", and "/usr/bin/tool" gives
    // "/usr/bin".
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return executable.left(slash);
}
