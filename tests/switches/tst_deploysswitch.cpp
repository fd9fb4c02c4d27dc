#include "core/ChangeNotifications.h"
#include "platform/Preferences.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/DeploysSwitch.h"
#include "switches/UnconfiguredDeployWatching.h"

#include <QSignalSpy>

namespace {

constexpr int hangLimitMs = 20000;

template <typename T> std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task)
{
    auto outcome = startTask(std::move(task));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs); }();
    return outcome;
}

} // namespace

// The Deploys switch over deploy watching that has no platform set up.
class TestDeploysSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsAndSetsTheWatchingState()
    {
        Preferences preferences;
        ChangeNotifications changes;
        UnconfiguredDeployWatching watching(preferences, changes);
        DeploysSwitch deploys(watching);
        QSignalSpy subtitleChanged(&deploys, &SwitchToggle::subtitleChanged);
        QSignalSpy posted(&changes, &ChangeNotifications::deploysDidChange);

        QCOMPARE(deploys.id(), SwitchID::deploys);
        QCOMPARE(deploys.kind(), SwitchKind::toggle);
        QVERIFY(deploys.isAvailable());
        QCOMPARE(finish(deploys.readIsOn())->value, std::optional<bool>(false));
        QCOMPARE(deploys.subtitle(), std::optional<QString>("Watch deploys"));

        QVERIFY(finish(deploys.setOn(true))->value);
        QCOMPARE(finish(deploys.readIsOn())->value, std::optional<bool>(true));
        QCOMPARE(preferences.boolValue(UnconfiguredDeployWatching::enabledKey), std::optional<bool>(true));
        // On, but no platform has a token.
        QCOMPARE(deploys.subtitle(), std::optional<QString>("Set up in Settings"));
        QCOMPARE(subtitleChanged.size(), 1);

        QVERIFY(finish(deploys.setOn(false))->value);
        QCOMPARE(finish(deploys.readIsOn())->value, std::optional<bool>(false));
        QCOMPARE(preferences.boolValue(UnconfiguredDeployWatching::enabledKey), std::optional<bool>(false));
        QCOMPARE(deploys.subtitle(), std::optional<QString>("Watch deploys"));
        QCOMPARE(subtitleChanged.size(), 2);
        QCOMPARE(posted.size(), 2);

        // Setting the same state again still posts, but observers of the state hear nothing.
        QVERIFY(finish(deploys.setOn(false))->value);
        QCOMPARE(subtitleChanged.size(), 2);
        QCOMPARE(posted.size(), 3);
    }

    void theStoredStateIsReadAtStart()
    {
        Preferences preferences;
        preferences.setBool(UnconfiguredDeployWatching::enabledKey, true);
        ChangeNotifications changes;
        UnconfiguredDeployWatching watching(preferences, changes);
        DeploysSwitch deploys(watching);
        QCOMPARE(finish(deploys.readIsOn())->value, std::optional<bool>(true));
    }
};

VARNELO_TEST_MAIN(TestDeploysSwitch)
#include "tst_deploysswitch.moc"
