/*
 * Drives SwitchStore against one scripted fake per switch and checks the layout it loads and saves
 * in Preferences, which switches it registers, and what its actions, refreshes and error reports
 * do. Every fake appends its reads and actions to a shared journal, so tests can compare the order
 * of calls. Gate objects hold a fake's availability answer, action or read until the test opens
 * them, which is how overlapping work and a store destroyed mid-task are set up. init gives each
 * test fresh preferences and a fresh journal, and cleanup delivers pending events before the
 * preferences go.
 */
#include "SwitchLayoutText.h"
#include "core/KeepAwakeDurationSetting.h"
#include "core/SwitchConfigReconciler.h"
#include "core/SwitchListModel.h"
#include "core/SwitchStore.h"
#include "platform/Cancellation.h"
#include "platform/Preferences.h"
#include "support/FakeSwitch.h"
#include "support/TestMain.h"

#include <QCoroSignal>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>
#include <stdexcept>

namespace {

using Outcome = FakeSwitchOutcome;

// A fake that writes its reads as well as its actions to the test's journal.
template <typename Fake = FakeSwitch> std::unique_ptr<Fake> makeFake(SwitchID id, QStringList &journal)
{
    // The journal is passed by pointer and must outlive the fake; tests use m_journal or a local
    // list that lives as long as the store.
    auto fake = std::make_unique<Fake>(id, SwitchKind::toggle, &journal);
    // Without this, the journal would hold only actions; with it, tests can check when the store
    // reads a switch.
    fake->journalsReads = true;
    return fake;
}

// These overloads map configs, rows or identifiers to stored values, so layouts compare as
// readable text lists.
QStringList ids(const QList<SwitchConfig> &configs)
{
    QStringList result;
    for (const SwitchConfig &config : configs)
        result.append(SwitchIDs::rawValue(config.id));
    return result;
}

QStringList ids(const QList<SwitchRowModel> &rows)
{
    QStringList result;
    for (const SwitchRowModel &row : rows)
        result.append(SwitchIDs::rawValue(row.id));
    return result;
}

QStringList ids(const QList<SwitchID> &switches)
{
    QStringList result;
    for (SwitchID id : switches)
        result.append(SwitchIDs::rawValue(id));
    return result;
}

// The last known state: undefined when the store has none.
QVariant stateOf(const SwitchStore &store, SwitchID id)
{
    const auto it = store.states().find(id);
    // An invalid QVariant marks a switch that was never read, which differs from a QVariant
    // holding false.
    return it == store.states().end() ? QVariant() : QVariant(it->second);
}

// Must match the store's message exactly, because QTest::ignoreMessage and the handler test
// compare the full text.
const QString kUndecodableMessage =
    QStringLiteral("Saved switch configs are not valid JSON; running on defaults without overwriting them.");

} // namespace

class TestSwitchStore : public QObject
{
    Q_OBJECT

private:
    // Builds a store over one fake per switch, in canonical order.
    std::unique_ptr<SwitchStore> makeStore(const QList<SwitchID> &unavailable = {},
                                           bool keepAwakeTakesDurations = false)
    {
        // The store takes ownership of these fakes; the raw pointers kept in m_fakes stay valid
        // only while that store lives.
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        // Pointers from an earlier store in the same test refer to destroyed fakes, so the map is
        // rebuilt.
        m_fakes.clear();
        for (SwitchID id : SwitchIDs::allCases) {
            std::unique_ptr<FakeSwitch> fake;
            // Only keepAwake can get the duration-taking fake, for the setDuration tests.
            if (id == SwitchID::keepAwake && keepAwakeTakesDurations)
                fake = makeFake<FakeKeepAwakeSwitch>(id, m_journal);
            else
                fake = makeFake(id, m_journal);
            // Set before the store is built: availability is read once at construction, so
            // changing it later does not register a switch.
            fake->available = !unavailable.contains(id);
            m_fakes[id] = fake.get();
            switches.push_back(std::move(fake));
        }
        // The store receives the switches in canonical order and a reference to the test's
        // preferences, which must outlive it.
        return std::make_unique<SwitchStore>(std::move(switches), *m_prefs);
    }

    // std::map::at throws for an identifier that makeStore did not create, such as in tests that
    // build the store by hand.
    FakeSwitch &fake(SwitchID id) { return *m_fakes.at(id); }

    [[nodiscard]] static bool finished(const QCoro::Task<void> &task)
    {
        // qWaitFor spins the event loop so that pending continuations run, and returns false if
        // the task is not ready within its default timeout; callers wrap it in QVERIFY.
        return QTest::qWaitFor([&task] { return task.isReady(); });
    }

    [[nodiscard]] QStringList savedLayout() const
    {
        // Three results: no data saved, data that does not decode, or the decoded layout as text.
        const auto data = m_prefs->dataValue(SwitchStore::configsKey);
        if (!data)
            return {QStringLiteral("<no data>")};
        const auto decoded = SwitchConfigReconciler::decodeSavedConfigs(*data);
        return decoded ? describe(*decoded) : QStringList{QStringLiteral("<undecodable>")};
    }

    std::unique_ptr<Preferences> m_prefs;
    QStringList m_journal;
    std::map<SwitchID, FakeSwitch *> m_fakes;

private Q_SLOTS:
    void init()
    {
        // Each test starts on new preferences and an empty journal, so no saved layout or flip
        // count leaks between cases.
        m_prefs = std::make_unique<Preferences>();
        m_journal.clear();
        m_fakes.clear();
    }

