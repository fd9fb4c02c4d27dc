/*
 * Tests X11DisplaySleepMonitor by handing it a probe lambda that the test controls through
 * m_asleep and that counts its calls in m_probes. The monitor polls the probe every 10 ms once
 * started, and the tests expect displaysAsleep only when a probe result flips from awake to
 * asleep. waitForProbes waits for a number of polls rather than a fixed time. The last test
 * compares the real factories with whether the X server offers DPMS.
 */
#include "platform/linux/X11DisplaySleepMonitor.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

using namespace std::chrono_literals;

class TestX11DisplaySleepMonitor : public QObject
{
    Q_OBJECT

private:
    // What the probe reports, and how often it has been asked.
    bool m_asleep = false;
    // waitForProbes measures progress against this count, and init resets it to zero between
    // tests.
    int m_probes = 0;

    std::unique_ptr<X11DisplaySleepMonitor> probedMonitor()
    {
        return std::make_unique<X11DisplaySleepMonitor>(
            [this] {
                ++m_probes;
                return m_asleep;
            },
            10ms);
    }

    // Waits until the monitor has looked at the displays `count` more times.
    void waitForProbes(int count)
    {
        // The target is relative to the current count, so each call waits for count new polls. For
        // example, at 7 probes a call with 3 waits until 10.
        const int target = m_probes + count;
        QTRY_VERIFY(m_probes >= target);
    }

private Q_SLOTS:
    void init()
    {
        m_asleep = false;
        m_probes = 0;
    }

    void eachFallingAsleepIsSeenOnce()
    {
        auto monitor = probedMonitor();
        QSignalSpy asleep(monitor.get(), &DisplaySleepMonitor::displaysAsleep);
        monitor->start();
        waitForProbes(3);
        QCOMPARE(asleep.count(), 0);

        m_asleep = true;
        QVERIFY(asleep.wait(5000));
        // Three more polls while still asleep must add no second signal: the signal comes once per
        // fall, not once per poll.
        waitForProbes(3);
        QCOMPARE(asleep.count(), 1);

        m_asleep = false;
        // Two awake polls let the monitor see the wake before asleep is set again; without them
        // the monitor might never see it awake, and no second fall would be signalled.
        waitForProbes(2);
        m_asleep = true;
        QVERIFY(asleep.wait(5000));
        QCOMPARE(asleep.count(), 2);
    }

    void displaysAsleepAtStartAreNotSeenFallingAsleep()
    {
        m_asleep = true;
        auto monitor = probedMonitor();
        QSignalSpy asleep(monitor.get(), &DisplaySleepMonitor::displaysAsleep);
        monitor->start();
        waitForProbes(3);
        QCOMPARE(asleep.count(), 0);
    }

    void aStoppedMonitorDoesNotLook()
    {
        int stoppedProbes = 0;
        X11DisplaySleepMonitor stopped(
            [&] {
                ++stoppedProbes;
                return m_asleep;
            },
            10ms);
        QSignalSpy asleep(&stopped, &DisplaySleepMonitor::displaysAsleep);
        stopped.start();
        stopped.stop();
        const int probesWhenStopped = stoppedProbes;

        // A monitor that keeps running shows when the stopped one would have looked.
        auto control = probedMonitor();
        QSignalSpy controlAsleep(control.get(), &DisplaySleepMonitor::displaysAsleep);
        control->start();
        m_asleep = true;
        QVERIFY(controlAsleep.wait(5000));
        waitForProbes(3);
        QCOMPARE(stoppedProbes, probesWhenStopped);
        QCOMPARE(asleep.count(), 0);
    }

    void theDesktopMonitorFollowsTheServersDpms()
    {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(connection));
        const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(connection, &xcb_dpms_id);
        const bool serverHasDpms = dpms && dpms->present;
        auto x11 = X11DisplaySleepMonitor::create(10ms);
        auto desktop = DisplaySleepMonitor::create();
        QCOMPARE(bool(x11), serverHasDpms);
        QCOMPARE(desktop->isAvailable(), serverHasDpms);
        xcb_disconnect(connection);
    }
};

VARNELO_TEST_MAIN(TestX11DisplaySleepMonitor)
#include "tst_x11displaysleepmonitor.moc"
