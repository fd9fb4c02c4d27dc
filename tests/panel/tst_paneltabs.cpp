/*
 * Checks the panel's tab model: the fixed tab list with its raw and title strings, which tabs the
 * codes and usage preference flags leave enabled, and which tab takes effect for a stored choice.
 * It also checks a PanelTabSelection that follows preference changes as they happen. Table rows
 * write Stored values into a fresh Preferences, so each case starts with nothing written. The
 * effective-tab rows pass raw names, which are turned into PanelTab values before the call.
 */
#include "panel/PanelTabSelection.h"
#include "panel/PanelTabState.h"
#include "platform/Preferences.h"
#include "support/TestMain.h"

#include <QSignalSpy>

// Lets std::optional<QString> serve as a QTest column type, as effectiveTab_data needs.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A preference value as a table row gives it: absent, a Boolean, or a string.
struct Stored {
    // missing writes nothing, so the key stays absent in the fresh Preferences.
    enum class Kind { missing, boolean, text } kind = Kind::missing;
    bool boolean = false;
    QString text;

    static Stored missing() { return {}; }
    static Stored of(bool value) { return {Kind::boolean, value, {}}; }
    // Aggregate initialisation in declaration order: kind, boolean, text.
    static Stored of(const QString &value) { return {Kind::text, false, value}; }

    void writeTo(Preferences &preferences, const QString &key) const
    {
        // A missing value writes nothing at all rather than clearing the key.
        if (kind == Kind::boolean)
            preferences.setBool(key, boolean);
        else if (kind == Kind::text)
            preferences.setString(key, text);
    }
};

// Converts tabs to raw strings, so results compare as a QStringList and print readably on failure.
QStringList names(const QList<PanelTab> &tabs)
{
    QStringList result;
    for (PanelTab tab : tabs)
        result.append(PanelTabs::rawValue(tab));
    return result;
}

} // namespace

// Needed before Stored can be a table column.
Q_DECLARE_METATYPE(Stored)

