/*
 * Qt Test cases that drive the SwitchTileGrid QML view end to end against fake switches. Before
 * each test function or data row, init makes a fresh Preferences, and makePanel builds one fake
 * per SwitchID, hands them to a SwitchStore, and loads kHarness with that store as its required
 * property. Fakes receive a pointer to m_journal, and the tests compare it against request strings
 * such as "setOn darkMode on". Tiles and their parts are reached through the grid's tileFor
 * function and by objectName, and clicks and moves go through the window. cleanup puts the
 * application font back and tears down the window, engine, store and preferences in that order.
 */
#include "core/SwitchListModel.h"
#include "core/SwitchStore.h"
#include "panel/PopupMenu.h"
#include "panel/ViewSingletons.h"
#include "platform/Preferences.h"
#include "support/DesktopFonts.h"
#include "support/FakeSwitch.h"
#include "support/TestMain.h"

#include <QAction>
#include <QFont>
#include <QFontMetricsF>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

// The views' module is linked statically; this registers its C++ types with every engine.
Q_IMPORT_QML_PLUGIN(Varnelo_PanelPlugin)

namespace {

// The grid as the panel places it: 12 points in from the 360-point card.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Core
import Varnelo.Panel

Window {
    id: window

    required property SwitchStore store

    width: 360
    height: 480
    visible: true
    color: Theme.panelGround

    SwitchTileGrid {
        objectName: "grid"
        x: 12
        y: 12
        width: 336
        store: window.store
    }
}
)";

} // namespace

// Fixture state is rebuilt for every test function and data row; m_fakes and m_grid hold
// non-owning pointers into objects owned by m_store and m_window.
class TestSwitchTileGrid : public QObject
{
    Q_OBJECT

private:
    // A failed QVERIFY here returns from this helper only, not from the calling test.
    void makePanel()
    {
        // Owning pointers go to the store; m_fakes keeps raw pointers for the tests.
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        for (SwitchID id : SwitchIDs::allCases) {
            std::unique_ptr<FakeSwitch> fake;
            // Keep Awake alone gets FakeKeepAwakeSwitch; every other id gets a plain FakeSwitch.
            if (id == SwitchID::keepAwake)
                fake = std::make_unique<FakeKeepAwakeSwitch>(id, applicationKindOf(id), &m_journal);
            else
                fake = std::make_unique<FakeSwitch>(id, applicationKindOf(id), &m_journal);
            // The raw pointer is taken before the move, because fake is empty once moved into
            // switches.
            m_fakes[id] = fake.get();
            switches.push_back(std::move(fake));
        }
        // The store takes the switches and reads *m_prefs, so m_prefs must already exist; init
        // creates it, and remakePanel keeps the current one.
        m_store = std::make_unique<SwitchStore>(std::move(switches), *m_prefs);

        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        // kHarness is compiled from memory under this URL rather than loaded from a file.
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/tst_switchtilegrid/Harness.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The harness declares store as a required property, so it has to be supplied at creation;
        // a plain create() would fail to build the window.
        QObject *created = component.createWithInitialProperties(
            {{QStringLiteral("store"), QVariant::fromValue<QObject *>(m_store.get())}});
        QVERIFY2(created, qPrintable(component.errorString()));
        // m_window owns the root object; the qobject_cast yields null if the root is not a
        // QQuickWindow, which the next check catches.
        m_window.reset(qobject_cast<QQuickWindow *>(created));
        QVERIFY(m_window);
        // Waiting for exposure lets the window lay out before any mouse event or geometry check.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // "grid" is the objectName kHarness gives the SwitchTileGrid.
        m_grid = m_window->findChild<QQuickItem *>(QStringLiteral("grid"));
        QVERIFY(m_grid);
    }

    // The panel built anew, with the application's font as it is now.
    void remakePanel()
    {
        // Same teardown order as cleanup: the window made by the engine and bound to the store
        // goes first, then the engine, then the store.
        m_window.reset();
        m_engine.reset();
        m_store.reset();
        // The fake pointers died with the store, so the map is cleared before makePanel refills
        // it.
        m_fakes.clear();
        makePanel();
    }

    // Shows exactly these tiles, in this order.
    void showOnly(const QList<SwitchID> &shown)
    {
        // Every id is set explicitly, so ids left out of shown are switched off even if an earlier
        // call enabled them.
        for (SwitchID id : SwitchIDs::allCases)
            m_store->setEnabled(shown.contains(id), id);
    }

    // Refreshes the store so the tiles show each fake's live state.
    void showLiveStates()
    {
        // The init-capture keeps the refresh task alive inside the lambda while qWaitFor polls it
        // and processes events, up to its default five-second timeout.
        QVERIFY(QTest::qWaitFor([task = m_store->refreshStates()] { return task.isReady(); }));
    }

