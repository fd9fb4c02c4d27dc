/*
 * Derives display text from one Deployment: a platform-qualified id, a shortened commit, the
 * commit message's first line, and elapsed and age strings between two times.
 */
#include "deploys/Deployment.h"

#include <cmath>

namespace {

// Whole seconds from `from` to `to`, truncated toward zero.
qint64 wholeSeconds(const QDateTime &from, const QDateTime &to)
{
    return from.msecsTo(to) / 1000;
}

} // namespace

QString Deployment::id() const
{
    return DeployPlatforms::storedValue(platform) + QLatin1Char(':') + platformID;
}

std::optional<QString> Deployment::shortCommit() const
{
    if (!commit || commit->isEmpty())
        return std::nullopt;
    return commit->left(7);
}

std::optional<QString> Deployment::commitTitle() const
{
    if (!commitMessage)
        return std::nullopt;
    // Only a lone line feed separates lines: "\r\n" is one character that does not split.
    const QString &message = *commitMessage;
    QString line;
    // The loop runs one step past the last character, so a final line with no line feed after it
    // is still handled through the atEnd branch.
    for (qsizetype i = 0; i <= message.size(); ++i) {
        const bool atEnd = i == message.size();
        const bool splits =
            !atEnd && message.at(i) == QLatin1Char('\n') && (i == 0 || message.at(i - 1) != QLatin1Char('\r'));
        if (!atEnd && !splits) {
            line.append(message.at(i));
            continue;
        }
        // Empty lines are skipped, so "\n\n  fix it\t\nmore" returns "fix it"; a message that has
        // only line feeds gives none.
        if (line.isEmpty())
            continue;
        qsizetype start = 0;
        qsizetype end = line.size();
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (start < end && blank(line.at(start)))
            ++start;
        while (end > start && blank(line.at(end - 1)))
            --end;
        return line.mid(start, end - start);
    }
    return std::nullopt;
}

QString Deployment::elapsedText(const QDateTime &from, const QDateTime &to)
{
    // A `to` earlier than `from` clamps to zero and shows "0:00"; 125 seconds gives "2:05" and
    // 3725 seconds gives "62:05".
    const qint64 seconds = std::max<qint64>(0, wholeSeconds(from, to));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Deployment::ageText(const QDateTime &from, const QDateTime &to)
{
    // There is no clamp here, so a negative span falls into the first branch and reads "now"; 7200
    // seconds gives "2h ago" and 90000 gives "1d ago".
    const qint64 seconds = wholeSeconds(from, to);
    if (seconds < 60)
        return QStringLiteral("now");
    if (seconds < 3600)
        return QStringLiteral("%1m ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1h ago").arg(seconds / 3600);
    return QStringLiteral("%1d ago").arg(seconds / 86400);
}