class TestPanelTabs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedValuesRoundTrip()
    {
        // The order is controls, codes, usage, and each raw value parses back to its own tab.
        QCOMPARE(names(PanelTabs::allCases()), QStringList({"controls", "codes", "usage"}));
        for (PanelTab tab : PanelTabs::allCases())
            QCOMPARE(PanelTabs::fromRawValue(PanelTabs::rawValue(tab)), tab);
        QCOMPARE(PanelTabs::title(PanelTab::controls), QStringLiteral("Controls"));
        QCOMPARE(PanelTabs::title(PanelTab::codes), QStringLiteral("Codes"));
        QCOMPARE(PanelTabs::title(PanelTab::usage), QStringLiteral("Usage"));
        // Parsing is case-sensitive, and the empty string matches no tab.
        QCOMPARE(PanelTabs::fromRawValue(QStringLiteral("Codes")), std::nullopt);
        QCOMPARE(PanelTabs::fromRawValue(QString()), std::nullopt);
    }

    void enabledTabsFollowTheFlags_data()
    {
        QTest::addColumn<Stored>("codes");
        QTest::addColumn<Stored>("usage");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("showsPicker");

        // An absent flag counts as enabled. In these rows the picker shows exactly when more than
        // one tab is enabled.
        QTest::newRow("both missing") << Stored::missing() << Stored::missing()
                                      << QStringList{"controls", "codes", "usage"} << true;
        QTest::newRow("both off") << Stored::of(false) << Stored::of(false) << QStringList{"controls"} << false;
        QTest::newRow("usage off") << Stored::of(true) << Stored::of(false) << QStringList{"controls", "codes"} << true;
        QTest::newRow("codes off") << Stored::of(false) << Stored::missing() << QStringList{"controls", "usage"}
                                   << true;
        QTest::newRow("a string counts as enabled")
            << Stored::of(QStringLiteral("no")) << Stored::of(false) << QStringList{"controls", "codes"} << true;
    }

    void enabledTabsFollowTheFlags()
    {
        QFETCH(Stored, codes);
        QFETCH(Stored, usage);
        QFETCH(QStringList, expected);
        QFETCH(bool, showsPicker);

        Preferences preferences;
        codes.writeTo(preferences, PanelTabState::codesEnabledKey);
        usage.writeTo(preferences, PanelTabState::usageEnabledKey);
        QCOMPARE(names(PanelTabState::enabledTabs(preferences)), expected);
        QCOMPARE(PanelTabState::showsPicker(preferences), showsPicker);
    }

    void effectiveTab_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QString>("expected");

        const QStringList all{"controls", "codes", "usage"};
        // Falls back to controls when nothing is stored, when the stored tab is not enabled, or
        // when the text matches no raw value exactly.
        QTest::newRow("nothing stored") << std::optional<QString>() << all << "controls";
        QTest::newRow("codes stored") << std::optional<QString>("codes") << all << "codes";
        QTest::newRow("usage stored") << std::optional<QString>("usage") << all << "usage";
        QTest::newRow("codes disabled") << std::optional<QString>("codes") << QStringList{"controls", "usage"}
                                        << "controls";
        QTest::newRow("only controls") << std::optional<QString>("usage") << QStringList{"controls"} << "controls";
        QTest::newRow("empty text") << std::optional<QString>("") << all << "controls";
        QTest::newRow("capitalised") << std::optional<QString>("Codes") << all << "controls";
    }

    void effectiveTab()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QStringList, enabled);
        QFETCH(QString, expected);

        QList<PanelTab> tabs;
        for (const QString &name : enabled)
            tabs.append(*PanelTabs::fromRawValue(name));
        QCOMPARE(PanelTabs::rawValue(PanelTabState::effectiveTab(stored, tabs)), expected);
    }

    // The container's selection follows the preferences, whoever writes them, and a
    // disabled tab's stored value survives so enabling the tab again returns to it.
    void selectionFollowsThePreferences()
    {
        Preferences preferences;
        PanelTabSelection selection(preferences);
        QSignalSpy tabChanges(&selection, &PanelTabSelection::tabChanged);
        QSignalSpy tabsChanges(&selection, &PanelTabSelection::tabsChanged);
        // With fresh preferences, all three tabs are enabled and controls is in effect.
        QCOMPARE(selection.tab(), QStringLiteral("controls"));
        QCOMPARE(selection.tabs(), QStringList({"controls", "codes", "usage"}));
        QCOMPARE(selection.titles(), QStringList({"Controls", "Codes", "Usage"}));
        QVERIFY(selection.showsPicker());

        selection.select(QStringLiteral("codes"));
        // select() writes the choice into preferences and emits tabChanged once.
        QCOMPARE(preferences.stringValue(PanelTabState::selectedTabKey), QStringLiteral("codes"));
        QCOMPARE(selection.tab(), QStringLiteral("codes"));
        QCOMPARE(tabChanges.count(), 1);

        // Selecting the tab in effect again changes nothing anyone hears of.
        selection.select(QStringLiteral("codes"));
        QCOMPARE(tabChanges.count(), 1);

        // The flag is written straight to preferences, not through the selection, yet tab() and
        // tabs() update and tabsChanged fires once.
        preferences.setBool(PanelTabState::codesEnabledKey, false);
        QCOMPARE(selection.tab(), QStringLiteral("controls"));
        QCOMPARE(selection.tabs(), QStringList({"controls", "usage"}));
        QCOMPARE(preferences.stringValue(PanelTabState::selectedTabKey), QStringLiteral("codes"));
        QCOMPARE(tabsChanges.count(), 1);

        preferences.setBool(PanelTabState::codesEnabledKey, true);
        QCOMPARE(selection.tab(), QStringLiteral("codes"));

        preferences.setBool(PanelTabState::codesEnabledKey, false);
        // With both extra tabs off, only controls remains and the picker hides.
        preferences.setBool(PanelTabState::usageEnabledKey, false);
        QVERIFY(!selection.showsPicker());
        QCOMPARE(selection.tabs(), QStringList({"controls"}));
    }

    void selectingSomethingElseStoresNothing()
    {
        Preferences preferences;
        PanelTabSelection selection(preferences);
        selection.select(QStringLiteral("usage"));
        // Names that are not raw tab values, including a capitalised one and the empty string, are
        // ignored, so both the stored and the effective tab stay "usage".
        selection.select(QStringLiteral("Settings"));
        selection.select(QString());
        QCOMPARE(preferences.stringValue(PanelTabState::selectedTabKey), QStringLiteral("usage"));
        QCOMPARE(selection.tab(), QStringLiteral("usage"));
    }
};

VARNELO_TEST_MAIN(TestPanelTabs)
#include "tst_paneltabs.moc"