    QQuickItem *tile(SwitchID id)
    {
        // tileFor is a function on the grid called by name with the switch's raw string id, and it
        // returns a QVariant.
        QVariant item;
        QMetaObject::invokeMethod(m_grid, "tileFor", Q_RETURN_ARG(QVariant, item),
                                  Q_ARG(QString, SwitchIDs::rawValue(id)));
        // An empty or non-item result gives nullptr, which tests use to check that a switch has no
        // tile.
        return item.value<QQuickItem *>();
    }

    template <typename T = QQuickItem> T *part(SwitchID id, const QString &objectName)
    {
        // findChild searches all descendants, so parts nested deep in a tile are found; a missing
        // tile gives nullptr rather than a crash.
        QQuickItem *owner = tile(id);
        return owner ? owner->findChild<T *>(objectName) : nullptr;
    }

    // Without an explicit point the click lands at the item's centre.
    void click(QQuickItem *item, std::optional<QPointF> at = std::nullopt)
    {
        QVERIFY(item);
        // For example, a 164 x 54 tile is clicked at (82, 27) in its own coordinates.
        const QPointF local = at.value_or(QPointF(item->width() / 2, item->height() / 2));
        // The point is mapped to scene coordinates and sent to the window, so whichever item is
        // topmost there receives the click.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
    }

    // std::map::at throws for an id that has no fake, such as after cleanup.
    FakeSwitch &fake(SwitchID id) { return *m_fakes.at(id); }

    // The duration menu of the Keep Awake tile, and its window while it is up.
    PopupMenu *durationPopup() { return durationButton() ? durationButton()->findChild<PopupMenu *>() : nullptr; }
    // Non-null only while the popup reports open and its QMenu is visible; tests poll it both to
    // wait for the menu and to confirm it closed.
    QMenu *durationMenu()
    {
        PopupMenu *popup = durationPopup();
        return popup && popup->isOpen() && popup->menu() && popup->menu()->isVisible() ? popup->menu() : nullptr;
    }
    void pick(QMenu *menu, int index)
    {
        // actionGeometry is in the menu's own coordinates, so the click goes to the menu widget
        // itself, at the centre of the action's row.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(index)).center());
    }

    // The Keep Awake tile's text half.
    QQuickItem *durationButton() { return part(SwitchID::keepAwake, QStringLiteral("durationButton")); }

    // The card behind a tile's content.
    QQuickItem *chrome(SwitchID id) { return tile(id)->property("chrome").value<QQuickItem *>(); }

    // The font the application started with; a test that measures with another puts it back.
    const QFont m_defaultFont = QGuiApplication::font();
    // Before any engine: what the views' singletons hand out.
    ViewSingletons m_singletons;
    // Created in init and destroyed last in cleanup, since the store holds a reference to it.
    std::unique_ptr<Preferences> m_prefs;
    // Request log shared by every fake; it survives remakePanel and is cleared only in init.
    QStringList m_journal;
    // Non-owning; the fakes belong to m_store.
    std::map<SwitchID, FakeSwitch *> m_fakes;
    std::unique_ptr<SwitchStore> m_store;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Non-owning; the grid item lives inside m_window.
    QQuickItem *m_grid = nullptr;

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row.
    void init()
    {
        m_prefs = std::make_unique<Preferences>();
        m_journal.clear();
        makePanel();
    }

    void cleanup()
    {
        // Font tests switch the application font, so it is restored first and the next test starts
        // from the original.
        QGuiApplication::setFont(m_defaultFont);
        m_window.reset();
        m_engine.reset();
        m_store.reset();
        m_fakes.clear();
        // Preferences go last, after the store that reads them is gone.
        m_prefs.reset();
    }

    // --- What a tap asks for ---

    void aTapAsksForOnOrTheOppositeOfTheShownState_data()
    {
        // live is a null QVariant when the tile should keep a state never read from the fake.
        QTest::addColumn<SwitchID>("id");
        QTest::addColumn<QVariant>("live");
        QTest::addColumn<QString>("asked");

        // With no known state, a toggle asks for on.
        QTest::newRow("toggle with no known state") << SwitchID::darkMode << QVariant() << "setOn darkMode on";
        QTest::newRow("toggle shown off") << SwitchID::darkMode << QVariant(false) << "setOn darkMode on";
        // A toggle shown on asks for off.
        QTest::newRow("toggle shown on") << SwitchID::darkMode << QVariant(true) << "setOn darkMode off";
        QTest::newRow("action shown off") << SwitchID::screenSaver << QVariant(false) << "setOn screenSaver on";
        // An action switch such as screenSaver asks for on whatever state is shown.
        QTest::newRow("action shown on") << SwitchID::screenSaver << QVariant(true) << "setOn screenSaver on";
    }
    void aTapAsksForOnOrTheOppositeOfTheShownState()
    {
        QFETCH(SwitchID, id);
        QFETCH(QVariant, live);
        QFETCH(QString, asked);
        // Only rows with a state refresh the store; in the first row the tile's isOn was never set
        // from the fake.
        if (live.isValid()) {
            fake(id).live = live.toBool();
            showLiveStates();
            // Comparing QVariant with QVariant checks that isOn holds the same bool the fake
            // reports.
            QCOMPARE(tile(id)->property("isOn"), live);
        }

        // Anywhere on the card counts, the gap right of the text included.
        QQuickItem *button = part(id, QStringLiteral("tileButton"));
        QVERIFY(button);
        // The click lands 4 points in from the bottom-right corner, away from the title and
        // subtitle.
        click(button, QPointF(button->width() - 4, button->height() - 4));

        // Exactly one request per tap: a second journal entry would fail the comparison.
        QCOMPARE(m_journal, QStringList{asked});
        QCOMPARE(tile(id)->property("tapCount").toInt(), 1);
    }

