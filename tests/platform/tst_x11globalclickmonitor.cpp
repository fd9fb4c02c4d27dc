/*
 * Tests X11GlobalClickMonitor against a live X server, driving real pointer input through the
 * xdotool program. A started monitor emits pressed with the screen position of a press anywhere. A
 * stopped monitor emits nothing, and a wheel step does not count as a press.
 */
#include "platform/linux/X11GlobalClickMonitor.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QSignalSpy>

class TestX11GlobalClickMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pressesAnywhereAreSeenWithTheirPosition()
    {
        auto monitor = X11GlobalClickMonitor::create();
        QVERIFY2(monitor, "needs an X11 display with XInput 2");
        QSignalSpy pressed(monitor.get(), &GlobalClickMonitor::pressed);
        monitor->start();

        // On the bare root window: no window of this process is under the pointer.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("click"),
                 QStringLiteral("1")});
        QVERIFY(pressed.wait(5000));
        // constLast is the latest emission. Its first argument is the press position, which must
        // match the mousemove target of 300,400.
        QCOMPARE(pressed.constLast().at(0).toPoint(), QPoint(300, 400));
    }

    void scrollingIsNotAClickAndStoppedMonitorsStaySilent()
    {
        auto stopped = X11GlobalClickMonitor::create();
        auto control = X11GlobalClickMonitor::create();
        QVERIFY(stopped && control);
        QSignalSpy stoppedSpy(stopped.get(), &GlobalClickMonitor::pressed);
        QSignalSpy controlSpy(control.get(), &GlobalClickMonitor::pressed);
        stopped->start();
        stopped->stop();
        control->start();

        xdotool({QStringLiteral("click"), QStringLiteral("4")}); // wheel up
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        QVERIFY(controlSpy.wait(5000));
        // The right click has been seen, so any signal for the earlier wheel step would be due by
        // now. One more round of events lets a late emission land before the counts are checked.
        QCoreApplication::processEvents();
        QCOMPARE(controlSpy.count(), 1);
        QCOMPARE(stoppedSpy.count(), 0);
    }

private:
    static void xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/xdotool"), arguments);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 0);
    }
};

VARNELO_TEST_MAIN(TestX11GlobalClickMonitor)
#include "tst_x11globalclickmonitor.moc"
