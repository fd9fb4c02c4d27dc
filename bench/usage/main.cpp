// One usage monitor pass over ten Codex accounts whose fake CLI answers each usage
// question after a fixed delay. Reports the pass time against the ideal for two queries
// at once (5 × the delay), the most children alive at once, the children left after the
// pass, and this process's own CPU time per conversation. The time of one conversation
// alone is shown too: on a loaded machine the fake's own start-up and exit add to every
// query. Not a test: run varnelo_bench_usage [delay ms] (or the bench_usage target).

#include "core/ChangeNotifications.h"
#include "platform/BootTimeClock.h"
#include "platform/Preferences.h"
#include "usage/UsageAccountStore.h"
#include "usage/UsageMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int accountCount = 10;
// The fake's answer delay in milliseconds; the first argument changes it.
int delayMs = 1000;

// Answers the handshake and "account/read" at once and the rate limits after the delay;
// ends when its input closes. It notes when it started and ended, on the monotonic clock.
QString fakeCodex(const QString &log)
{
    return QStringLiteral(R"SH(#!/bin/sh
echo "start $(cut -d' ' -f1 /proc/uptime)" >> '%2'
trap 'echo "end $(cut -d" " -f1 /proc/uptime)" >> "%2"' EXIT
read -r init
echo '{"id":1,"result":{}}'
read -r initialized
read -r account
echo '{"id":2,"result":{"account":{"type":"chatgpt","email":"bench@example.com","planType":"plus"}}}'
if read -r limits; then
  sleep %1
  echo '{"id":3,"result":{"rateLimits":{"primary":{"usedPercent":42,"windowDurationMins":300,"resetsAt":4102444800},"secondary":{"usedPercent":12,"windowDurationMins":10080}}}}'
fi
cat > /dev/null
)SH")
        .arg(double(delayMs) / 1000.0)
        .arg(log);
}

// The most children alive at once, from their start and end notes since `from` lines.
int peakChildren(const QString &log, qsizetype from)
{
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = file.readAll().split('\n');
    QList<std::pair<double, int>> events;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QList<QByteArray> parts = lines.at(i).split(' ');
        if (parts.size() == 2)
            events.append({parts.at(1).toDouble(), parts.at(0) == "start" ? 1 : -1});
    }
    // Ends before starts at the same moment: /proc/uptime counts in hundredths.
    std::sort(events.begin(), events.end());
    int live = 0;
    int peak = 0;
    for (const auto &event : events) {
        live += event.second;
        peak = std::max(peak, live);
    }
    return peak;
}

qsizetype lineCount(const QString &log)
{
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    return file.readAll().count('\n');
}

// This process's live children, from /proc.
int liveChildren()
{
    const QString self = QString::number(::getpid());
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile status(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = status.readAll().split(' ');
        // After "pid (name)", the state is field 3 and the parent field 4; a name with
        // spaces shifts them, which the fake's "sh" never has.
        if (fields.size() > 3 && fields.at(3) == self.toLatin1() && fields.at(2) != "Z")
            ++count;
    }
    return count;
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QCoro::Task<> runBench(QCoreApplication &app)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral(".local/bin"));
    const QString tool = home.filePath(QStringLiteral(".local/bin/codex"));
    {
        QFile file(tool);
        file.open(QIODevice::WriteOnly);
        file.write(fakeCodex(home.filePath(QStringLiteral("children.log"))).toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QList<UsageAccount> accounts;
    for (int i = 0; i < accountCount; ++i) {
        const QString profile = home.filePath(QStringLiteral(".codex-bench%1").arg(i));
        QDir().mkpath(profile);
        accounts.append({UsageProvider::codex, profile, QStringLiteral("bench%1").arg(i), std::nullopt});
    }

    BootTimeClock clock;
    Preferences preferences;
    ChangeNotifications changes;
    const std::unique_ptr<UsageMonitor> monitor = UsageMonitor::makeDefault(clock, preferences, changes, home.path());
    monitor->attach(accounts);

    // The first pass also reads each login; the measured one asks only for usage.
    auto warmUp = monitor->run(UsageMonitor::RefreshMode::force);
    co_await std::move(warmUp);

    // One conversation alone: what the fake costs on this machine beyond its delay.
    QElapsedTimer single;
    single.start();
    auto one = monitor->run(UsageMonitor::RefreshMode::force, QSet<QString>{accounts.first().id()});
    co_await std::move(one);
    const qint64 singleMs = single.elapsed();

    const QString log = home.filePath(QStringLiteral("children.log"));
    const qsizetype logStart = lineCount(log);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer elapsed;
    elapsed.start();
    auto pass = monitor->run(UsageMonitor::RefreshMode::force);
    co_await std::move(pass);
    const qint64 passMs = elapsed.elapsed();
    const double cpu = cpuSeconds() - cpuBefore;
    const int peak = peakChildren(log, logStart);

    int ok = 0;
    for (const UsageAccount &account : accounts)
        ok += monitor->state(account.id()).status == UsageAccountState::Status::ok ? 1 : 0;
    const double ideal = double(accountCount) / 2.0 * double(delayMs);
    std::printf("accounts answered:          %d of %d\n", ok, accountCount);
    std::printf("pass time:                  %lld ms (ideal %.0f ms for two at once)\n", qlonglong(passMs), ideal);
    std::printf("pass time / ideal:          %.3f (target <= 1.1)\n", double(passMs) / ideal);
    std::printf("one conversation alone:     %lld ms; pass / (5 x that): %.3f\n", qlonglong(singleMs),
                double(passMs) / (double(accountCount) / 2.0 * double(singleMs)));
    std::printf("peak live children:         %d (target 2)\n", peak);
    std::printf("children left after pass:   %d (target 0)\n", liveChildren());
    std::printf("engine CPU per conversation: %.2f ms\n", cpu * 1000.0 / accountCount);
    app.quit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        delayMs = std::max(1, QByteArray(argv[1]).toInt());
    QTimer::singleShot(0, &app, [&app] { runBench(app); });
    return app.exec();
}