    // The gate is opened only after both taps, so the second request is made while the first is
    // still held.
    void aSecondTapRightAfterTheFirstAsksForTheOppositeOfTheFirst()
    {
        Gate gate;
        fake(SwitchID::darkMode).actionGate = &gate;

        // From an unknown state the first tap asks for on, as in the first row above.
        click(part(SwitchID::darkMode, QStringLiteral("tileButton")));
        // isOn already reads true here, before the gate is opened, so the tile shows the requested
        // state ahead of the action finishing.
        QCOMPARE(tile(SwitchID::darkMode)->property("isOn"), QVariant(true));
        click(part(SwitchID::darkMode, QStringLiteral("tileButton")));

        QCOMPARE(m_journal, (QStringList{"setOn darkMode on", "setOn darkMode off"}));
        gate.open();
        // Once the gate is open the tile settles on the second request's state, false.
        QTRY_COMPARE(tile(SwitchID::darkMode)->property("isOn"), QVariant(false));
    }

    // A switch whose system changed by itself while the panel shows it (Do Not Disturb ended
    // by a restarted notification server): the same tile turns off, and says so, without the
    // panel opening again.
    void aTileFollowsASwitchThatChangedByItself()
    {
        // Two tiles only, so a refresh of the other tile would show as extra reads on the dark
        // mode fake.
        showOnly({SwitchID::darkMode, SwitchID::doNotDisturb});
        fake(SwitchID::doNotDisturb).live = true;
        showLiveStates();
        QQuickItem *before = tile(SwitchID::doNotDisturb);
        QVERIFY(before);
        QCOMPARE(before->property("isOn"), QVariant(true));
        QCOMPARE(part(SwitchID::doNotDisturb, QStringLiteral("subtitle"))->property("text").toString(),
                 QStringLiteral("On"));
        // Baseline read count for the other switch, compared at the end.
        const int darkModeReads = fake(SwitchID::darkMode).reads;

        // The fake changes its own state; the test makes no refresh call after this.
        fake(SwitchID::doNotDisturb).changeOutside(false);

        QTRY_COMPARE(tile(SwitchID::doNotDisturb)->property("isOn"), QVariant(false));
        QCOMPARE(part(SwitchID::doNotDisturb, QStringLiteral("subtitle"))->property("text").toString(),
                 QStringLiteral("Off"));
        // Pointer equality shows the same tile item was updated in place rather than rebuilt.
        QCOMPARE(tile(SwitchID::doNotDisturb), before);
        // Unchanged reads on dark mode show the change reached only its own tile, without a
        // refresh of every switch.
        QCOMPARE(fake(SwitchID::darkMode).reads, darkModeReads);
    }

    // --- Subtitles ---

    void theSubtitleLineFollowsTheSwitch_data()
    {
        QTest::addColumn<SwitchID>("id");
        QTest::addColumn<bool>("isOn");
        QTest::addColumn<QVariant>("ownSubtitle");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");

        // A toggle with no subtitle of its own shows "On" or "Off" from its state.
        QTest::newRow("toggle off, none of its own") << SwitchID::darkMode << false << QVariant() << true << "Off";
        QTest::newRow("toggle on, none of its own") << SwitchID::darkMode << true << QVariant() << true << "On";
        QTest::newRow("toggle with its own")
            << SwitchID::darkMode << true << QVariant("Until sunrise") << true << "Until sunrise";
        // An action with none of its own hides the line; text is not checked when shown is false.
        QTest::newRow("action, none of its own") << SwitchID::screenSaver << false << QVariant() << false << "";
        QTest::newRow("action with its own")
            << SwitchID::cleanMac << false << QVariant("Locks the keyboard") << true << "Locks the keyboard";
    }
    void theSubtitleLineFollowsTheSwitch()
    {
        QFETCH(SwitchID, id);
        QFETCH(bool, isOn);
        QFETCH(QVariant, ownSubtitle);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        // Only rows with their own subtitle set one; the others leave the fake without any.
        if (ownSubtitle.isValid())
            fake(id).setSubtitle(ownSubtitle.toString());
        fake(id).live = isOn;
        showLiveStates();

        auto *line = part(id, QStringLiteral("subtitle"));
        QVERIFY(line);
        // isVisible, not text emptiness, decides whether the line counts as shown.
        QCOMPARE(line->isVisible(), shown);
        if (shown)
            QCOMPARE(line->property("text").toString(), text);
    }

