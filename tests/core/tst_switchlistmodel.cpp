/*
 * Tests SwitchListModel, the list model that a SwitchStore hands out from switches(), over the
 * fake switches built in makeStore. Every model is watched by a QAbstractItemModelTester. Its row
 * insertions, removals, moves, resets and dataChanged signals go into a Journal, so each test can
 * check that a change was announced with the narrowest signal and role list. The tests cover which
 * rows exist and in what order, the values each role carries, which roles a state flip or a
 * subtitle tick reports, and a second model in the available scope that keeps hidden switches as
 * rows.
 */
#include "core/SwitchListModel.h"
#include "core/SwitchStore.h"
#include "platform/Preferences.h"
#include "support/FakeSwitch.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// How the model told its views about a change.
struct Journal {
    QStringList structure;
    // Per dataChanged: the row and the roles.
    QList<std::pair<int, QList<int>>> data;
    // Counts modelReset signals. The tests expect zero, because every change should arrive as a
    // finer signal.
    int resets = 0;
};

} // namespace

// Lets Role values travel in QVariant and in data-driven test columns.
Q_DECLARE_METATYPE(SwitchListModel::Role)

class TestSwitchListModel : public QObject
{
    Q_OBJECT

private:
    // Builds a fresh store and takes its model. The switches listed in unavailable report
    // themselves as not available. keepAwake gets its own fake subclass; every other switch gets a
    // plain FakeSwitch.
    void makeStore(const QList<SwitchID> &unavailable = {})
    {
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        for (SwitchID id : SwitchIDs::allCases) {
            std::unique_ptr<FakeSwitch> fake = id == SwitchID::keepAwake
                                                   ? std::make_unique<FakeKeepAwakeSwitch>(id, applicationKindOf(id))
                                                   : std::make_unique<FakeSwitch>(id, applicationKindOf(id));
            fake->available = !unavailable.contains(id);
            m_fakes[id] = fake.get();
            switches.push_back(std::move(fake));
        }
        m_store = std::make_unique<SwitchStore>(std::move(switches), *m_prefs);
        m_model = m_store->switches();
        m_tester =
            std::make_unique<QAbstractItemModelTester>(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        // A fresh Journal drops entries from any earlier store. The connections are made after the
        // store is filled, so building it is never recorded.
        m_journal = Journal();
        connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first) {
            m_journal.structure.append(QStringLiteral("insert %1").arg(first));
        });
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first) {
            m_journal.structure.append(QStringLiteral("remove %1").arg(first));
        });
        connect(m_model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int, const QModelIndex &, int to) {
                    m_journal.structure.append(QStringLiteral("move %1 %2").arg(first).arg(to));
                });
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] { ++m_journal.resets; });
        connect(m_model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    // Every dataChanged must cover a single index, which is logged as its row
                    // together with the role list.
                    QCOMPARE(from, to);
                    m_journal.data.append({from.row(), roles});
                });
    }

    void refresh()
    {
        // refreshStates returns a task. This waits until the task is ready and fails the test if
        // qWaitFor times out first.
        QVERIFY(QTest::qWaitFor([task = m_store->refreshStates()] { return task.isReady(); }));
    }

    [[nodiscard]] QStringList rowIds() const
    {
        QStringList ids;
        for (int row = 0; row < m_model->rowCount(); ++row)
            ids.append(value(row, SwitchListModel::IdRole).toString());
        return ids;
    }

    [[nodiscard]] QVariant value(int row, int role) const { return m_model->index(row).data(role); }

    // Gives -1 when the switch has no row.
    [[nodiscard]] int rowOf(SwitchID id) const { return int(rowIds().indexOf(SwitchIDs::rawValue(id))); }

    std::unique_ptr<Preferences> m_prefs;
    std::map<SwitchID, FakeSwitch *> m_fakes;
    std::unique_ptr<SwitchStore> m_store;
    SwitchListModel *m_model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    Journal m_journal;

