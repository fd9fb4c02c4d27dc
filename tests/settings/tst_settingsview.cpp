/*
 * Qt Test suite for the settings window's QML view, run over a SettingsFixture that is built fresh
 * before each test and torn down after it; any QML warning collected during a test fails it. Tests
 * read the shown tab from the view's selection object and the current page from its currentPage
 * property. Sidebar rows are found by object names of the form sidebarRow_<tab>, and results are
 * checked against the value stored under SettingsTabs::preferenceKey. Some tests drive
 * SettingsTabSelection and SettingsSidebarModel directly, without loading the view, to see how
 * picks, preference writes and switch store changes reach them. Keyboard tests move focus with
 * tabTo and check rings with focusRingShown.
 */
#include "settings/SettingsFixture.h"
#include "settings/SettingsSidebarModel.h"
#include "settings/SettingsTab.h"
#include "settings/SettingsTabSelection.h"
#include "support/KeyboardReach.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// Links the settings QML plugin into this test binary so the Varnelo settings types resolve when
// the fixture loads the window.
Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

Q_DECLARE_METATYPE(StatusItemHome::Place)

// The settings window's frame: which page shows, how picks and requests from elsewhere
// change it, and the sidebar's rows and badges.
class TestSettingsView : public QObject
{
    Q_OBJECT

private:
    // Looked up anew on each call, so it always reflects the window the fixture currently holds.
    QQuickItem *view() const { return m_fixture->find(QStringLiteral("settingsView")); }
    // Assumes the view is loaded and that its selection property holds a SettingsTabSelection; the
    // result is the raw tab value, such as "general".
    QString shownTab() const { return view()->property("selection").value<SettingsTabSelection *>()->shownTab(); }
    QQuickItem *currentPage() const
    {
        // qobject_cast yields null while no page is set, which is why several tests poll
        // currentPage() before using it.
        return qobject_cast<QQuickItem *>(view()->property("currentPage").value<QObject *>());
    }

    // Succeeds only if the window loads and the settingsView item is found in it; nodiscard
    // because every caller wraps it in QVERIFY.
    [[nodiscard]] bool loadView() { return m_fixture->load(kSettingsWindow) && view(); }

    // The texts the page draws, its headings and captions included.
    QStringList shownTexts() const
    {
        // Collects texts in tree order, starting from the current page.
        QStringList texts;
        // Breadth-first walk: each item's children are queued before its own visibility is
        // checked, so the whole subtree is covered.
        QList<QQuickItem *> pending{currentPage()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            pending += item->childItems();
            // QQuickItem::isVisible is the effective visibility, so texts under a hidden ancestor
            // are skipped as well.
            if (item->isVisible() && item->inherits("QQuickText"))
                texts.append(item->property("text").toString());
        }
        return texts;
    }

    // Owns the window, preferences, store and services for one test; replaced in init and dropped
    // in cleanup.
    std::unique_ptr<SettingsFixture> m_fixture;

private Q_SLOTS:
    // Starts collecting QML warnings once, for the whole test case.
    void initTestCase() { QmlWarnings::install(); }

    // trueTone goes into the fixture's set; the badge test later counts it out of the available
    // switches ("2 / 14").
    void init() { m_fixture = std::make_unique<SettingsFixture>(std::set<SwitchID>{SwitchID::trueTone}); }