    void aChangedSubtitleIsShownAndKeepsTheTile()
    {
        QQuickItem *before = tile(SwitchID::cleanMac);
        // Checked without waiting, so a subtitle change must reach the line at once.
        fake(SwitchID::cleanMac).setSubtitle(QStringLiteral("25:00 remaining"));
        QCOMPARE(part(SwitchID::cleanMac, QStringLiteral("subtitle"))->property("text").toString(),
                 QStringLiteral("25:00 remaining"));

        fake(SwitchID::cleanMac).setSubtitle(QStringLiteral("24:59 remaining"));
        QCOMPARE(part(SwitchID::cleanMac, QStringLiteral("subtitle"))->property("text").toString(),
                 QStringLiteral("24:59 remaining"));

        // Losing its own subtitle leaves an action switch without a subtitle line.
        fake(SwitchID::cleanMac).setSubtitle(std::nullopt);
        // cleanMac is an action switch, so with no subtitle of its own the line hides instead of
        // falling back to "On" or "Off".
        QVERIFY(!part(SwitchID::cleanMac, QStringLiteral("subtitle"))->isVisible());
        // The tile item stays the same through all three subtitle changes.
        QCOMPARE(tile(SwitchID::cleanMac), before);
    }

    // --- Highlight ---

    void highlightedTilesCarryTheBorder()
    {
        // Setting the highlight preference makes Keep Awake, Mirror and Pomodoro highlighted; Dark
        // Mode stays plain.
        m_prefs->setBool(SwitchListModel::highlightKey, true);

        for (SwitchID id : {SwitchID::keepAwake, SwitchID::mirror, SwitchID::pomodoro, SwitchID::darkMode}) {
            const bool expected = id != SwitchID::darkMode;
            QCOMPARE(tile(id)->property("isHighlighted").toBool(), expected);
            QVERIFY(chrome(id));
            // The border's alpha is retried until it is within 0.01 of 0.6 for a highlighted tile
            // or of 0 otherwise.
            QTRY_VERIFY(
                qAbs(chrome(id)->property("border").value<QObject *>()->property("color").value<QColor>().alphaF() -
                     (expected ? 0.6 : 0)) < 0.01);
        }

        m_prefs->setBool(SwitchListModel::highlightKey, false);
        auto *border = chrome(SwitchID::mirror)->property("border").value<QObject *>();
        // Turning the preference off clears Mirror's border to near-zero alpha.
        QTRY_VERIFY(border->property("color").value<QColor>().alphaF() < 0.01);
    }

    void theCardLightensUnderThePointer_data()
    {
        QTest::addColumn<SwitchID>("id");
        QTest::addColumn<bool>("isOn");
        QTest::addColumn<double>("resting");
        QTest::addColumn<double>("hovered");

        // Hover raises the fill alpha by 0.03 in both states: 0.055 to 0.085 off, 0.1 to 0.13 on.
        QTest::newRow("off") << SwitchID::darkMode << false << 0.055 << 0.085;
        QTest::newRow("on") << SwitchID::darkMode << true << 0.1 << 0.13;
        // Keep Awake is hovered over its text half, the duration button, rather than at the tile's
        // centre.
        QTest::newRow("Keep Awake, over its text") << SwitchID::keepAwake << false << 0.055 << 0.085;
    }
    void theCardLightensUnderThePointer()
    {
        QFETCH(SwitchID, id);
        QFETCH(bool, isOn);
        QFETCH(double, resting);
        QFETCH(double, hovered);
        fake(id).live = isOn;
        showLiveStates();
        auto fill = [this, id] { return chrome(id)->property("color").value<QColor>().alphaF(); };
        // Fill alphas are matched within 0.005.
        QTRY_VERIFY(qAbs(fill() - resting) < 0.005);

        // From a point outside every tile: a move to where an earlier test left the
        // pointer would be no move at all.
        QTest::mouseMove(m_window.get(), QPoint(350, 470));
        // Keep Awake is hovered through durationButton, matching its data row.
        QQuickItem *over = id == SwitchID::keepAwake ? durationButton() : tile(id);
        QTest::mouseMove(m_window.get(), over->mapToScene(QPointF(over->width() / 2, over->height() / 2)).toPoint());
        QTRY_VERIFY(tile(id)->property("isHovered").toBool());
        QTRY_VERIFY(qAbs(fill() - hovered) < 0.005);

        // One pixel away from the earlier outside point so it counts as a real move; x 350 lies
        // past the grid's right edge at 12 + 336 = 348.
        QTest::mouseMove(m_window.get(), QPoint(350, 471));
        QTRY_VERIFY(!tile(id)->property("isHovered").toBool());
        QTRY_VERIFY(qAbs(fill() - resting) < 0.005);
    }