private Q_SLOTS:
    void init()
    {
        m_prefs = std::make_unique<Preferences>();
        makeStore();
    }

    void cleanup()
    {
        // The tester goes first, before the store whose model it watches.
        m_tester.reset();
        m_store.reset();
        m_fakes.clear();
        m_prefs.reset();
    }

    // --- Rows ---

    void rowsAreTheShownSwitchesInLayoutOrder()
    {
        // Mirror is unavailable, so it drops out of the default rows and six remain, in layout
        // order.
        makeStore({SwitchID::mirror});
        QCOMPARE(rowIds(),
                 (QStringList{"darkMode", "cleanMac", "pomodoro", "localhostTracker", "keepAwake", "screenSaver"}));
        QCOMPARE(m_model->count(), 6);
        // Localhost Tracker is summed up on the status strip.
        QCOMPARE(m_model->tileCount(), 5);
        QVERIFY(m_model->hasLocalhost());
        QVERIFY(!m_model->hasMirror());
        QVERIFY(!m_model->hasDeploys());
    }

    void showingAndHidingInsertsAndRemovesRows_data()
    {
        QTest::addColumn<SwitchID>("id");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("structure");
        QTest::addColumn<int>("tileCount");

        // The default list has seven rows, darkMode, mirror, cleanMac, pomodoro, localhostTracker,
        // keepAwake and screenSaver, and six of them are tiles. So hiding mirror removes row 1,
        // and hiding localhostTracker removes row 4 while keeping six tiles. A newly shown switch
        // is inserted at row 7, and trueTone, already hidden, gives no signal.
        QTest::newRow("hiding a tile") << SwitchID::mirror << false << QStringList{"remove 1"} << 5;
        QTest::newRow("hiding a strip switch") << SwitchID::localhostTracker << false << QStringList{"remove 4"} << 6;
        QTest::newRow("showing a tile") << SwitchID::nightShift << true << QStringList{"insert 7"} << 7;
        QTest::newRow("showing a strip switch") << SwitchID::deploys << true << QStringList{"insert 7"} << 6;
        QTest::newRow("hiding a hidden one") << SwitchID::trueTone << false << QStringList() << 6;
    }
    void showingAndHidingInsertsAndRemovesRows()
    {
        QFETCH(SwitchID, id);
        QFETCH(bool, shown);
        QFETCH(QStringList, structure);
        QFETCH(int, tileCount);
        QSignalSpy tiles(m_model, &SwitchListModel::tileCountChanged);
        QSignalSpy members(m_model, &SwitchListModel::membersChanged);

        m_store->setEnabled(shown, id);

        QCOMPARE(m_journal.structure, structure);
        QCOMPARE(m_journal.resets, 0);
        QVERIFY(m_journal.data.isEmpty());
        QCOMPARE(rowOf(id) >= 0, shown);
        QCOMPARE(m_model->tileCount(), tileCount);
        // tileCountChanged is expected only when the count moves away from the default six.
        QCOMPARE(tiles.count(), tileCount == 6 ? 0 : 1);
        const bool stripOrMirror =
            id == SwitchID::mirror || id == SwitchID::localhostTracker || id == SwitchID::deploys;
        // membersChanged fires only for the switches behind the hasMirror, hasLocalhost and
        // hasDeploys flags.
        QCOMPARE(members.count(), stripOrMirror ? 1 : 0);
    }

    void aReorderMovesTheRowsItHas()
    {
        // Persistent indexes taken before the move can follow their rows only if the model moves
        // rows instead of resetting.
        const QPersistentModelIndex darkMode = m_model->index(rowOf(SwitchID::darkMode));
        const QPersistentModelIndex cleanMac = m_model->index(rowOf(SwitchID::cleanMac));

        m_store->moveAvailableConfigs({1}, 4); // Dark Mode after Clean Screen

        QCOMPARE(rowIds(), (QStringList{"mirror", "cleanMac", "darkMode", "pomodoro", "localhostTracker", "keepAwake",
                                        "screenSaver"}));
        // The model may send one or several move signals, but no other kind.
        QVERIFY(!m_journal.structure.isEmpty());
        for (const QString &event : std::as_const(m_journal.structure))
            QVERIFY2(event.startsWith(QLatin1String("move")), qPrintable(event));
        QCOMPARE(m_journal.resets, 0);
        QVERIFY(m_journal.data.isEmpty());
        // The rows travelled with their switches.
        QCOMPARE(darkMode.row(), 2);
        QCOMPARE(cleanMac.row(), 1);
    }

    // --- Values ---

    void eachRowCarriesWhatItsTileShows_data()
    {
        QTest::addColumn<SwitchID>("id");
        QTest::addColumn<QString>("rawValue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("durations");

        // An off toggle reads Off as its subtitle, and actions have an empty one. keepAwake reads
        // Indefinitely and offers six durations. The deploys row's id is its stored raw value,
        // which differs from its enum name.
        QTest::newRow("a toggle") << SwitchID::darkMode << "darkMode"
                                  << "Dark Mode"
                                  << "moon.stars.fill"
                                  << "toggle"
                                  << "tile"
                                  << "Off" << 0;
        QTest::newRow("an action") << SwitchID::cleanMac << "cleanMac" << SwitchIDs::title(SwitchID::cleanMac)
                                   << SwitchIDs::systemImage(SwitchID::cleanMac) << "action"
                                   << "tile"
                                   << "" << 0;
        QTest::newRow("on the strip") << SwitchID::localhostTracker << "localhostTracker"
                                      << SwitchIDs::title(SwitchID::localhostTracker)
                                      << SwitchIDs::systemImage(SwitchID::localhostTracker) << "action"
                                      << "strip"
                                      << "" << 0;
        QTest::newRow("by its stored value") << SwitchID::deploys << "coolifyDeploys"
                                             << "Deploys"
                                             << "shippingbox.fill"
                                             << "toggle"
                                             << "strip"
                                             << "Off" << 0;
        QTest::newRow("with durations") << SwitchID::keepAwake << "keepAwake" << SwitchIDs::title(SwitchID::keepAwake)
                                        << SwitchIDs::systemImage(SwitchID::keepAwake) << "toggle"
                                        << "tile"
                                        << "Indefinitely" << 6;
    }
    void eachRowCarriesWhatItsTileShows()
    {
        QFETCH(SwitchID, id);
        QFETCH(QString, rawValue);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QString, kind);
        QFETCH(QString, placement);
        QFETCH(QString, subtitle);
        QFETCH(int, durations);
        // The switch is shown first, because some switches, such as deploys, start hidden.
        m_store->setEnabled(true, id);
        const int row = rowOf(id);
        QVERIFY(row >= 0);

        QCOMPARE(value(row, SwitchListModel::IdRole).toString(), rawValue);
        QCOMPARE(value(row, SwitchListModel::TitleRole).toString(), title);
        QCOMPARE(value(row, SwitchListModel::SymbolRole).toString(), symbol);
        QCOMPARE(value(row, SwitchListModel::KindRole).toString(), kind);
        QCOMPARE(value(row, SwitchListModel::PlacementRole).toString(), placement);
        QCOMPARE(value(row, SwitchListModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(value(row, SwitchListModel::OnRole).toBool(), false);
        QCOMPARE(value(row, SwitchListModel::CountingDownRole).toBool(), false);
        QCOMPARE(value(row, SwitchListModel::EnabledRole).toBool(), true);
        const QVariantList offered = value(row, SwitchListModel::DurationsRole).toList();
        QCOMPARE(offered.size(), durations);
        // Each duration is a map with rawValue and title keys. The first offered is oneHour and
        // the last is Indefinitely.
        if (durations > 0) {
            QCOMPARE(offered.first().toMap().value("rawValue").toString(), QStringLiteral("oneHour"));
            QCOMPARE(offered.last().toMap().value("title").toString(), QStringLiteral("Indefinitely"));
        }
    }

    void aFlipChangesOnlyTheRolesThatReadDifferently_data()
    {
        QTest::addColumn<SwitchID>("id");
        QTest::addColumn<QVariant>("ownSubtitle");
        QTest::addColumn<bool>("countingDown");
        QTest::addColumn<QList<int>>("roles");

        const int on = SwitchListModel::OnRole;
        const int subtitle = SwitchListModel::SubtitleRole;
        const int countdown = SwitchListModel::CountingDownRole;
        // roles is the exact list that a flip from off to on must report. Every row here includes
        // OnRole. SubtitleRole is added only when the subtitle is the On/Off text, and
        // CountingDownRole only for a switch that counts down.
        QTest::newRow("toggle showing On or Off")
            << SwitchID::darkMode << QVariant() << false << QList<int>{on, subtitle};
        QTest::newRow("toggle with its own line") << SwitchID::pomodoro << QVariant("25:00") << false << QList<int>{on};
        QTest::newRow("action without a line") << SwitchID::cleanMac << QVariant() << false << QList<int>{on};
        QTest::newRow("counting down") << SwitchID::keepAwake << QVariant() << true << QList<int>{on, countdown};
    }
    void aFlipChangesOnlyTheRolesThatReadDifferently()
    {
        QFETCH(SwitchID, id);
        QFETCH(QVariant, ownSubtitle);
        QFETCH(bool, countingDown);
        QFETCH(QList<int>, roles);
        if (ownSubtitle.isValid())
            m_fakes.at(id)->setSubtitle(ownSubtitle.toString());
        m_fakes.at(id)->setCountingDown(countingDown);
        // Counting down shows only while on.
        QCOMPARE(value(rowOf(id), SwitchListModel::CountingDownRole).toBool(), false);
        // Setting the subtitle may already have emitted dataChanged; only the flip's signal is
        // wanted.
        m_journal.data.clear();

        m_fakes.at(id)->live = true;
        // Makes the fake live on, then lets refresh read it into the store. The model turns that
        // into a single dataChanged for the row.
        refresh();

        QCOMPARE(m_journal.data.size(), 1);
        QCOMPARE(m_journal.data.first().first, rowOf(id));
        QCOMPARE(m_journal.data.first().second, roles);
        QCOMPARE(value(rowOf(id), SwitchListModel::OnRole).toBool(), true);
        QCOMPARE(value(rowOf(id), SwitchListModel::CountingDownRole).toBool(), countingDown);
        QVERIFY(m_journal.structure.isEmpty());
        QCOMPARE(m_journal.resets, 0);
    }

    void aSubtitleTickChangesOnlyItsRowsSubtitle()
    {
        m_fakes.at(SwitchID::pomodoro)->setSubtitle(QStringLiteral("25:00"));
        m_journal.data.clear();

        m_fakes.at(SwitchID::pomodoro)->setSubtitle(QStringLiteral("24:59"));
        m_fakes.at(SwitchID::pomodoro)->setSubtitle(QStringLiteral("24:59")); // announced, not changed

        // The repeated identical subtitle must not produce a second dataChanged.
        QCOMPARE(m_journal.data.size(), 1);
        QCOMPARE(m_journal.data.first().first, rowOf(SwitchID::pomodoro));
        QCOMPARE(m_journal.data.first().second, QList<int>{SwitchListModel::SubtitleRole});
        QCOMPARE(value(rowOf(SwitchID::pomodoro), SwitchListModel::SubtitleRole).toString(), QStringLiteral("24:59"));

        // Losing its own line leaves On or Off.
        m_fakes.at(SwitchID::pomodoro)->setSubtitle(std::nullopt);
        // The fake is off, so without its own line the row reads Off.
        QCOMPARE(value(rowOf(SwitchID::pomodoro), SwitchListModel::SubtitleRole).toString(), QStringLiteral("Off"));
        QCOMPARE(m_journal.resets, 0);
    }

    void switchesOutsideTheListChangeNothing()
    {
        // trueTone is unavailable and so never registered; enabling it still gives no row.
        makeStore({SwitchID::trueTone});
        m_store->setEnabled(true, SwitchID::trueTone);
        // Cleared so that only signals from this point on count.
        m_journal = Journal();

        m_fakes.at(SwitchID::trueTone)->setSubtitle(QStringLiteral("Not here"));  // never registered
        m_fakes.at(SwitchID::emptyTrash)->setSubtitle(QStringLiteral("3 items")); // registered, hidden
        m_fakes.at(SwitchID::emptyTrash)->live = true;
        refresh();

        // Neither the unregistered trueTone nor the hidden emptyTrash has a row, so their updates
        // reach no view.
        QVERIFY(m_journal.data.isEmpty());
        QVERIFY(m_journal.structure.isEmpty());
        QCOMPARE(rowOf(SwitchID::trueTone), -1);
    }

    void theOnboardingHighlightsItsStarters()
    {
        const QStringList highlighted{"mirror", "pomodoro", "keepAwake"};
        for (int row = 0; row < m_model->rowCount(); ++row)
            QCOMPARE(value(row, SwitchListModel::HighlightedRole).toBool(), false);

        // Switching the preference on sends one dataChanged with only HighlightedRole for each
        // starter row, in row order.
        m_prefs->setBool(SwitchListModel::highlightKey, true);

        QStringList changed;
        for (const auto &[row, roles] : std::as_const(m_journal.data)) {
            QCOMPARE(roles, QList<int>{SwitchListModel::HighlightedRole});
            changed.append(value(row, SwitchListModel::IdRole).toString());
        }
        QCOMPARE(changed, (QStringList{"mirror", "pomodoro", "keepAwake"}));
        for (int row = 0; row < m_model->rowCount(); ++row) {
            QCOMPARE(value(row, SwitchListModel::HighlightedRole).toBool(),
                     highlighted.contains(value(row, SwitchListModel::IdRole).toString()));
        }

        m_journal.data.clear();
        m_prefs->setBool(SwitchListModel::highlightKey, false);
        // Switching it off again announces the same three rows.
        QCOMPARE(m_journal.data.size(), 3);
        QCOMPARE(value(rowOf(SwitchID::mirror), SwitchListModel::HighlightedRole).toBool(), false);
    }

    void theAvailableScopeKeepsHiddenSwitches()
    {
        makeStore({SwitchID::trueTone});
        // A second model over the same store lists every available switch, shown or hidden:
        // fourteen here, with trueTone unavailable.
        SwitchListModel available(*m_store, *m_prefs, SwitchListModel::Scope::available);
        QAbstractItemModelTester tester(&available, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy removed(&available, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&available, &QAbstractItemModel::dataChanged);
        QCOMPARE(available.rowCount(), 14);
        const int row = 2;
        // In this scope mirror sits at row 2, whereas it is row 1 in the shown list.
        QCOMPARE(available.index(row).data(SwitchListModel::IdRole).toString(), QStringLiteral("mirror"));

        m_store->setEnabled(false, SwitchID::mirror);

        QCOMPARE(removed.count(), 0);
        // Hiding a switch keeps its row in this scope and changes only EnabledRole.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{SwitchListModel::EnabledRole});
        QCOMPARE(available.index(row).data(SwitchListModel::EnabledRole).toBool(), false);
        // Five tiles: the default six less mirror.
        QCOMPARE(available.tileCount(), 5);
    }
};

VARNELO_TEST_MAIN(TestSwitchListModel)
#include "tst_switchlistmodel.moc"
