/*
 * Tests SwitchRegistry::makeAll. It must give one switch for each entry of SwitchIDs::allCases, in
 * that order. Five named switches must be actions and every other one a toggle. Three switches
 * with no facility on this platform must report themselves unavailable. Each test builds a fresh
 * list from the fixture's preferences, fake clock, fake deploy watching and shared states.
 */
#include "app/SwitchRegistry.h"
#include "panel/ViewSingletons.h"
#include "platform/Preferences.h"
#include "support/FakeClock.h"
#include "support/FakeDeployWatching.h"
#include "support/TestMain.h"

class TestSwitchRegistry : public QObject
{
    Q_OBJECT

private:
    Preferences m_preferences;
    FakeClock m_clock;
    ChangeNotifications m_changes;
    FakeDeployWatching m_deployWatching;
    // Builds the SharedStates makeAll needs from three of m_states' states and m_changes, anew on
    // every call.
    [[nodiscard]] SwitchRegistry::SharedStates sharedStates()
    {
        return {m_states.mirror, m_states.pomodoro, m_states.localhost, m_changes};
    }

    // The states the Mirror, Pomodoro and Localhost Tracker switches are the tiles of.
    ViewSingletons m_states;

private Q_SLOTS:
    void buildsEverySwitchInCanonicalOrderWithItsKind()
    {
        const auto switches = SwitchRegistry::makeAll(m_preferences, m_clock, m_deployWatching, sharedStates());
        QCOMPARE(switches.size(), SwitchIDs::allCases.size());
        // The only action switches; any new action switch must be listed here or the kind check
        // below fails for it.
        const QList<SwitchID> actions = {SwitchID::mirror, SwitchID::cleanMac, SwitchID::localhostTracker,
                                         SwitchID::screenSaver, SwitchID::emptyTrash};
        // Checks id and kind together at each index, so a switch built out of order fails on its
        // id even if its kind happens to match.
        for (size_t index = 0; index < switches.size(); ++index) {
            const SwitchToggle &toggle = *switches[index];
            QCOMPARE(toggle.id(), SwitchIDs::allCases[index]);
            QCOMPARE(toggle.kind(), actions.contains(toggle.id()) ? SwitchKind::action : SwitchKind::toggle);
        }
    }

    void switchesWithoutAFacilityHereAreUnavailable()
    {
        // Nothing on this platform hides desktop icons, runs Stage Manager or sets True Tone.
        for (const auto &toggle : SwitchRegistry::makeAll(m_preferences, m_clock, m_deployWatching, sharedStates())) {
            // Only these three are checked; the availability of the other switches is not asserted
            // here.
            if (toggle->id() == SwitchID::hideDesktopIcons || toggle->id() == SwitchID::stageManager ||
                toggle->id() == SwitchID::trueTone)
                QVERIFY2(!toggle->isAvailable(), qPrintable(SwitchIDs::rawValue(toggle->id())));
        }
    }
};

VARNELO_TEST_MAIN(TestSwitchRegistry)
#include "tst_switchregistry.moc"
