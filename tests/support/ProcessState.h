#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>

// What /proc says of a process, for tests that check the order in which children are
// signalled and reaped.
namespace ProcessState {

// The state letter of /proc/<pid>/stat ('R', 'S', 'Z' …); 0 when there is no such process.
inline char of(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The state follows the command name in parentheses, which may itself hold blanks.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : char(0);
}

// A signal set line of /proc/<pid>/status ("SigBlk", "ShdPnd" …) as a mask: bit n-1 for signal n.
inline quint64 signalSet(qint64 pid, const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

inline quint64 blocked(qint64 pid)
{
    return signalSet(pid, "SigBlk");
}

// Sent to the process alone or to its group, and not yet delivered.
inline quint64 pending(qint64 pid)
{
    return signalSet(pid, "SigPnd") | signalSet(pid, "ShdPnd");
}

inline constexpr quint64 bit(int signal)
{
    return quint64(1) << (signal - 1);
}

// A shell command line that runs `sleep 1000` with SIGTERM blocked, so a SIGTERM sent to
// it stays pending where a test can see it.
inline QString termBlockingSleep()
{
    return QStringLiteral("python3 -c 'import os, signal; signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM}); "
                          "os.execvp(\"sleep\", [\"sleep\", \"1000\"])'");
}

// The file name of the program the process runs now (its /proc/<pid>/exe); empty when
// there is no such process.
inline QString program(qint64 pid)
{
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
}

// The process started from termBlockingSleep() is that sleep now, with SIGTERM blocked.
// The mask alone is not enough: the shell that forks it, or python3 before it execs,
// may show SIGTERM blocked for a moment too, and would die of a SIGTERM sleep outlives.
inline bool isTermBlockingSleep(qint64 pid)
{
    return program(pid) == QLatin1String("sleep") && (blocked(pid) & bit(SIGTERM)) != 0;
}

} // namespace ProcessState