    void cleanup()
    {
        // A fake's step held at a gate ends on an event of its own once its gate or the
        // fake goes; delivered here, so no case leaves a task behind.
        QCoreApplication::sendPostedEvents();
        // Reset after the posted events above, so anything they run still finds the preferences in
        // place.
        m_prefs.reset();
    }

    // --- Layout ---

    void firstLaunchShowsTheStartersAndWritesTheFifteen()
    {
        auto store = makeStore();

        // With nothing saved, the visible rows are exactly the starters and all fifteen configs
        // are written at once.
        QCOMPARE(ids(store->visibleRows()), ids(SwitchIDs::starters()));
        QCOMPARE(store->configs().size(), 15);
        QCOMPARE(savedLayout(), describe(store->configs()));
        for (const SwitchConfig &config : store->configs())
            QCOMPARE(config.isEnabled, SwitchIDs::isStarter(config.id));
        QVERIFY(store->states().empty());
        QVERIFY(!store->lastError());
        // Construction reads no switch state; the journal stays empty until the refresh below.
        QVERIFY(m_journal.isEmpty());

        QVERIFY(finished(store->refreshStates()));
        // One refresh stores a state for each of the fifteen switches.
        QCOMPARE(store->states().size(), size_t(15));
    }

    void anUnchangedSavedListIsNotRewritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The first-run layout reversed: it is complete but not in canonical order and starts with
        // the deploys switch, so keeping it proves the saved order is used.
        QStringList layout = describe(SwitchConfigReconciler::reconcile(
            {}, QList<SwitchID>(SwitchIDs::allCases.cbegin(), SwitchIDs::allCases.cend()), SwitchIDs::starters()));
        std::reverse(layout.begin(), layout.end());
        QTest::newRow("as the store writes it") << SwitchConfigReconciler::encodeConfigs(configsFrom(layout));

