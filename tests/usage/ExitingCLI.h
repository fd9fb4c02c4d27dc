#pragma once

#include "FakeCLIs.h"
#include "support/ProcessState.h"
#include "usage/ChildProcess.h"
#include "usage/JSONLineChannel.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <memory>

// A fake tool that writes its error to standard error and exits without answering. Such
// a tool closes its three pipes together; what the app notices first depends on timing,
// which these fakes fix one way each.
namespace ExitingCLI {

enum class Order {
    // The app has seen the exit before its first request, so the write is refused outright.
    exitSeenBeforeWrite,
    // The tool has exited but the app has not seen it yet: the request meets a closed pipe.
    exitUnseenBeforeWrite,
    // The requests get through; the output ends, and only then does the tool write its error.
    outputEndsBeforeError,
};

// The "order" column of a test's data, a row for each order.
inline void addOrders()
{
    QTest::addColumn<Order>("order");
    QTest::newRow("exit seen before the request") << Order::exitSeenBeforeWrite;
    QTest::newRow("request meets a closed pipe") << Order::exitUnseenBeforeWrite;
    QTest::newRow("output ends before the error") << Order::outputEndsBeforeError;
}

// The fake's body after fakeCLIScript()'s helpers, for `order`.
inline QString body(Order order, const QString &error)
{
    if (order != Order::outputEndsBeforeError)
        return QStringLiteral("sys.stderr.write(%1 + '\\n')\nsys.exit(1)\n").arg(error);
    // Stays until its input closes, as the tools do, and says why on its way out.
    return QStringLiteral(R"(os.close(1)
while sys.stdin.readline():
    pass
sys.stderr.write(%1 + '\n')
sys.stderr.flush()
os._exit(1)
)")
        .arg(error);
}

// Starts the fake as JSONLineProcess::launcher() does, and returns its channel only once
// the fake is where `order` wants it relative to the app's first write.
inline JSONLineChannelFactory launcher(Clock &clock, Order order)
{
    return [&clock, order](const QString &executable, const QStringList &arguments,
                           const QMap<QString, QString> &extraEnvironment) -> std::shared_ptr<JSONLineChannel> {
        const std::shared_ptr<ChildProcess> child =
            ChildProcess::launch(clock, executable, arguments, extraEnvironment);
        const qint64 pid = child->processIdentifier();
        if (order == Order::exitSeenBeforeWrite) {
            QTest::qWaitFor([&child] { return child->hasExited(); }, 60000);
        } else if (order == Order::exitUnseenBeforeWrite) {
            // Without the event loop, so the app cannot see the exit: the fake stays a
            // zombie until the app reaps it.
            const QDeadlineTimer limit(60000);
            while (ProcessState::of(pid) != 'Z' && !limit.hasExpired())
                QThread::msleep(10);
        }
        return std::make_shared<JSONLineProcess>(child, JSONLineProcess::defaultLineLimit);
    };
}

} // namespace ExitingCLI
