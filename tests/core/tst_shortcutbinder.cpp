/*
 * Tests ShortcutBinder, which registers a global shortcut named switch.<rawValue> for each switch.
 * Firing one of these shortcuts toggles that switch through a SwitchStore. init builds a store
 * over FakeSwitch toggles that record reads and writes in a shared journal, plus an in-memory
 * shortcut registry whose fire call runs the handlers. The binding state lasts for the whole
 * process, so the unbound state is checked only once, in initTestCase. cleanup drops the registry
 * before the store, and the store before the fakes and preferences.
 */
#include "core/ShortcutBinder.h"
#include "core/SwitchStore.h"
#include "platform/GlobalShortcuts.h"
#include "platform/Preferences.h"
#include "support/FakeSwitch.h"
#include "support/TestMain.h"

#include <map>

class TestShortcutBinder : public QObject
{
    Q_OBJECT

private:
    // The last known state: undefined when the store has none.
    [[nodiscard]] QVariant stateOf(SwitchID id) const
    {
        const auto it = m_store->states().find(id);
        // An invalid QVariant, rather than false, marks a switch the store has not read yet, so
        // the tests can tell "off" apart from "unknown".
        return it == m_store->states().end() ? QVariant() : QVariant(it->second);
    }

    FakeSwitch &fake(SwitchID id) { return *m_fakes.at(id); }

    std::unique_ptr<Preferences> m_prefs;
    QStringList m_journal;
    // Raw pointers into fakes owned by the store; they are cleared whenever the store is reset.
    std::map<SwitchID, FakeSwitch *> m_fakes;
    std::unique_ptr<SwitchStore> m_store;
    std::unique_ptr<InMemoryGlobalShortcuts> m_shortcuts;

private Q_SLOTS:
    // Binding is remembered for the rest of the run, so "not yet bound" can only be
    // seen before the first test binds.
    void initTestCase() { QVERIFY(!ShortcutBinder::isBound()); }

    // A store over one fake per switch, in canonical order, and no handlers yet.
    void init()
    {
        m_prefs = std::make_unique<Preferences>();
        m_journal.clear();
        m_fakes.clear();
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        for (SwitchID id : SwitchIDs::allCases) {
            auto fake = std::make_unique<FakeSwitch>(id, SwitchKind::toggle, &m_journal);
            // Reads are recorded too, so the journal shows a read before and after each write.
            fake->journalsReads = true;
            m_fakes[id] = fake.get();
            switches.push_back(std::move(fake));
        }
        m_store = std::make_unique<SwitchStore>(std::move(switches), *m_prefs);
        m_shortcuts = std::make_unique<InMemoryGlobalShortcuts>();
    }

    void cleanup()
    {
        m_shortcuts.reset();
        m_store.reset();
        m_fakes.clear();
        m_prefs.reset();
    }

    void bindingTwiceRegistersOneHandlerPerName()
    {
        ShortcutBinder::bindAll(*m_store, *m_shortcuts);
        // The second bindAll must not add a second handler under any name.
        ShortcutBinder::bindAll(*m_store, *m_shortcuts);

        QVERIFY(ShortcutBinder::isBound());
        QStringList expected;
        for (SwitchID id : SwitchIDs::allCases)
            expected.append(QStringLiteral("switch.") + SwitchIDs::rawValue(id));
        QCOMPARE(m_shortcuts->names(), expected);
        // Names use the raw value, which for the deploys switch differs from its enum name.
        QVERIFY(expected.contains(QStringLiteral("switch.coolifyDeploys")));
        for (const QString &name : expected)
            QCOMPARE(m_shortcuts->handlerCount(name), 1);
    }

    void aShortcutActsOnTheLiveStateBeforeThePanelWasOpened()
    {
        ShortcutBinder::bindAll(*m_store, *m_shortcuts);
        // The fake is on while the store has recorded no state, as if the panel had never been
        // opened.
        fake(SwitchID::darkMode).live = true;
        QVERIFY(m_store->states().empty());

        m_shortcuts->fire(QStringLiteral("switch.darkMode"));
        QVERIFY(m_journal.isEmpty()); // toggle only starts the work

        QTRY_COMPARE(stateOf(SwitchID::darkMode), QVariant(false));
        // The toggle reads the live state, writes the opposite, then reads again to record the
        // result.
        QCOMPARE(m_journal, (QStringList{"read darkMode", "setOn darkMode off", "read darkMode"}));

        m_shortcuts->fire(QStringLiteral("switch.coolifyDeploys"));
        // Firing by the raw-value name reaches the deploys switch. It starts off, so one fire
        // turns it on.
        QTRY_COMPARE(stateOf(SwitchID::deploys), QVariant(true));
    }

    void aShortcutAfterTheStoreIsGoneDoesNothing()
    {
        ShortcutBinder::bindAll(*m_store, *m_shortcuts);

        m_shortcuts->fire(QStringLiteral("switch.darkMode")); // queued, then the store goes
        // The store is destroyed while the first toggle is still queued. Neither that queued work
        // nor the later fire may reach any switch.
        m_store.reset();
        m_fakes.clear();
        m_shortcuts->fire(QStringLiteral("switch.darkMode"));
        // Runs any queued work, so a leftover call would show up in the journal.
        QCoreApplication::processEvents();

        QVERIFY(m_journal.isEmpty());
    }
};

VARNELO_TEST_MAIN(TestShortcutBinder)
#include "tst_shortcutbinder.moc"