        // The same content written by hand with spacing, swapped members and an extra member, so
        // the bytes differ from the store's own encoding.
        QByteArray spaced = "[\n";
        for (const QString &entry : layout) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            spaced += QStringLiteral("  { \"isEnabled\" : %1, \"id\" : \"%2\", \"since\" : 3 },\n")
                          .arg(parts.at(1) == QLatin1String("on") ? "true" : "false", parts.at(0))
                          .toUtf8();
        }
        // Removes the comma and newline after the last element, so the array stays valid JSON.
        spaced.chop(2);
        spaced += "\n]";
        QTest::newRow("spaced, reordered members, extra member") << spaced;
    }
    void anUnchangedSavedListIsNotRewritten()
    {
        QFETCH(QByteArray, bytes);
        m_prefs->setData(SwitchStore::configsKey, bytes);
        // The spy is created before the store, so any write made at construction is counted.
        QSignalSpy writes(m_prefs.get(), &Preferences::valueChanged);

        auto store = makeStore();

        // No write and identical bytes: the store compares the decoded content with the reconciled
        // layout, not the bytes.
        QCOMPARE(writes.count(), 0);
        QCOMPARE(m_prefs->dataValue(SwitchStore::configsKey), std::optional<QByteArray>(bytes));
        // The saved order was adopted: the reversed list starts with the deploys switch.
        QCOMPARE(store->configs().first().id, SwitchID::deploys);
    }

    void aSavedListMissingSwitchesIsCompletedAndWritten()
    {
        m_prefs->setData(SwitchStore::configsKey,
                         QByteArray(R"([{"id":"pomodoro","isEnabled":false},{"id":"darkMode","isEnabled":true}])"));

        auto store = makeStore();

        const QStringList expected = {
            "pomodoro:off",        "darkMode:on",     "hideDesktopIcons:on", "mirror:on",     "cleanMac:on",
            "localhostTracker:on", "keepAwake:on",    "screenSaver:on",      "nightShift:on", "trueTone:on",
            "muteMicrophone:on",   "doNotDisturb:on", "stageManager:on",     "emptyTrash:on", "coolifyDeploys:off"};
        // The missing switches are appended (on, with deploys off) and the completed list is
        // written back.
        QCOMPARE(describe(store->configs()), expected);
        QCOMPARE(savedLayout(), expected);
    }

    void anUndecodableSavedListIsKeptUntilTheUserChangesTheLayout_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The explicit length keeps the leading zero bytes in the data.
        QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9);
        QTest::newRow("element without isEnabled") << QByteArray(R"([{"id":"darkMode"}])");
        QTest::newRow("isEnabled as text") << QByteArray(R"([{"id":"darkMode","isEnabled":"false"}])");
    }
    void anUndecodableSavedListIsKeptUntilTheUserChangesTheLayout()
    {
        QFETCH(QByteArray, bytes);
        m_prefs->setData(SwitchStore::configsKey, bytes);

        // The critical message is expected at construction; if it is missing, the test fails.
        QTest::ignoreMessage(QtCriticalMsg, kUndecodableMessage.toUtf8().constData());
        auto store = makeStore();

        QCOMPARE(ids(store->visibleRows()), ids(SwitchIDs::starters()));
        // The store runs on the first-run layout but leaves the stored bytes untouched.
        QCOMPARE(m_prefs->dataValue(SwitchStore::configsKey), std::optional<QByteArray>(bytes));

        // The first layout change writes the store's current configs over the undecodable bytes.
        // darkMode sits at index 1 in the first-run layout, hence the check below.
        store->setEnabled(false, SwitchID::darkMode);
        QStringList expected = describe(store->configs());
        QCOMPARE(expected.at(1), QStringLiteral("darkMode:off"));
        QCOMPARE(savedLayout(), expected);
    }

    void aSavedValueOfAnotherTypeIsLeftAlone()
    {
        // Written by something else; losing it silently would be worse than running on defaults.
        m_prefs->setString(SwitchStore::configsKey, QStringLiteral("darkMode,mirror"));

        QTest::ignoreMessage(QtCriticalMsg, kUndecodableMessage.toUtf8().constData());
        auto store = makeStore();

        // The string value counts as undecodable: the store shows the starters and keeps the
        // string as it was.
        QCOMPARE(ids(store->visibleRows()), ids(SwitchIDs::starters()));
        QCOMPARE(m_prefs->stringValue(SwitchStore::configsKey),
                 std::optional<QString>(QStringLiteral("darkMode,mirror")));
    }

    // A value the preference file holds in a form it cannot read (a data value that is
    // not base64) is undecodable too: its stored bytes stay in the file.
    void aStoredFormThatCannotBeReadStaysInTheFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The key in this file must equal SwitchStore::configsKey for the check at the end to
            // find the value.
            file.write(R"({"version":1,"values":{"switchConfigs.v1":{"data":"%%not base64%%"}}})");
        }
        // Preferences read from this file replace the instance created in init.
        m_prefs = std::make_unique<Preferences>(path);
        {
            QTest::ignoreMessage(QtCriticalMsg, kUndecodableMessage.toUtf8().constData());
            auto store = makeStore();
            QCOMPARE(ids(store->visibleRows()), ids(SwitchIDs::starters()));
            // Changes another key, so the check below covers the unreadable value surviving next
            // to a real change.
            m_prefs->setBool(QStringLiteral("onboarding.completed.v1"), true);
        }
        // The file is read back only after the preferences are destroyed, so it holds whatever
        // they leave on disk.
        m_prefs.reset();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject values =
            QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("values")).toObject();
        // The raw object with its original text is still there, neither rewritten nor dropped.
        QCOMPARE(values.value(SwitchStore::configsKey).toObject(),
                 (QJsonObject{{QStringLiteral("data"), QStringLiteral("%%not base64%%")}}));
    }

    void theUndecodableMessageGoesToTheSwitchStoreCategory()
    {
        m_prefs->setData(SwitchStore::configsKey, QByteArray("nope"));
        // Static because the handler must be a captureless lambda to convert to QtMessageHandler;
        // cleared because it outlives each run.
        static QStringList seen;
        seen.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context,
                                                                    const QString &message) {
            seen.append(QStringLiteral("%1|%2|%3").arg(int(type)).arg(QString::fromLatin1(context.category), message));
        });
        auto store = makeStore();
        // The previous handler is restored straight after construction, so only messages from
        // building the store are recorded.
        qInstallMessageHandler(previous);

        // Exactly one message, with critical type, the store's logging category and the exact
        // text.
        QCOMPARE(
            seen,
            QStringList{QStringLiteral("%1|Varnelo.SwitchStore|%2").arg(int(QtCriticalMsg)).arg(kUndecodableMessage)});
    }

    void anUnavailableSwitchKeepsItsSlotThroughReordering()
    {
        auto store = makeStore({SwitchID::mirror});
        QVERIFY(!ids(store->visibleRows()).contains(QStringLiteral("mirror")));
        QVERIFY(!ids(store->availableConfigs()).contains(QStringLiteral("mirror")));
        // mirror is absent from the visible and available lists but keeps slot 2 in configs.
        QCOMPARE(store->configs().at(2).id, SwitchID::mirror);

        // Hide Desktop Icons moves behind Clean Screen: the two before the mirror's slot shift,
        // the mirror stays third.
        store->moveAvailableConfigs({0}, 3);

        // Indices refer to the available list, which lacks mirror: hideDesktopIcons, darkMode,
        // cleanMac, pomodoro. Moving index 0 to 3 inserts it before pomodoro, giving darkMode,
        // cleanMac, hideDesktopIcons, pomodoro. These fill slots 0, 1, 3 and 4 around mirror's
        // slot 2.
        const QStringList expected = {"darkMode:on",          "cleanMac:on",        "mirror:on",
                                      "hideDesktopIcons:off", "pomodoro:on",        "localhostTracker:on",
                                      "keepAwake:on",         "screenSaver:on",     "nightShift:off",
                                      "trueTone:off",         "muteMicrophone:off", "doNotDisturb:off",
                                      "stageManager:off",     "emptyTrash:off",     "coolifyDeploys:off"};
        QCOMPARE(describe(store->configs()), expected);
        QCOMPARE(savedLayout(), expected);
    }

    void movingReordersOnlyTheAvailableSlots_data()
    {
        QTest::addColumn<QList<int>>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("expectedHead");
        // Available: hideDesktopIcons darkMode cleanMac pomodoro localhostTracker … (mirror at slot 2 unavailable).
        QTest::newRow("one forward") << QList<int>{1} << 4
                                     << QStringList{"hideDesktopIcons", "cleanMac", "mirror",
                                                    "pomodoro",         "darkMode", "localhostTracker"};
        // The destination is an index in the list before removal, so moving {3} to 0 puts pomodoro
        // first.
        QTest::newRow("one backward") << QList<int>{3} << 0
                                      << QStringList{"pomodoro", "hideDesktopIcons", "mirror",
                                                     "darkMode", "cleanMac",         "localhostTracker"};
        // hideDesktopIcons and localhostTracker are taken out and inserted, in their order, before
        // cleanMac (index 2 before removal). That gives darkMode, hideDesktopIcons,
        // localhostTracker, cleanMac, placed around mirror's fixed slot.
        QTest::newRow("two apart into the middle")
            << QList<int>{0, 4} << 2
            << QStringList{"darkMode", "hideDesktopIcons", "mirror", "localhostTracker", "cleanMac", "pomodoro"};
        // Moving darkMode and cleanMac to 2, a position inside the moved block, leaves the order
        // unchanged.
        QTest::newRow("destination inside the block")
            << QList<int>{1, 2} << 2
            << QStringList{"hideDesktopIcons", "darkMode", "mirror", "cleanMac", "pomodoro", "localhostTracker"};
        // 14 equals the available count, so the switch goes after the last one. Since mirror's
        // slot is earlier, it ends up last overall.
        QTest::newRow("to the end") << QList<int>{0} << 14 << QStringList{"darkMode", "cleanMac",         "mirror",
                                                                          "pomodoro", "localhostTracker", "keepAwake"};
    }
    void movingReordersOnlyTheAvailableSlots()
    {
        QFETCH(QList<int>, from);
        QFETCH(int, to);
        QFETCH(QStringList, expectedHead);
        auto store = makeStore({SwitchID::mirror});
        // Fourteen: every switch but mirror.
        QCOMPARE(store->availableConfigs().size(), 14);

        store->moveAvailableConfigs(QSet<int>(from.cbegin(), from.cend()), to);

        const QStringList all = ids(store->configs());
        QCOMPARE(all.mid(0, expectedHead.size()), expectedHead);
        QCOMPARE(all.size(), 15);
        // No switch is lost or duplicated by the move.
        QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), 15);
        // Only this row checks the tail; the expected heads cover the rest.
        if (QTest::currentDataTag() == QByteArray("to the end"))
            QCOMPARE(all.last(), QStringLiteral("hideDesktopIcons"));
        QCOMPARE(savedLayout(), describe(store->configs()));
    }

    void layoutObserversHearOnlyRealChanges()
    {
        auto store = makeStore({SwitchID::mirror});
        QSignalSpy configs(store.get(), &SwitchStore::configsChanged);
        QSignalSpy available(store.get(), &SwitchStore::availableConfigsChanged);
        QSignalSpy visible(store.get(), &SwitchStore::visibleRowsChanged);

        // Enabling a switch that is already enabled is no change, and nothing is emitted.
        store->setEnabled(true, SwitchID::darkMode); // already shown
        QCOMPARE(configs.count(), 0);

        store->setEnabled(false, SwitchID::mirror); // not registered: only the layout changes
        QCOMPARE(store->configs().at(2), (SwitchConfig{SwitchID::mirror, false}));
        // Only configsChanged fires: mirror is not registered, so the available and visible lists
        // are unchanged.
        QCOMPARE(configs.count(), 1);
        QCOMPARE(available.count(), 0);
        QCOMPARE(visible.count(), 0);

        // Enabling a registered switch changes all three lists, with one signal each.
        store->setEnabled(true, SwitchID::nightShift);
        QCOMPARE(configs.count(), 2);
        QCOMPARE(available.count(), 1);
        QCOMPARE(visible.count(), 1);
        QVERIFY(ids(store->visibleRows()).contains(QStringLiteral("nightShift")));

        // The configs property exposes each entry to the views as a map of stored value and flag.
        QCOMPARE(store->property("configs").toList().at(2).toMap(),
                 (QVariantMap{{"id", QStringLiteral("mirror")}, {"isEnabled", false}}));
        // The list model the views show has one row per visible row.
        QCOMPARE(store->switches()->rowCount(), store->visibleRows().size());
    }

    void hidingASwitchHidesEveryEntryWithItsId()
    {
        m_prefs->setData(SwitchStore::configsKey,
                         QByteArray(R"([{"id":"darkMode","isEnabled":true},{"id":"darkMode","isEnabled":true}])"));
        auto store = makeStore();

        // darkMode is saved twice; hiding it disables both entries.
        store->setEnabled(false, SwitchID::darkMode);

        QCOMPARE(describe(store->configs()).mid(0, 2), (QStringList{"darkMode:off", "darkMode:off"}));
        QVERIFY(!ids(store->visibleRows()).contains(QStringLiteral("darkMode")));
    }

    // --- Registration ---

    void availabilityIsAskedOnceAndALaterDuplicateWins()
    {
        // A local journal, because these fakes are built by hand outside makeStore.
        QStringList journal;
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        auto first = makeFake(SwitchID::darkMode, journal);
        auto second = makeFake(SwitchID::darkMode, journal);
        auto camera = makeFake(SwitchID::mirror, journal);
        FakeSwitch *firstPtr = first.get();
        FakeSwitch *secondPtr = second.get();
        FakeSwitch *cameraPtr = camera.get();
        camera->available = false;
        switches.push_back(std::move(first));
        switches.push_back(std::move(second));
        switches.push_back(std::move(camera));
        // Two fakes for darkMode: the later one in the vector becomes the registered one.
        SwitchStore store(std::move(switches), *m_prefs);

        QCOMPARE(store.visibleRows().size(), 1);
        QCOMPARE(store.visibleRows().first().toggle, secondPtr);

        cameraPtr->available = true; // plugged in after launch
        // mirror became available after construction but stays unregistered, so set does nothing
        // for it.
        QVERIFY(finished(store.set(SwitchID::mirror, true)));
        QVERIFY(finished(store.refreshStates()));
        QVERIFY(!ids(store.availableConfigs()).contains(QStringLiteral("mirror")));
        // Each fake was asked for availability exactly once, at construction; neither the action
        // nor the refresh asks again.
        QCOMPARE(firstPtr->availabilityReads, 1);
        QCOMPARE(secondPtr->availabilityReads, 1);
        QCOMPARE(cameraPtr->availabilityReads, 1);
        // A single darkMode read means only one of the two fakes is read, and mirror gets no call.
        QCOMPARE(journal, QStringList{QStringLiteral("read darkMode")});
    }

    // A switch that only a desktop service can vouch for does not hold up the store: it
    // joins once the service says yes, and never when it says no or the store is gone.
    void aSwitchVouchedForByAServiceJoinsWhenTheServiceSaysYes()
    {
        Gate soundServer;
        Gate screenSaverService;
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        auto darkMode = makeFake(SwitchID::darkMode, m_journal);
        auto microphone = makeFake(SwitchID::muteMicrophone, m_journal);
        auto screenSaver = makeFake(SwitchID::screenSaver, m_journal);
        // Availability answers are held until these gates open; the store's construction does not
        // wait for them.
        microphone->availabilityGate = &soundServer;
        screenSaver->availabilityGate = &screenSaverService;
        // The screen saver's service will answer no.
        screenSaver->available = false;
        FakeSwitch *microphonePtr = microphone.get();
        switches.push_back(std::move(darkMode));
        switches.push_back(std::move(microphone));
        switches.push_back(std::move(screenSaver));
        SwitchStore store(std::move(switches), *m_prefs);
        QSignalSpy availableChanges(&store, &SwitchStore::availableConfigsChanged);
        // Enabled in the layout before it joins, so joining also adds a visible row.
        store.setEnabled(true, SwitchID::muteMicrophone);
        QSignalSpy visibleChanges(&store, &SwitchStore::visibleRowsChanged);
        const int shownBefore = store.switches()->rowCount();

        QCOMPARE(ids(store.availableConfigs()), QStringList{QStringLiteral("darkMode")});
        // No availability answer is counted while the gate is closed.
        QCOMPARE(microphonePtr->availabilityReads, 0);

        soundServer.open();
        // QTRY because the answer arrives on the event loop after the gate opens.
        QTRY_COMPARE(ids(store.availableConfigs()),
                     (QStringList{QStringLiteral("darkMode"), QStringLiteral("muteMicrophone")}));
        // The join emits one signal for each list.
        QCOMPARE(availableChanges.count(), 1);
        QCOMPARE(visibleChanges.count(), 1);
        QVERIFY(store.registered(SwitchID::muteMicrophone));
        QCOMPARE(store.switches()->rowCount(), shownBefore + 1);
        QVERIFY(finished(store.set(SwitchID::muteMicrophone, true)));
        // The joined switch takes requests like any other.
        QCOMPARE(microphonePtr->requests, QList<bool>{true});

        screenSaverService.open();
        QVERIFY(finished(store.refreshStates()));
        // A no leaves the switch out and emits nothing more.
        QVERIFY(!store.registered(SwitchID::screenSaver));
        QCOMPARE(availableChanges.count(), 1);
    }

    void aStoreGoneBeforeTheServiceAnswersIsLeftAlone()
    {
        Gate soundServer;
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        auto microphone = makeFake(SwitchID::muteMicrophone, m_journal);
        microphone->availabilityGate = &soundServer;
        switches.push_back(std::move(microphone));
        auto store = std::make_unique<SwitchStore>(std::move(switches), *m_prefs);
        // The store is destroyed while the availability answer is pending; opening the gate
        // afterwards must not lead to any call on the fake.
        store.reset();
        soundServer.open();
        QVERIFY(m_journal.isEmpty());
    }

    void actionsForUnregisteredSwitchesAreIgnored()
    {
        // mirror and keepAwake are unavailable; keepAwake gets the duration-taking fake, so only
        // the missing registration stops setDuration.
        auto store = makeStore({SwitchID::mirror, SwitchID::keepAwake}, true);
        QSignalSpy states(store.get(), &SwitchStore::statesChanged);
        QSignalSpy errors(store.get(), &SwitchStore::lastErrorChanged);

        QVERIFY(finished(store->set(SwitchID::mirror, true)));
        QVERIFY(finished(store->flip(SwitchID::mirror)));
        QVERIFY(finished(store->setDuration(SwitchID::keepAwake, KeepAwakeDuration::oneHour)));

        QVERIFY(store->states().empty());
        QVERIFY(!store->lastError());
        QCOMPARE(states.count(), 0);
        QCOMPARE(errors.count(), 0);
        QVERIFY(m_journal.isEmpty());
        // Not even the flip count key is created.
        QVERIFY(!m_prefs->contains(SwitchStore::flipCountKey));
    }

    // --- Actions ---

    void anActionEndsWithTheLiveStateAndItsOutcome_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("liveBefore");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("liveAfter");
        QTest::addColumn<int>("flips");
        QTest::addColumn<QString>("errorMessage"); // empty: no error
        // flips is how much the count grows: only a successful action counts, in either direction.
        QTest::newRow("success to on") << Outcome::succeed << false << true << true << 1 << QString();
        QTest::newRow("success to off counts too") << Outcome::succeed << true << false << false << 1 << QString();
        // Outcomes that end without an error report none, yet the live state read afterwards still
        // decides what is shown.
        QTest::newRow("declined") << Outcome::noop << false << true << false << 0 << QString();
        QTest::newRow("stopped by the platform") << Outcome::silentStop << false << true << false << 0 << QString();
        // Cancelled: the live state stays on although off was requested.
        QTest::newRow("cancelled") << Outcome::cancelled << true << false << true << 0 << QString();
        // Error rows: the shown message comes from the failure, and the recovery text depends on
        // the kind of error, as checked below.
        QTest::newRow("switch error") << Outcome::switchError << false << true << false << 0
                                      << QStringLiteral("Dark Mode couldn't be changed.");
        QTest::newRow("platform error") << Outcome::platformError << false << true << false << 0
                                        << QStringLiteral("Couldn't change Dark Mode.");
        QTest::newRow("command timeout") << Outcome::otherError << true << false << true << 0
                                         << QStringLiteral(
                                                "osascript didn't finish within 60 seconds and was stopped.");
    }
    void anActionEndsWithTheLiveStateAndItsOutcome()
    {
        QFETCH(Outcome, outcome);
        QFETCH(bool, liveBefore);
        QFETCH(bool, requested);
        QFETCH(bool, liveAfter);
        QFETCH(int, flips);
        QFETCH(QString, errorMessage);
        // Seeded at 41, so a counted flip shows as 42.
        m_prefs->setInteger(SwitchStore::flipCountKey, 41);
        auto store = makeStore();
        // An earlier failure is on screen; the outcome below decides what stays.
        fake(SwitchID::pomodoro).outcome = Outcome::switchError;
        QVERIFY(finished(store->set(SwitchID::pomodoro, true)));
        QVERIFY(store->lastError());

        FakeSwitch &darkMode = fake(SwitchID::darkMode);
        darkMode.live = liveBefore;
        darkMode.outcome = outcome;
        // The failure text is empty for the rows that expect no error.
        darkMode.failureText = errorMessage;
        // Cleared so that only the darkMode action is compared.
        m_journal.clear();

        QVERIFY(finished(store->set(SwitchID::darkMode, requested)));

        QCOMPARE(stateOf(*store, SwitchID::darkMode), QVariant(liveAfter));
        // Every outcome gives the same two calls: the request, then a read of the live state.
        QCOMPARE(m_journal, (QStringList{QStringLiteral("setOn darkMode ") + (requested ? "on" : "off"),
                                         QStringLiteral("read darkMode")}));
        QCOMPARE(m_prefs->integerValue(SwitchStore::flipCountKey), std::optional<qint64>(41 + flips));
        // An action that ends without an error clears the earlier pomodoro error; one that fails
        // replaces it.
        if (errorMessage.isEmpty()) {
            QVERIFY(!store->lastError());
            // The property is an invalid QVariant when there is no error.
            QVERIFY(!store->property("lastError").isValid());
            return;
        }
        QVERIFY(store->lastError());
        const SwitchError &error = *store->lastError();
        QCOMPARE(error.switchID(), SwitchID::darkMode);
        QCOMPARE(error.message(), errorMessage);
        if (outcome == Outcome::switchError) {
            QVERIFY(error == *darkMode.thrown); // the switch's own error, unchanged
            QCOMPARE(error.recovery(), darkMode.thrown->recovery());
        } else if (outcome == Outcome::platformError) {
            // Wrapped for this switch, with what the user can do kept.
            QCOMPARE(error.recovery(), std::optional<QString>(QStringLiteral("Allow it in the desktop's settings.")));
        } else {
            QCOMPARE(error.recovery(), std::optional<QString>());
        }
        // The views see the error as a map holding its message and the switch's stored value.
        const QVariantMap shown = store->property("lastError").toMap();
        QCOMPARE(shown.value("message").toString(), errorMessage);
        QCOMPARE(shown.value("switchID").toString(), QStringLiteral("darkMode"));
    }

    void theFlipCountStopsAtItsLargestValue()
    {
        // Seeded at the qint64 maximum: a success leaves the count there instead of wrapping
        // around, and the action still completes.
        m_prefs->setInteger(SwitchStore::flipCountKey, std::numeric_limits<qint64>::max());
        auto store = makeStore();

        QVERIFY(finished(store->set(SwitchID::darkMode, true)));

        QCOMPARE(m_prefs->integerValue(SwitchStore::flipCountKey),
                 std::optional<qint64>(std::numeric_limits<qint64>::max()));
        QCOMPARE(stateOf(*store, SwitchID::darkMode), QVariant(true));
    }

    void aTappedTileShowsOnAtOnceThenTheLiveStateAfterAFailure()
    {
        auto store = makeStore();
        Gate gate;
        FakeSwitch &screenSaver = fake(SwitchID::screenSaver);
        screenSaver.actionGate = &gate;
        screenSaver.outcome = Outcome::otherError;
        screenSaver.failureText = QStringLiteral("The screen saver couldn't start.");
        QSignalSpy states(store.get(), &SwitchStore::statesChanged);

        QCoro::Task<void> task = store->set(SwitchID::screenSaver, true);

        // Before the action finishes, the tile already shows the requested state and no error.
        QCOMPARE(stateOf(*store, SwitchID::screenSaver), QVariant(true));
        QCOMPARE(store->property("states").toMap().value("screenSaver"), QVariant(true));
        QVERIFY(!store->lastError());
        QVERIFY(!task.isReady());

        gate.open();
        QVERIFY(finished(task));
        QCOMPARE(stateOf(*store, SwitchID::screenSaver), QVariant(false));
        QCOMPARE(store->lastError()->message(), QStringLiteral("The screen saver couldn't start."));
        // Two state changes: the shown request, then the live state read after the failure.
        QCOMPARE(states.count(), 2);
    }

    void aSecondActionIsNotHeldBackByARunningOne()
    {
        auto store = makeStore();
        Gate gate;
        FakeSwitch &darkMode = fake(SwitchID::darkMode);
        darkMode.actionGate = &gate;

        QCoro::Task<void> first = store->set(SwitchID::darkMode, true);
        QCoro::Task<void> second = store->set(SwitchID::darkMode, false);
        // Both requests reach the fake at once, although the first is held at its gate; the shown
        // state is the later request.
        QCOMPARE(m_journal, (QStringList{"setOn darkMode on", "setOn darkMode off"}));
        QCOMPARE(stateOf(*store, SwitchID::darkMode), QVariant(false));

        gate.open();
        QVERIFY(finished(first));
        QVERIFY(finished(second));
        // Both actions succeed, and both count.
        QCOMPARE(m_prefs->integerValue(SwitchStore::flipCountKey), std::optional<qint64>(2));
    }

    void keepAwakeTakesADurationWhenItsSwitchCan()
    {
        auto store = makeStore({}, true);

        QVERIFY(finished(store->setDuration(SwitchID::keepAwake, KeepAwakeDuration::threeHours)));
        // The duration goes to the switch, the live state is read afterwards, and the action
        // counts as a flip.
        QCOMPARE(m_journal, (QStringList{"setDuration threeHours", "read keepAwake"}));
        QCOMPARE(stateOf(*store, SwitchID::keepAwake), QVariant(true));
        QCOMPARE(m_prefs->integerValue(SwitchStore::flipCountKey), std::optional<qint64>(1));

        fake(SwitchID::keepAwake).live = false;
        fake(SwitchID::keepAwake).outcome = Outcome::switchError;
        fake(SwitchID::keepAwake).failureText = QStringLiteral("Keep Awake couldn't start.");
        // A failed duration request shows the live state (off) and the switch's own error.
        QVERIFY(finished(store->setDuration(SwitchID::keepAwake, KeepAwakeDuration::indefinitely)));
        QCOMPARE(stateOf(*store, SwitchID::keepAwake), QVariant(false));
        QCOMPARE(store->lastError()->message(), QStringLiteral("Keep Awake couldn't start."));
    }

    void keepAwakeWithoutDurationsIgnoresADuration()
    {
        auto store = makeStore();
        // A plain fake cannot take durations: the call does nothing, not even a read.
        QVERIFY(finished(store->setDuration(SwitchID::keepAwake, KeepAwakeDuration::oneHour)));
        QVERIFY(m_journal.isEmpty());
        QVERIFY(store->states().empty());
    }

    void flipReadsTheLiveStateAndIgnoresTheShownOne()
    {
        auto store = makeStore();
        FakeSwitch &nightShift = fake(SwitchID::nightShift);
        QVERIFY(finished(store->refreshStates()));
        QCOMPARE(stateOf(*store, SwitchID::nightShift), QVariant(false));
        nightShift.live = true; // changed outside the app since the last read
        m_journal.clear();

        QVERIFY(finished(store->flip(SwitchID::nightShift)));

        // flip reads first, requests the opposite of the live value (on, so off) regardless of the
        // stored false, then reads again.
        QCOMPARE(m_journal, (QStringList{"read nightShift", "setOn nightShift off", "read nightShift"}));
        QCOMPARE(stateOf(*store, SwitchID::nightShift), QVariant(false));
    }

    void refreshStartsEveryReadAtOnceAndStoresThemInOrder()
    {
        auto store = makeStore();
        Gate darkModeGate;
        Gate pomodoroGate;
        fake(SwitchID::darkMode).readGate = &darkModeGate;
        fake(SwitchID::pomodoro).readGate = &pomodoroGate;
        // All switches are on except emptyTrash, so the stored values show which reads landed.
        for (SwitchID id : SwitchIDs::allCases)
            fake(id).live = id != SwitchID::emptyTrash;

        // Reads start together, but results are stored in canonical order, so one held read keeps
        // every later switch from being stored, even those already finished.
        QCoro::Task<void> task = store->refreshStates();

        QCOMPARE(m_journal.size(), 15);              // every read started, held ones included
        QCOMPARE(store->states().size(), size_t(1)); // only hideDesktopIcons came before the held one
        pomodoroGate.open();
        QCOMPARE(store->states().size(), size_t(1)); // still waiting for darkMode, in order
        darkModeGate.open();
        QVERIFY(finished(task));
        QCOMPARE(store->states().size(), size_t(15));
        QCOMPARE(stateOf(*store, SwitchID::emptyTrash), QVariant(false));
        QCOMPARE(stateOf(*store, SwitchID::pomodoro), QVariant(true));
    }

    // A switch whose system changed by itself (its desktop service restarted) says so: the
    // store reads that switch again, alone, and shows what it reads without a refresh. A
    // refresh whose read of it answered before and waits in line behind a slower switch
    // does not bring the old state back.
    void aSwitchThatSaysItsStateChangedIsShownAgain_data()
    {
        QTest::addColumn<bool>("duringARefresh");
        QTest::newRow("after a refresh") << false;
        QTest::newRow("while a refresh waits for an earlier switch") << true;
    }
    void aSwitchThatSaysItsStateChangedIsShownAgain()
    {
        QFETCH(bool, duringARefresh);
        auto store = makeStore();
        FakeSwitch &doNotDisturb = fake(SwitchID::doNotDisturb);
        doNotDisturb.live = true;
        Gate darkModeGate;
        fake(SwitchID::darkMode).readGate = &darkModeGate;
        if (!duringARefresh)
            darkModeGate.open();
        // With no read held, the refresh is ready at once; with darkMode held, it waits.
        QCoro::Task<void> refresh = store->refreshStates();
        QCOMPARE(refresh.isReady(), !duringARefresh);
        // In both cases the refresh has already read doNotDisturb as on.
        QCOMPARE(doNotDisturb.reads, 1);
        QSignalSpy changes(store.get(), &SwitchStore::stateChanged);

        // The system turns the switch off outside the app, and the fake reports it.
        doNotDisturb.changeOutside(false);

        // The store reads that switch again by itself; QTRY waits for that read.
        QTRY_COMPARE(stateOf(*store, SwitchID::doNotDisturb), QVariant(false));
        QCOMPARE(store->property("states").toMap().value(QStringLiteral("doNotDisturb")), QVariant(false));
        QCOMPARE(changes.count(), 1);
        // stateChanged fires once and carries the switch's identifier.
        QCOMPARE(changes.constFirst().constFirst().value<SwitchID>(), SwitchID::doNotDisturb);
        // Only doNotDisturb was read again; darkMode was not read a second time.
        QCOMPARE(doNotDisturb.reads, 2);
        QCOMPARE(fake(SwitchID::darkMode).reads, 1);
        darkModeGate.open();
        QVERIFY(finished(refresh));
        // When the held refresh finishes, its older on for doNotDisturb does not overwrite the
        // newer off.
        QCOMPARE(stateOf(*store, SwitchID::doNotDisturb), QVariant(false));
        QCOMPARE(stateOf(*store, SwitchID::darkMode), QVariant(false));
        QCOMPARE(store->states().size(), size_t(15));
    }

    void aStoreGoneDuringAnActionIsLeftAlone()
    {
        auto store = makeStore();
        Gate gate;
        fake(SwitchID::darkMode).actionGate = &gate;
        QCoro::Task<void> task = store->set(SwitchID::darkMode, true);

        // The store is destroyed while its action is held at the gate.
        store.reset();
        gate.open();

        QVERIFY(finished(task));
        // The task still ends, but nothing is counted and no read follows the request.
        QVERIFY(!m_prefs->contains(SwitchStore::flipCountKey));
        QCOMPARE(m_journal, QStringList{"setOn darkMode on"});
    }

    void aStoreGoneDuringARefreshIsLeftAlone()
    {
        auto store = makeStore();
        Gate gate;
        fake(SwitchID::hideDesktopIcons).readGate = &gate;
        QCoro::Task<void> task = store->refreshStates();

        store.reset();
        gate.open();

        // The refresh task finishes even though its store is gone.
        QVERIFY(finished(task));
    }

    void dismissingTheAlertClearsTheError()
    {
        auto store = makeStore();
        fake(SwitchID::darkMode).outcome = Outcome::switchError;
        QVERIFY(finished(store->set(SwitchID::darkMode, true)));
        QVERIFY(store->lastError());
        QSignalSpy errors(store.get(), &SwitchStore::lastErrorChanged);

        store->dismissError();
        // The second dismissal finds no error and emits nothing, hence one signal.
        store->dismissError();

        QVERIFY(!store->lastError());
        QCOMPARE(errors.count(), 1);
    }

    // --- What the views read and call ---

    void theViewEntryPointsStartTheActions_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("journal");

        // The views pass stored values as text, and the store parses them with the exact-match
        // rules, so the deploys case name is rejected while its stored value works.
        QTest::newRow("a switch") << "setSwitch"
                                  << "darkMode" << QStringList{"setOn darkMode on", "read darkMode"};
        QTest::newRow("by its stored value")
            << "setSwitch"
            << "coolifyDeploys" << QStringList{"setOn coolifyDeploys on", "read coolifyDeploys"};
        QTest::newRow("an unknown switch") << "setSwitch"
                                           << "deploys" << QStringList();
        QTest::newRow("a duration") << "setSwitchDuration"
                                    << "sixHours" << QStringList{"setDuration sixHours", "read keepAwake"};
        // Duration names are case-sensitive too.
        QTest::newRow("an unknown duration") << "setSwitchDuration"
                                             << "SixHours" << QStringList();
    }
    void theViewEntryPointsStartTheActions()
    {
        QFETCH(QString, method);
        QFETCH(QString, argument);
        QFETCH(QStringList, journal);
        auto store = makeStore({}, true);
        // Ignored calls log a warning that begins with Ignoring and mentions unknown; expecting it
        // makes a missing warning fail the test.
        if (journal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignoring .*unknown")));

        // Called the way the views call them, through the meta-object.
        const bool invoked =
            method == QLatin1String("setSwitch")
                ? QMetaObject::invokeMethod(store.get(), "setSwitch", Q_ARG(QString, argument), Q_ARG(bool, true))
                : QMetaObject::invokeMethod(store.get(), "setSwitchDuration",
                                            Q_ARG(QString, QStringLiteral("keepAwake")), Q_ARG(QString, argument));
        // invokeMethod reports only that the method was found and called, so it is true even for
        // an ignored argument.
        QVERIFY(invoked);

        // QTRY in case the action finishes on the event loop after the call returns.
        QTRY_COMPARE(m_journal, journal);
        // A started action stores one state; an ignored one stores none.
        QCOMPARE(store->states().size(), journal.isEmpty() ? size_t(0) : size_t(1));
    }
};

VARNELO_TEST_MAIN(TestSwitchStore)
#include "tst_switchstore.moc"