    // --- Layout ---

    void twoTilesToARow_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("rows");

        // Rows are tiles divided by two, rounded up: 3 tiles give 2 rows.
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("one") << 1 << 1 << 1;
        QTest::newRow("two") << 2 << 2 << 1;
        QTest::newRow("three") << 3 << 3 << 2;
        // Localhost Tracker and Deploys are shown on the status strip, not as tiles.
        QTest::newRow("fifteen, two of them on the strip") << 15 << 13 << 7;
    }
    void twoTilesToARow()
    {
        QFETCH(int, shown);
        QFETCH(int, tiles);
        QFETCH(int, rows);
        // Enables the first shown ids of SwitchIDs::allCases, in that order.
        showOnly(QList<SwitchID>(SwitchIDs::allCases.cbegin(), SwitchIDs::allCases.cbegin() + shown));

        QCOMPARE(m_grid->property("tileCount").toInt(), tiles);
        QCOMPARE(m_grid->property("rowCount").toInt(), rows);
        // 54-point tiles, 8 points between rows.
        QTRY_COMPARE(m_grid->implicitHeight(), rows == 0 ? 0.0 : rows * 54.0 + (rows - 1) * 8.0);
        if (tiles >= 2) {
            QQuickItem *first = tile(SwitchIDs::allCases[0]);
            QQuickItem *second = tile(SwitchIDs::allCases[1]);
            // Two columns share the grid's 336 points with an 8-point gap: (336 - 8) / 2 = 164.
            QCOMPARE(first->width(), (336.0 - 8) / 2);
            QCOMPARE(second->width(), first->width());
            // Tiles that moved slide into place first.
            QTRY_COMPARE(second->x() - first->x(), first->width() + 8);
            QTRY_COMPARE(second->y(), first->y());
        }
    }

    void reorderingMovesTheTilesItHas()
    {
        // Tile pointers taken before the reorder, to prove the same items remain afterwards.
        QQuickItem *darkMode = tile(SwitchID::darkMode);
        QQuickItem *mirror = tile(SwitchID::mirror);
        // A tap gives Mirror's tile a tapCount of 1, which must survive the reorder.
        click(part(SwitchID::mirror, QStringLiteral("tileButton")));

        // Darkmode is the first available configuration after hideDesktopIcons.
        m_store->moveAvailableConfigs({1}, 3);
        m_store->setEnabled(false, SwitchID::cleanMac);

        // Reordering and hiding another switch keep both existing tile items.
        QCOMPARE(tile(SwitchID::darkMode), darkMode);
        QCOMPARE(tile(SwitchID::mirror), mirror);
        QCOMPARE(mirror->property("tapCount").toInt(), 1);
        // A disabled switch has no tile.
        QVERIFY(!tile(SwitchID::cleanMac));
        // The six starters still shown, but the Localhost Tracker, which the status strip shows.
        QCOMPARE(m_store->visibleRows().size(), 6);
        // Six visible rows minus the Localhost Tracker leaves five tiles.
        QCOMPARE(m_grid->property("tileCount").toInt(), 5);
        QVERIFY(!tile(SwitchID::localhostTracker));
    }

    // --- Keep Awake ---

    void theKeepAwakeIconTogglesWithoutADuration()
    {
        // The icon half sends setOn directly and never opens the duration menu.
        click(part(SwitchID::keepAwake, QStringLiteral("iconButton")));
        QCOMPARE(m_journal, QStringList{"setOn keepAwake on"});
        QTRY_COMPARE(tile(SwitchID::keepAwake)->property("isOn"), QVariant(true));

        click(part(SwitchID::keepAwake, QStringLiteral("iconButton")));
        QCOMPARE(m_journal, (QStringList{"setOn keepAwake on", "setOn keepAwake off"}));
        // After two icon taps no menu is up.
        QVERIFY(!durationMenu());
    }

    void theKeepAwakeLineShowsTheStateAndCountdown()
    {
        QQuickItem *button = durationButton();
        QVERIFY(button);
        // The colour of the line before any countdown, compared against later.
        const QColor secondary = button->property("subtitleColor").value<QColor>();
        QCOMPARE(button->property("subtitle").toString(), QStringLiteral("Indefinitely"));

        // On with an end time: the switch's own line, in amber.
        fake(SwitchID::keepAwake).setCountingDown(true);
        fake(SwitchID::keepAwake).setSubtitle(QStringLiteral("3 hours · until 17:30"));
        fake(SwitchID::keepAwake).live = true;
        showLiveStates();
        QCOMPARE(button->property("subtitle").toString(), QStringLiteral("3 hours · until 17:30"));
        // Counting down turns the line amber, 245/177/61.
        QCOMPARE(button->property("subtitleColor").value<QColor>(), QColor(245, 177, 61));

        // On without one: secondary again.
        fake(SwitchID::keepAwake).setCountingDown(false);
        fake(SwitchID::keepAwake).setSubtitle(QStringLiteral("Indefinitely"));
        // Checked without a refresh, so ending the countdown must bring the colour back at once.
        QCOMPARE(button->property("subtitleColor").value<QColor>(), secondary);
        QVERIFY(secondary != QColor(245, 177, 61));
    }

    // The Keep Awake line, with each of the desktops' usual fonts: where the font makes it
    // wider than the tile, it shrinks to no less than 80 %; where even that is too wide,
    // its duration goes, never the middle of a word, so "until" and the end time stay
    // whole; neither it nor its chevron runs past the tile's content edge.
    void theKeepAwakeLineShrinksBeforeItIsCut_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("countingDown");
        QTest::addColumn<QString>("endTime");
        // One set of six rows per desktop font family.
        for (const QString &family : DesktopFonts::families()) {
            const QByteArray font = family.toUtf8();
            QTest::addRow("%s: indefinitely", font.constData())
                << family << QStringLiteral("Indefinitely") << false << QStringLiteral("Indefinitely");
            QTest::addRow("%s: one hour", font.constData())
                << family << QStringLiteral("1 hour · until 22:44") << true << QStringLiteral("until 22:44");
            QTest::addRow("%s: three hours", font.constData())
                << family << QStringLiteral("3 hours · until 17:30") << true << QStringLiteral("until 17:30");
            QTest::addRow("%s: three hours, in the morning", font.constData())
                << family << QStringLiteral("3 hours · until 09:25") << true << QStringLiteral("until 09:25");
            QTest::addRow("%s: twelve hours, a twelve-hour clock", font.constData())
                << family << QStringLiteral("12 hours · until 10:44 PM") << true << QStringLiteral("until 10:44 PM");
            QTest::addRow("%s: no known duration", font.constData())
                << family << QStringLiteral("Active · until 08:05") << true << QStringLiteral("until 08:05");
        }
    }
    void theKeepAwakeLineShrinksBeforeItIsCut()
    {
        QFETCH(QString, family);
        QFETCH(QString, subtitle);
        QFETCH(bool, countingDown);
        QFETCH(QString, endTime);
        USE_DESKTOP_FONT(family);
        // The panel from init used the old font; it is rebuilt, and because that replaces the
        // fakes, their state is set only afterwards.
        remakePanel();
        fake(SwitchID::keepAwake).setCountingDown(countingDown);
        fake(SwitchID::keepAwake).setSubtitle(subtitle);
        fake(SwitchID::keepAwake).live = true;
        showLiveStates();

        auto *line = part(SwitchID::keepAwake, QStringLiteral("durationSubtitle"));
        auto *chevron = part(SwitchID::keepAwake, QStringLiteral("durationChevron"));
        QQuickItem *card = chrome(SwitchID::keepAwake);
        QVERIFY(line && chevron && card);
        // Confirms the rebuilt line really uses the family under test.
        QCOMPARE(line->property("font").value<QFont>().family(), family);
        // Retried, since the line may change from the whole text to the end time after layout.
        QTRY_VERIFY(line->property("text").toString().endsWith(endTime));
        // Waiting for polish lets width and scale settle before any geometry is read.
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));

        // Drawn at 100 % down to 80 % of its 11.5-point size (from 12 whole pixels), and no
        // smaller than it needs.
        const qreal scale = line->scale();
        const qreal smallest = line->property("minimumScale").toReal();
        // 0.8 x 11.5 = 9.2 pixels, so minimumScale is 9.2 / 12, about 0.767, of the 12-pixel font.
        QCOMPARE(smallest * 12, 0.8 * 11.5);
        QVERIFY2(scale >= smallest && scale <= 1, qPrintable(QString::number(scale)));
        const QRectF drawn = line->mapRectToItem(card, QRectF(0, 0, line->width(), line->height()));
        const QRectF chevronDrawn = chevron->mapRectToItem(card, QRectF(0, 0, chevron->width(), chevron->height()));
        // The tile's content ends 11 points in from the card's right edge.
        const qreal contentEdge = card->width() - 11;
        QVERIFY2(chevronDrawn.left() >= drawn.right(), "the chevron covers the line");
        QVERIFY2(chevronDrawn.right() <= contentEdge + 0.5,
                 qPrintable(QStringLiteral("%1 past %2").arg(chevronDrawn.right()).arg(contentEdge)));
        // Room for the line: from its left edge to the content edge, less the chevron and a
        // 3-point gap.
        const qreal room = contentEdge - drawn.left() - chevron->width() - 3;

        // Never cut: the whole line, or, where the whole would not fit even at 80 %, the
        // end time with its "until" alone.
        const QString shown = line->property("text").toString();
        QVERIFY2(!line->property("truncated").toBool(), qPrintable(shown + QStringLiteral(" is cut")));
        // The line's drawn width is its natural width times its scale, so its width equals its
        // implicit width.
        QCOMPARE(drawn.width(), line->implicitWidth() * scale);
        // Compares two bools: the line is scaled below 1 exactly when its natural width exceeds
        // the room.
        QCOMPARE(scale<1, line->implicitWidth()> room);
        // Width of the full subtitle in the line's own font, whichever text is actually shown.
        const qreal whole = QFontMetricsF(line->property("font").value<QFont>()).horizontalAdvance(subtitle);
        if (shown == subtitle) {
            // Whole text kept: at the smallest scale it fits within one point of the room.
            QVERIFY2(whole * smallest <= room + 1, qPrintable(QStringLiteral("%1 wide in %2").arg(whole).arg(room)));
        } else {
            QCOMPARE(shown, endTime);
            // Text reduced to the end time: the whole would not have fit even at the smallest
            // scale. For example, 150 wide x 0.767 is about 115, more than room of 110.
            QVERIFY2(whole * smallest > room - 1, qPrintable(QStringLiteral("%1 wide in %2").arg(whole).arg(room)));
        }
    }

    // Every tile's title, with each of the desktops' usual fonts: one too long for its
    // column shrinks, to no less than 80 %, and one still too wide breaks between its
    // words onto a second line; none loses the middle of a word, and the subtitle follows
    // the title as it is drawn, inside the tile.
    void everyTitleFitsItsTile_data()
    {
        QTest::addColumn<QString>("family");
        // One row per desktop font family.
        for (const QString &family : DesktopFonts::families())
            QTest::newRow(qPrintable(family)) << family;
    }
    void everyTitleFitsItsTile()
    {
        QFETCH(QString, family);
        USE_DESKTOP_FONT(family);
        remakePanel();
        QList<SwitchID> shown;
        for (SwitchID id : SwitchIDs::allCases) {
            // Keep Awake has its own text line, and the two strip switches have no tile.
            if (id != SwitchID::keepAwake && id != SwitchID::localhostTracker && id != SwitchID::deploys)
                shown.append(id);
        }
        showOnly(shown);
        // Every tile gets the subtitle "Off", so even action switches show a subtitle line to
        // check against the title.
        for (SwitchID id : std::as_const(shown))
            fake(id).setSubtitle(QStringLiteral("Off"));
        showLiveStates();
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));

        bool someShrink = false;
        for (SwitchID id : std::as_const(shown)) {
            const QString name = SwitchIDs::title(id);
            auto *title = part(id, QStringLiteral("tileTitle"));
            auto *subtitle = part(id, QStringLiteral("subtitle"));
            QVERIFY2(title && subtitle, qPrintable(name));
            QCOMPARE(title->property("font").value<QFont>().family(), family);
            QVERIFY2(!title->property("truncated").toBool(), qPrintable(name + QStringLiteral(" is cut")));
            // column is the drawn width of the title, its width times its scale.
            const qreal column = title->width() * title->scale();
            const qreal natural = title->implicitWidth();
            someShrink = someShrink || natural > column;
            // For example, natural 180 in a 150 column gives scale 0.833; natural 200 gives 0.75,
            // clamped to 0.8.
            QCOMPARE(title->scale(), std::clamp(column / natural, 0.8, 1.0));
            // Two lines only when even 80 % is too wide: 200 x 0.8 = 160 > 150 wraps; 180 x 0.8 =
            // 144 does not.
            QCOMPARE(title->property("lineCount").toInt(), natural * 0.8 > column ? 2 : 1);
            QQuickItem *card = chrome(id);
            const QRectF titleDrawn =
                title->mapRectToItem(card, QRectF(0, 0, title->width(), title->property("contentHeight").toReal()));
            const QRectF subtitleDrawn =
                subtitle->mapRectToItem(card, QRectF(0, 0, subtitle->width(), subtitle->height()));
            // The subtitle starts at the title's drawn bottom, at most 2 points below it.
            QVERIFY2(subtitleDrawn.top() >= titleDrawn.bottom() && subtitleDrawn.top() <= titleDrawn.bottom() + 2,
                     qPrintable(name));
            // Title and subtitle together stay inside the card vertically.
            QVERIFY2(titleDrawn.top() >= 0 && subtitleDrawn.bottom() <= card->height(), qPrintable(name));
        }
        // Mute Microphone, at least, is wider than its column in every one of them.
        QVERIFY(someShrink);
    }

    void theDurationMenuListsTheSixDurations()
    {
        // It opens at the pointer, in a window of its own.
        const QPointF at(12, 9);
        // The button is clicked 12 points across and 9 down.
        click(durationButton(), at);
        QTRY_VERIFY(durationMenu());
        QMenu *menu = durationMenu();
        QVERIFY(menu->isWindow());
        // The menu's top-left corner is the click point in global coordinates.
        QCOMPARE(menu->pos(), durationButton()->mapToGlobal(at).toPoint());

        QStringList titles;
        for (const QAction *action : menu->actions()) {
            titles.append(action->text());
            // No duration starts out checked.
            QVERIFY(!action->isChecked());
        }
        QCOMPARE(titles, (QStringList{"1 hour", "3 hours", "6 hours", "12 hours", "24 hours", "Indefinitely"}));
        // Dark like the panel, its items' text light.
        QVERIFY(menu->palette().color(QPalette::Window).lightness() < 64);
        QVERIFY(menu->palette().color(QPalette::WindowText).lightness() > 192);
        QVERIFY(durationButton()->property("menuOpen").toBool());

        // Closing without a pick changes nothing.
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!durationMenu());
        QVERIFY(!durationButton()->property("menuOpen").toBool());
        QVERIFY(m_journal.isEmpty());
        // Opening and dismissing the menu is not counted as a tap.
        QCOMPARE(tile(SwitchID::keepAwake)->property("tapCount").toInt(), 0);
    }

    // A short panel near the foot of the screen neither clips the menu nor lets it run
    // off the screen: it is whole, and moved up only as far as the screen needs.
    void theDurationMenuStaysWholeOnTheScreen()
    {
        QScreen *screen = m_window->screen();
        const QRect room = screen->availableGeometry();
        showOnly({SwitchID::keepAwake});
        m_window->resize(360, 70);
        // room.bottom() is inclusive, so a top of room.bottom() + 1 - 70 puts the 70-pixel
        // window's last row on the screen's last usable row.
        m_window->setPosition(room.left() + 40, room.bottom() + 1 - 70);
        // Retried because the platform may apply the resize and move later.
        QTRY_COMPARE(m_window->height(), 70);
        QTRY_COMPARE(m_window->position(), QPoint(room.left() + 40, room.bottom() + 1 - 70));

        QQuickItem *button = durationButton();
        click(button, QPointF(6, button->height() / 2));
        QTRY_VERIFY(durationMenu());
        QMenu *menu = durationMenu();
        QCOMPARE(menu->actions().size(), 6);
        // The menu is taller than the window, so it could only be whole outside it.
        QVERIFY(menu->height() > m_window->height());
        QVERIFY2(
            room.contains(menu->geometry()),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(menu->x()).arg(menu->y()).arg(menu->width()).arg(menu->height())));
        // The menu is moved up just far enough that its bottom row is the screen's last usable
        // row.
        QCOMPARE(menu->geometry().bottom(), room.bottom());
        // Horizontally it still opens at the click point, 6 points into the button.
        QCOMPARE(menu->x(), int(button->mapToGlobal(QPointF(6, 0)).x()));
        // Index 5 is Indefinitely, the last of the six durations.
        pick(menu, 5);
        QTRY_VERIFY(!durationMenu());
        QCOMPARE(m_journal, QStringList{QStringLiteral("setDuration indefinitely")});
    }

    void pickingADurationKeepsAwakeForIt_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("duration");

        // Indexes follow the menu's order of titles; each duration is the string the fake journals
        // after "setDuration".
        QTest::newRow("1 hour") << 0 << "oneHour";
        QTest::newRow("3 hours") << 1 << "threeHours";
        QTest::newRow("6 hours") << 2 << "sixHours";
        QTest::newRow("12 hours") << 3 << "twelveHours";
        QTest::newRow("24 hours") << 4 << "twentyFourHours";
        QTest::newRow("Indefinitely") << 5 << "indefinitely";
    }
    void pickingADurationKeepsAwakeForIt()
    {
        QFETCH(int, index);
        QFETCH(QString, duration);

        // The label's empty space right of the words opens the menu too.
        QQuickItem *button = durationButton();
        // The click is 3 points from the button's right edge, past the words.
        click(button, QPointF(button->width() - 3, button->height() / 2));
        QTRY_VERIFY(durationMenu());
        pick(durationMenu(), index);
        QTRY_VERIFY(!durationMenu());

        // A pick sends only setDuration, with no separate setOn.
        QCOMPARE(m_journal, QStringList{QStringLiteral("setDuration ") + duration});
        QTRY_COMPARE(tile(SwitchID::keepAwake)->property("isOn"), QVariant(true));
        // Unlike dismissing the menu, a pick counts as one tap.
        QCOMPARE(tile(SwitchID::keepAwake)->property("tapCount").toInt(), 1);
    }
};

// The .moc include after this line is needed because TestSwitchTileGrid is declared with Q_OBJECT
// inside this .cpp file.
VARNELO_TEST_MAIN(TestSwitchTileGrid)
#include "tst_switchtilegrid.moc"
