#pragma once

#include "support/FakeExecutable.h"

#include <QFile>
#include <QStringList>

// The desktop's launchers (xdg-open, xdg-email) as fakes: each notes the arguments it was
// given in $FAKE_LOG, writes to standard error what the real one writes for its status,
// and exits with that status. Held, it stays in the foreground, as a handler that runs
// the browser or mail client itself does, until release().
class FakeLauncher : public FakeExecutable
{
public:
    enum class Hold { no, untilReleased };

    FakeLauncher(const QString &name, int status, Hold hold = Hold::no)
        : FakeExecutable(script(name, status, hold), name)
    {}

    // Every argument of every call, in order.
    [[nodiscard]] QStringList arguments() const
    {
        QStringList all = log().split(QLatin1Char('\0'));
        all.removeLast();
        return all;
    }
    // Whether a call has started (its arguments are noted first).
    [[nodiscard]] bool wasCalled() const { return QFile::exists(logPath()); }
    void release() const
    {
        QFile released(logPath() + QStringLiteral(".released"));
        if (!released.open(QIODevice::WriteOnly))
            qFatal("Couldn't release the fake launcher");
    }

private:
    static QString script(const QString &name, int status, Hold hold)
    {
        QString text = QStringLiteral("for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '$FAKE_LOG'\n");
        if (hold == Hold::untilReleased)
            text += QStringLiteral("while [ ! -e '$FAKE_LOG.released' ]; do sleep 0.02; done\n");
        // What the real scripts write for each status.
        switch (status) {
        case 1:
            text += QStringLiteral("echo \"%1: unexpected argument '$2'\" >&2\n"
                                   "echo \"Try '%1 --help' for more information.\" >&2\n");
            break;
        case 2:
            text += QStringLiteral("echo \"%1: file '$1' does not exist\" >&2\n");
            break;
        case 3:
            text += QStringLiteral("for b in www-browser links2 elinks links lynx w3m; do\n"
                                   "  echo \"/usr/bin/%1: 882: $b: not found\" >&2\ndone\n"
                                   "echo \"%1: no method available for opening '$1'\" >&2\n");
            break;
        case 4:
            text += QStringLiteral("echo \"gio: $1: Failed to find default application for content type\" >&2\n");
            break;
        default:
            break;
        }
        text += QStringLiteral("exit ") + QString::number(status) + QLatin1Char('\n');
        return text.replace(QLatin1String("%1"), name);
    }
};
