/*
 * Tests DeploysSwitch as a toggle over a FakeDeployWatching. Each coroutine is driven to
 * completion with finish, and the checks cover the switch's reads, its subtitle and signals, and
 * how often it sets the watching state.
 */
#include "support/FakeDeployWatching.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/DeploysSwitch.h"

#include <QSignalSpy>

namespace {

// How long finish waits for a task, in milliseconds, before the test fails.
constexpr int hangLimitMs = 20000;

template <typename T> std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task)
{
    auto outcome = startTask(std::move(task));
    // The QTRY macros return from the enclosing function on failure, so the wait runs inside a
    // void lambda; after a failed wait the unfinished outcome is still returned to the caller.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs); }();
    return outcome;
}

} // namespace

// The Deploys switch over deploy watching.
class TestDeploysSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsAndSetsTheWatchingState()
    {
        FakeDeployWatching watching;
        DeploysSwitch deploys(watching);
        QSignalSpy subtitleChanged(&deploys, &SwitchToggle::subtitleChanged);

        QCOMPARE(deploys.id(), SwitchID::deploys);
        QCOMPARE(deploys.kind(), SwitchKind::toggle);
        QVERIFY(deploys.isAvailable());
        QCOMPARE(finish(deploys.readIsOn())->value, std::optional<bool>(false));
        QCOMPARE(deploys.subtitle(), std::optional<QString>("Watch deploys"));

        QVERIFY(finish(deploys.setOn(true))->value);
        QCOMPARE(finish(deploys.readIsOn())->value, std::optional<bool>(true));
        QVERIFY(watching.isEnabled());
        // While watching is on, the subtitle becomes the set-up hint, and subtitleChanged fires
        // once for each real change.
        QCOMPARE(deploys.subtitle(), std::optional<QString>("Set up in Settings"));
        QCOMPARE(subtitleChanged.size(), 1);

        QVERIFY(finish(deploys.setOn(false))->value);
        QCOMPARE(finish(deploys.readIsOn())->value, std::optional<bool>(false));
        QVERIFY(!watching.isEnabled());
        QCOMPARE(deploys.subtitle(), std::optional<QString>("Watch deploys"));
        QCOMPARE(subtitleChanged.size(), 2);
        // Both setOn calls so far reached the watching.
        QCOMPARE(watching.setCount(), 2);

        // Setting the same state again still reaches the watching, but observers of the
        // switch hear nothing.
        QVERIFY(finish(deploys.setOn(false))->value);
        QCOMPARE(subtitleChanged.size(), 2);
        QCOMPARE(watching.setCount(), 3);
    }

    void theStateAtStartIsRead()
    {
        FakeDeployWatching watching;
        watching.setEnabled(true);
        DeploysSwitch deploys(watching);
        QCOMPARE(finish(deploys.readIsOn())->value, std::optional<bool>(true));
    }
};

VARNELO_TEST_MAIN(TestDeploysSwitch)
#include "tst_deploysswitch.moc"