    void cleanup()
    {
        // The fixture is dropped before warnings are taken, so warnings raised while the window is
        // torn down also fail the test.
        m_fixture.reset();
        const QStringList warnings = QmlWarnings::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // The stored raw value ("customize") differs from the shown title ("Switches"). Lookup is
    // exact and case-sensitive: "switches" and "General" both give nullopt, and every tab survives
    // a round trip.
    void tabsKeepTheirStoredValues()
    {
        QCOMPARE(SettingsTabs::rawValue(SettingsTab::customize), QStringLiteral("customize"));
        QCOMPARE(SettingsTabs::title(SettingsTab::customize), QStringLiteral("Switches"));
        QCOMPARE(SettingsTabs::fromRawValue(QStringLiteral("switches")), std::nullopt);
        QCOMPARE(SettingsTabs::fromRawValue(QStringLiteral("General")), std::nullopt);
        for (SettingsTab tab : SettingsTabs::allCases)
            QCOMPARE(SettingsTabs::fromRawValue(SettingsTabs::rawValue(tab)), std::optional(tab));
    }

    // Anything that is not an exact raw value, including no value at all, falls back to general.
    void storedTabDecidesTheFirstPage_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing stored") << std::optional<QString>() << QStringLiteral("general");
        QTest::newRow("customize") << std::optional(QStringLiteral("customize")) << QStringLiteral("customize");
        QTest::newRow("about") << std::optional(QStringLiteral("about")) << QStringLiteral("about");
        QTest::newRow("no such tab") << std::optional(QStringLiteral("switches")) << QStringLiteral("general");
        QTest::newRow("capital letter") << std::optional(QStringLiteral("General")) << QStringLiteral("general");
        QTest::newRow("deploys") << std::optional(QStringLiteral("deploys")) << QStringLiteral("deploys");
        QTest::newRow("usage") << std::optional(QStringLiteral("usage")) << QStringLiteral("usage");
    }
    void storedTabDecidesTheFirstPage()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, shown);
        // The "nothing stored" row leaves the key unset instead of writing an empty string.
        if (stored)
            m_fixture->preferences.setString(SettingsTabs::preferenceKey, *stored);
        QVERIFY(loadView());

        QCOMPARE(shownTab(), shown);
        // Page object names follow the pattern page_<tab>, such as page_about.
        QCOMPARE(currentPage()->objectName(), QStringLiteral("page_") + shown);
        QVERIFY(m_fixture->find(QStringLiteral("sidebarRow_") + shown)->property("isSelected").toBool());
        // Nothing is written until the user picks.
        QCOMPARE(m_fixture->preferences.stringValue(SettingsTabs::preferenceKey), stored);
    }

    // Under the window's real title bar the page starts at the top: its title sits only
    // the page's own margin below the window's edge, with no band kept for a title bar.
    void pagesStartAtTheTop()
    {
        QVERIFY(loadView());
        // Waits until the page exists and its fade-in has finished, so the positions are measured
        // at rest.
        QTRY_VERIFY(currentPage() && currentPage()->opacity() == 1.0);
        QQuickItem *title = SettingsFixture::findAll(currentPage(), QStringLiteral("paneTitle")).value(0);
        QVERIFY(title);
        // The page's top edge sits at scene y 0, and the title lies within 20 px of it; the
        // failure message prints the actual y.
        QCOMPARE(currentPage()->mapToScene(QPointF(0, 0)).y(), 0.0);
        QVERIFY2(title->mapToScene(QPointF(0, 0)).y() <= 20.0, qPrintable(QString::number(title->mapToScene({}).y())));
    }

    // No page speaks of a menu bar, which this desktop lacks: each names the tray where a
    // tray holds the status item and the status strip where it stands alone, and follows
    // the item when it moves.
    void thePagesSayWhereVarneloIs_data()
    {
        using Place = StatusItemHome::Place;
        // Each row gives the page to open, where the status item sits, and texts that page must
        // show.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<Place>("place");
        QTest::addColumn<QStringList>("expected");
        const QStringList trayGeneral{QStringLiteral("Varnelo opens quietly in the tray"), QStringLiteral("TRAY")};
        const QStringList stripGeneral{QStringLiteral("Varnelo opens quietly in its status strip"),
                                       QStringLiteral("STATUS STRIP")};
        QTest::newRow("general, tray") << "general" << Place::tray << trayGeneral;
        QTest::newRow("general, strip at the top right") << "general" << Place::stripAtTopRight << stripGeneral;
        QTest::newRow("general, strip window") << "general" << Place::stripWindow << stripGeneral;
        QTest::newRow("deploys, tray") << "deploys" << Place::tray
                                       << QStringList{QStringLiteral(
                                              "Watch running deploys on your hosting platforms from the tray.")};
        QTest::newRow("deploys, strip")
            << "deploys" << Place::stripAtTopRight
            << QStringList{QStringLiteral("Watch running deploys on your hosting platforms from the status strip.")};
        QTest::newRow("usage, tray") << "usage" << Place::tray << QStringList{QStringLiteral("TRAY")};
        QTest::newRow("usage, strip") << "usage" << Place::stripWindow << QStringList{QStringLiteral("STATUS STRIP")};
    }
    void thePagesSayWhereVarneloIs()
    {
        using Place = StatusItemHome::Place;
        QFETCH(QString, tab);
        QFETCH(Place, place);
        QFETCH(QStringList, expected);
        m_fixture->preferences.setString(SettingsTabs::preferenceKey, tab);
        // Loading with a different place first (stripWindow for the tray rows, tray otherwise)
        // makes the later setPlace a real move, so the test checks that the page follows it.
        m_fixture->statusItemHome.setPlace(place == Place::tray ? Place::stripWindow : Place::tray);
        QVERIFY(loadView());
        QTRY_VERIFY(currentPage() && currentPage()->opacity() == 1.0);
        m_fixture->statusItemHome.setPlace(place);
        const QStringList texts = shownTexts();
        for (const QString &text : expected)
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" is not among: ") + texts.join(" | ")));
        // Matches "menu bar", "menubar" or "Menu  Bar" in any case, since \s* allows any run of
        // whitespace or none.
        const QRegularExpression menuBar(QStringLiteral("menu\\s*bar"), QRegularExpression::CaseInsensitiveOption);
        QCOMPARE(texts.filter(menuBar), QStringList());
    }

    void aPickShowsTheTabThenStoresIt()
    {
        QVERIFY(loadView());
        // A QPointer becomes null once the old page is deleted, which lets the end of the test
        // wait for it to go.
        QPointer<QQuickItem> general = currentPage();
        m_fixture->click(m_fixture->find(QStringLiteral("sidebarRow_codes")));

        // Both the shown tab and the stored value change at once with the click; only the page
        // movement is animated.
        QCOMPARE(shownTab(), QStringLiteral("codes"));
        QCOMPARE(m_fixture->preferences.stringValue(SettingsTabs::preferenceKey),
                 std::optional(QStringLiteral("codes")));
        QQuickItem *codes = currentPage();
        QVERIFY(codes != general.data());
        // The new page slides in: it starts below its place and transparent.
        QVERIFY(codes->y() > 0 || codes->opacity() < 1);
        QTRY_COMPARE(codes->y(), 0.0);
        QTRY_COMPARE(codes->opacity(), 1.0);
        // The old page fades out and goes.
        QTRY_VERIFY(!general);
    }

    // Clicking the row already selected keeps the same page object, and that page does not move
    // from y 0.
    void pickingTheShownTabReplacesNothing()
    {
        m_fixture->preferences.setString(SettingsTabs::preferenceKey, QStringLiteral("about"));
        QVERIFY(loadView());
        QPointer<QQuickItem> page = currentPage();
        m_fixture->click(m_fixture->find(QStringLiteral("sidebarRow_about")));
        QCOMPARE(currentPage(), page.data());
        QCOMPARE(page->y(), 0.0);
    }

    void aRequestFromElsewhereIsFollowedAtOnce()
    {
        QVERIFY(loadView());
        // A pick first moves the view away from general, so the later request is a change from a
        // user pick.
        m_fixture->click(m_fixture->find(QStringLiteral("sidebarRow_shortcuts")));
        QCOMPARE(shownTab(), QStringLiteral("shortcuts"));

        // As AppDelegate::showSettings does while the window is open.
        m_fixture->preferences.setString(SettingsTabs::preferenceKey, QStringLiteral("codes"));
        // The write alone switches the shown tab; no event loop turn is needed.
        QCOMPARE(shownTab(), QStringLiteral("codes"));
        QQuickItem *page = currentPage();
        QCOMPARE(page->objectName(), QStringLiteral("page_codes"));
        // No slide: the page is in place at once.
        QCOMPARE(page->y(), 0.0);
        QCOMPARE(page->opacity(), 1.0);
        QVERIFY(m_fixture->find(QStringLiteral("sidebarRow_codes"))->property("isSelected").toBool());
    }

    // The window is kept when closed, and its own pick outlives a stored value written
    // back to what it was.
    void aPickTakesPrecedenceOverTheStoredValue()
    {
        // A selection of its own, built over the fixture's preferences with no view loaded.
        SettingsTabSelection selection(m_fixture->preferences);
        QSignalSpy changes(&selection, &SettingsTabSelection::shownTabChanged);
        selection.pick(QStringLiteral("about"));
        QCOMPARE(selection.shownTab(), QStringLiteral("about"));
        QVERIFY(selection.lastChangeWasPick());
        // The pick emits exactly one change.
        QCOMPARE(changes.size(), 1);

        m_fixture->preferences.setString(SettingsTabs::preferenceKey, QStringLiteral("customize"));
        // An outside write replaces the pick and clears lastChangeWasPick.
        QCOMPARE(selection.shownTab(), QStringLiteral("customize"));
        QVERIFY(!selection.lastChangeWasPick());
        // A write of the value already stored is no request.
        m_fixture->preferences.setString(SettingsTabs::preferenceKey, QStringLiteral("customize"));
        // Two signals in all: the pick and the first write of customize.
        QCOMPARE(changes.size(), 2);
    }

    void sidebarListsTheBuiltTabsWithTheirBadges()
    {
        // Enables only darkMode and mirror; every other switch is turned off.
        for (SwitchID id : SwitchIDs::allCases)
            m_fixture->store->setEnabled(id == SwitchID::darkMode || id == SwitchID::mirror, id);
        SettingsSidebarModel model;
        model.setServices(m_fixture->services.get());
        QStringList tabs;
        for (int row = 0; row < model.rowCount(); ++row)
            tabs.append(model.data(model.index(row), SettingsSidebarModel::TabRole).toString());
        QCOMPARE(tabs, (QStringList{QStringLiteral("general"), QStringLiteral("customize"), QStringLiteral("shortcuts"),
                                    QStringLiteral("deploys"), QStringLiteral("codes"), QStringLiteral("usage"),
                                    QStringLiteral("about")}));
        // Fourteen available (True Tone is not), two shown.
        QCOMPARE(model.data(model.index(1), SettingsSidebarModel::BadgeTextRole).toString(), QStringLiteral("2 / 14"));
        // Row 0 (general) shows no badge, so its text is empty.
        QCOMPARE(model.data(model.index(0), SettingsSidebarModel::BadgeTextRole).toString(), QString());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        m_fixture->store->setEnabled(false, SwitchID::mirror);
        // A store change alone makes the model emit dataChanged, with no call to setServices
        // again.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(model.data(model.index(1), SettingsSidebarModel::BadgeTextRole).toString(), QStringLiteral("1 / 14"));
        for (SwitchID id : SwitchIDs::allCases)
            m_fixture->store->setEnabled(false, id);
        // With every switch off the count drops to 0, while the total stays at 14.
        QCOMPARE(model.data(model.index(1), SettingsSidebarModel::BadgeTextRole).toString(), QStringLiteral("0 / 14"));
    }

    void aDotFollowsItsSourceAndNoneShowsWithout()
    {
        SettingsSidebarModel model;
        model.setServices(m_fixture->services.get());
        // Codes starts with no dot source, so no dot shows.
        QVERIFY(!m_fixture->services->showsBadgeDot(SettingsTab::codes));
        bool configured = false;
        // The source is a callable the model asks for each read; it captures the local flag by
        // reference.
        m_fixture->services->setBadgeDot(SettingsTab::codes, [&configured] { return configured; });
        QVERIFY(!model.data(model.index(4), SettingsSidebarModel::ShowsDotRole).toBool());
        configured = true;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The spy starts only after the flag flips; noteBadgeDotsChanged then yields exactly one
        // dataChanged, and the next read sees true.
        m_fixture->services->noteBadgeDotsChanged();
        QCOMPARE(changed.size(), 1);
        QVERIFY(model.data(model.index(4), SettingsSidebarModel::ShowsDotRole).toBool());
        // Removes the source, so the services keep no callable that refers to this test's local.
        m_fixture->services->setBadgeDot(SettingsTab::codes, {});
    }

    void sidebarShowsVersionCountAndQuits()
    {
        // Everything except emptyTrash is enabled, which gives 13 of the 14 available switches.
        for (SwitchID id : SwitchIDs::allCases)
            m_fixture->store->setEnabled(id != SwitchID::emptyTrash, id);
        QVERIFY(loadView());
        QCOMPARE(m_fixture->find(QStringLiteral("sidebarVersion"))->property("text").toString(),
                 QStringLiteral("Version ") + SettingsServices::shortVersion());
        QQuickItem *switchesRow = m_fixture->find(QStringLiteral("sidebarRow_customize"));
        QCOMPARE(switchesRow->property("title").toString(), QStringLiteral("Switches"));
        const QList<QQuickItem *> counts = SettingsFixture::findAll(switchesRow, QStringLiteral("badgeText"));
        // The switches row holds exactly one badge text.
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.first()->property("text").toString(), QStringLiteral("13 / 14"));
        // The dot item exists in the row but is hidden.
        QVERIFY(!SettingsFixture::findAll(switchesRow, QStringLiteral("badgeDot")).first()->isVisible());

        m_fixture->click(m_fixture->find(QStringLiteral("quitButton")));
        // The quit button records a single "quit" entry in the fixture's journal.
        QCOMPARE(m_fixture->journal.entries, QStringList{QStringLiteral("quit")});
    }

    // Tab reaches every row of the sidebar and "Quit Varnelo"; each shows its ring, and
    // Space, Return or Enter does what a click does.
    void theKeyboardPicksPagesAndQuits_data()
    {
        // Each row gives the control to reach, the key to press, the tab expected afterwards and
        // the journal expected afterwards.
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("journal");
        QTest::newRow("a row by Space") << QStringLiteral("sidebarRow_codes") << Qt::Key_Space
                                        << QStringLiteral("codes") << QStringList{};
        QTest::newRow("a row by Return") << QStringLiteral("sidebarRow_about") << Qt::Key_Return
                                         << QStringLiteral("about") << QStringList{};
        QTest::newRow("a row by Enter") << QStringLiteral("sidebarRow_deploys") << Qt::Key_Enter
                                        << QStringLiteral("deploys") << QStringList{};
        // Quitting leaves general shown and logs "quit"; picking a row logs nothing.
        QTest::newRow("quit by Space") << QStringLiteral("quitButton") << Qt::Key_Space << QStringLiteral("general")
                                       << QStringList{QStringLiteral("quit")};
        QTest::newRow("quit by Return") << QStringLiteral("quitButton") << Qt::Key_Return << QStringLiteral("general")
                                        << QStringList{QStringLiteral("quit")};
    }
    void theKeyboardPicksPagesAndQuits()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        QFETCH(QString, shown);
        QFETCH(QStringList, journal);
        QVERIFY(loadView());
        QQuickItem *target = m_fixture->find(control);
        // No ring shows before the control has keyboard focus.
        QVERIFY(!focusRingShown(target));
        QVERIFY(tabTo(m_fixture->window.get(), target));
        QVERIFY(focusRingShown(target));

        // The key goes to the window, which passes it to the item that has focus.
        QTest::keyClick(m_fixture->window.get(), key);
        QCOMPARE(shownTab(), shown);
        QCOMPARE(m_fixture->journal.entries, journal);
    }

    // Up and Down pick the row above or below and take the focus with them, as in a list;
    // at either end they stay.
    void arrowsMoveThroughTheSidebar()
    {
        // Starts on customize, the second row, so the first Down and Up moves stay inside the
        // list.
        m_fixture->preferences.setString(SettingsTabs::preferenceKey, QStringLiteral("customize"));
        QVERIFY(loadView());
        QWindow *window = m_fixture->window.get();
        const auto row = [this](const QString &tab) { return m_fixture->find(QStringLiteral("sidebarRow_") + tab); };
        QVERIFY(tabTo(m_fixture->window.get(), row(QStringLiteral("customize"))));

        // Down from customize picks shortcuts, the row below it.
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(shownTab(), QStringLiteral("shortcuts"));
        QVERIFY(row(QStringLiteral("shortcuts"))->hasActiveFocus());
        QVERIFY(focusRingShown(row(QStringLiteral("shortcuts"))));
        // Two Ups go from shortcuts to customize and then to general; the third Up, at the top
        // row, stays.
        QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(shownTab(), QStringLiteral("general"));
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(shownTab(), QStringLiteral("general"));
        QVERIFY(row(QStringLiteral("general"))->hasActiveFocus());
        // Arrow picks are stored just as clicks are.
        QCOMPARE(m_fixture->preferences.stringValue(SettingsTabs::preferenceKey),
                 std::optional(QStringLiteral("general")));

        // An outside request moves to about, the last row, so the Down that follows tests the
        // bottom end.
        m_fixture->preferences.setString(SettingsTabs::preferenceKey, QStringLiteral("about"));
        QVERIFY(tabTo(m_fixture->window.get(), row(QStringLiteral("about"))));
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(shownTab(), QStringLiteral("about"));
        QVERIFY(row(QStringLiteral("about"))->hasActiveFocus());
    }
};

VARNELO_TEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
