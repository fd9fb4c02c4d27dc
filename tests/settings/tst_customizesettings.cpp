/*
 * Drives the Switches settings page, loaded from an inline QML window through SettingsFixture,
 * against a switch store whose saved layout is written to preferences. init builds a fresh fixture
 * for every test and data row with True Tone unavailable. cleanup restores the application font,
 * destroys the fixture and fails on any QML warning collected. Tests that need the A B X C D
 * layout call storeLayout before load, because it writes the saved configs and then calls the
 * fixture's restart. Tests act through clicks, keys and mouse drags on tiles found by object name,
 * or call CustomizeSettings directly. They then check the stored order, the store's available
 * configs, accessible names and preview texts.
 */
#include "core/SwitchConfigReconciler.h"
#include "settings/CustomizeSettings.h"
#include "settings/SettingsFixture.h"
#include "support/DesktopFonts.h"
#include "support/KeyboardReach.h"
#include "support/TestMain.h"

#include <QAccessible>
#include <QFont>
#include <QFontMetricsF>
#include <QJSValue>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

namespace {

// The tab is later found by its objectName "tab", and its settings property gives the page's
// CustomizeSettings.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Settings

// Taller than the settings window, so every row is on screen without scrolling.
Window {
    width: 565
    height: 900
    visible: true

    CustomizeSettingsTab {
        objectName: "tab"
        y: 28
        width: 565
        height: 872
    }
}
)";

// A B X C D: X (True Tone) is not available on this machine.
const QList<SwitchID> kLayout{SwitchID::darkMode, SwitchID::mirror, SwitchID::trueTone, SwitchID::pomodoro,
                              SwitchID::keepAwake};

// Decodes the configs saved under SwitchStore::configsKey and keeps only the ids in kLayout, in
// saved order, so the hidden switches appended after them drop out. For example, storeLayout's
// data yields darkMode, mirror, trueTone, pomodoro, keepAwake. A missing key is passed on as an
// empty array, and a decode with no value gives an empty list.
QList<SwitchID> storedOrder(Preferences &preferences)
{
    QList<SwitchID> order;
    const auto configs = SwitchConfigReconciler::decodeSavedConfigs(
        preferences.dataValue(SwitchStore::configsKey).value_or(QByteArray()));
    for (const SwitchConfig &config : configs.value_or(QList<SwitchConfig>())) {
        if (kLayout.contains(config.id))
            order.append(config.id);
    }
    return order;
}

// What a screen reader is told an item is called.
QString accessibleName(QQuickItem *item)
{
    // A null item or one with no accessibility interface gives a fixed marker text, so a
    // comparison fails with a readable value instead of dereferencing null.
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

} // namespace

// The Switches page against the real switch store: showing and hiding, reordering by
// dragging, the preview and the panel's tab switches.
class TestCustomizeSettings : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init for each test function and data row and destroyed in cleanup, so no stored
    // layout or loaded window carries over between them.
    std::unique_ptr<SettingsFixture> m_fixture;
    // The font the application started with; a test that measures with another puts it back.
    const QFont m_defaultFont = QGuiApplication::font();

    // Only meaningful after load has created the tab, since the object is read from the loaded
    // tab's settings property.
    CustomizeSettings *settings() const
    {
        return m_fixture->find(QStringLiteral("tab"))->property("settings").value<CustomizeSettings *>();
    }

    // The stored layout A B X C D, the five shown, the rest hidden after them.
    void storeLayout()
    {
        // Saves every switch: the five of kLayout enabled and in that order, then each other id
        // from SwitchIDs::allCases disabled. True Tone is in the set passed to restart, which
        // matches the unavailable X of the layout.
        QList<SwitchConfig> configs;
        for (SwitchID id : kLayout)
            configs.append({id, true});
        for (SwitchID id : SwitchIDs::allCases) {
            if (!kLayout.contains(id))
                configs.append({id, false});
        }
        m_fixture->preferences.setData(SwitchStore::configsKey, SwitchConfigReconciler::encodeConfigs(configs));
        // The restart comes after the write so that the store the page later reads is built from
        // this saved data, which the checks on availableConfigs rely on.
        m_fixture->restart({SwitchID::trueTone});
    }

    // Presses at the centre of tile_<from>, moves in 20 equal steps to the centre of tile_<to> and
    // releases there, so the page sees the positions in between as in a real drag. Step 10 lands
    // at start + (end - start) * 10 / 20, the midpoint. If either tile is missing, QVERIFY records
    // a failure and returns before any mouse event is sent.
    void drag(const QString &from, const QString &to)
    {
        QQuickItem *source = m_fixture->find(QStringLiteral("tile_") + from);
        QQuickItem *target = m_fixture->find(QStringLiteral("tile_") + to);
        QVERIFY(source && target);
        const QPoint start = m_fixture->centre(source);
        const QPoint end = m_fixture->centre(target);
        QTest::mousePress(m_fixture->window.get(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(m_fixture->window.get(), start + (end - start) * step / 20);
        QTest::mouseRelease(m_fixture->window.get(), Qt::LeftButton, {}, end);
    }

private Q_SLOTS:
    void initTestCase() { QmlWarnings::install(); }

    // The set given to every fixture holds True Tone, the X of kLayout, which is why no
    // tile_trueTone is ever found.
    void init() { m_fixture = std::make_unique<SettingsFixture>(std::set<SwitchID>{SwitchID::trueTone}); }

    // The font goes back first because a test may change it. The fixture is dropped before the
    // warnings are taken so that warnings raised during teardown are reported too.
    void cleanup()
    {
        QGuiApplication::setFont(m_defaultFont);
        m_fixture.reset();
        const QStringList warnings = QmlWarnings::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void aClickShowsOrHidesASwitch()
    {
        // In A B X C D the subtitle counts 4: the enabled switches without the unavailable True
        // Tone, which also gets no tile.
        storeLayout();
        QVERIFY(m_fixture->load(kHarness));
        QCOMPARE(m_fixture->find(QStringLiteral("paneSubtitle"))->property("text").toString(),
                 QStringLiteral("4 on your panel · click to toggle, drag to reorder"));
        QVERIFY(!m_fixture->find(QStringLiteral("tile_trueTone")));

        QCOMPARE(accessibleName(m_fixture->find(QStringLiteral("tile_mirror"))), QStringLiteral("Mirror, On panel"));
        m_fixture->click(m_fixture->find(QStringLiteral("tile_mirror")));
        // Index 1 of availableConfigs is mirror's place after darkMode. The click flips it to
        // hidden in the store, and the accessible name and the count of 3 follow.
        QCOMPARE(m_fixture->store->availableConfigs().at(1), (SwitchConfig{SwitchID::mirror, false}));
        QCOMPARE(accessibleName(m_fixture->find(QStringLiteral("tile_mirror"))), QStringLiteral("Mirror, Hidden"));
        QCOMPARE(m_fixture->find(QStringLiteral("paneSubtitle"))->property("text").toString(),
                 QStringLiteral("3 on your panel · click to toggle, drag to reorder"));
        QVERIFY(!m_fixture->find(QStringLiteral("tile_mirror"))->property("isEnabled").toBool());
        // A second click shows it again, as the tile's isEnabled property confirms.
        m_fixture->click(m_fixture->find(QStringLiteral("tile_mirror")));
        QVERIFY(m_fixture->find(QStringLiteral("tile_mirror"))->property("isEnabled").toBool());
    }

    // Tab reaches a tile; it shows its ring, and Space, Return or Enter shows or hides
    // its switch as a click does.
    void theKeyboardShowsOrHidesASwitch_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Space") << Qt::Key_Space;
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
    }
    // Each data row sends its key twice: the first hides mirror and the second shows it again, so
    // the key toggles rather than only hiding. The ring must be absent before tabTo and present
    // once focus arrives by keyboard.
    void theKeyboardShowsOrHidesASwitch()
    {
        QFETCH(Qt::Key, key);
        storeLayout();
        QVERIFY(m_fixture->load(kHarness));
        QQuickItem *tile = m_fixture->find(QStringLiteral("tile_mirror"));
        QVERIFY(!focusRingShown(tile));
        QVERIFY(tabTo(m_fixture->window.get(), tile));
        QVERIFY(focusRingShown(tile));

        QTest::keyClick(m_fixture->window.get(), key);
        QCOMPARE(m_fixture->store->availableConfigs().at(1), (SwitchConfig{SwitchID::mirror, false}));
        QTest::keyClick(m_fixture->window.get(), key);
        QCOMPARE(m_fixture->store->availableConfigs().at(1), (SwitchConfig{SwitchID::mirror, true}));
    }

    void draggingAOntoCMovesItThereAndKeepsTheUnavailableSlot()
    {
        storeLayout();
        QVERIFY(m_fixture->load(kHarness));
        // Dragging darkMode onto pomodoro moves A past B and then C among the available tiles
        // while X keeps index 2, so A B X C D becomes B C X A D, written to preferences during the
        // drag.
        drag(QStringLiteral("darkMode"), QStringLiteral("pomodoro"));

        // Live, while dragging: A passed B and then C.
        QCOMPARE(storedOrder(m_fixture->preferences),
                 (QList<SwitchID>{SwitchID::mirror, SwitchID::pomodoro, SwitchID::trueTone, SwitchID::darkMode,
                                  SwitchID::keepAwake}));
        // The dragged id is cleared once the release has been handled, which QTRY_COMPARE waits
        // for.
        QTRY_COMPARE(settings()->draggedID(), QString());

        // After a restart on a machine that has the missing switch, it shows at its slot.
        m_fixture->restart({});
        // Restarting with an empty set makes True Tone available. availableConfigs, filtered to
        // kLayout, shows it at the index 2 it kept through the drag.
        QList<SwitchID> available;
        for (const SwitchConfig &config : m_fixture->store->availableConfigs()) {
            if (kLayout.contains(config.id))
                available.append(config.id);
        }
        QCOMPARE(available, (QList<SwitchID>{SwitchID::mirror, SwitchID::pomodoro, SwitchID::trueTone,
                                             SwitchID::darkMode, SwitchID::keepAwake}));
    }

    void dragStepsFollowTheTargetsIndex_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QStringList>("entered");
        QTest::addColumn<QList<SwitchID>>("order");
        // Available here: A B C D (X is not).
        QTest::newRow("A into C") << QStringLiteral("darkMode") << QStringList{QStringLiteral("pomodoro")}
                                  << QList<SwitchID>{SwitchID::mirror, SwitchID::pomodoro, SwitchID::trueTone,
                                                     SwitchID::darkMode, SwitchID::keepAwake};
        // D takes B's index among A B C D, and B and C shift right past the fixed X, giving A D X
        // B C.
        QTest::newRow("D into B") << QStringLiteral("keepAwake") << QStringList{QStringLiteral("mirror")}
                                  << QList<SwitchID>{SwitchID::darkMode, SwitchID::keepAwake, SwitchID::trueTone,
                                                     SwitchID::mirror, SwitchID::pomodoro};
        // Entering the dragged tile itself, or trueTone, which has no tile here, leaves the stored
        // order equal to kLayout.
        QTest::newRow("over its own tile")
            << QStringLiteral("darkMode") << QStringList{QStringLiteral("darkMode")} << kLayout;
        QTest::newRow("into a switch not here")
            << QStringLiteral("darkMode") << QStringList{QStringLiteral("trueTone")} << kLayout;
    }
    void dragStepsFollowTheTargetsIndex()
    {
        QFETCH(QString, dragged);
        QFETCH(QStringList, entered);
        QFETCH(QList<SwitchID>, order);
        storeLayout();
        // Uses CustomizeSettings without QML, on the fixture's services. The order is checked
        // after dragEntered and before endDrag, so the reorder must already be saved while the
        // drag is still open.
        CustomizeSettings customize;
        customize.setServices(m_fixture->services.get());
        customize.beginDrag(dragged);
        for (const QString &target : entered)
            customize.dragEntered(target);
        QCOMPARE(storedOrder(m_fixture->preferences), order);
        customize.endDrag();
        // endDrag clears draggedID, after which a dragEntered must not move anything.
        QCOMPARE(customize.draggedID(), QString());
        // A drop with no drag of ours changes nothing.
        customize.dragEntered(QStringLiteral("mirror"));
        QCOMPARE(storedOrder(m_fixture->preferences), order);
    }

    void previewFollowsTheShownSwitches()
    {
        // With every switch hidden before load, previewEmpty shows, the status row is hidden, the
        // accessible name has nothing after its colon and the subtitle counts 0.
        for (SwitchID id : SwitchIDs::allCases)
            m_fixture->store->setEnabled(false, id);
        QVERIFY(m_fixture->load(kHarness));
        QVERIFY(m_fixture->find(QStringLiteral("previewEmpty"))->isVisible());
        QVERIFY(!m_fixture->find(QStringLiteral("previewStatusRow"))->isVisible());
        QCOMPARE(settings()->previewAccessibleName(), QStringLiteral("Panel preview: "));
        QCOMPARE(m_fixture->find(QStringLiteral("paneSubtitle"))->property("text").toString(),
                 QStringLiteral("0 on your panel · click to toggle, drag to reorder"));

        // Enabling the deploys switch through tile_coolifyDeploys puts its title in the status
        // text strip.
        m_fixture->click(m_fixture->find(QStringLiteral("tile_coolifyDeploys")));
        QVERIFY(!m_fixture->find(QStringLiteral("previewEmpty"))->isVisible());
        QVERIFY(m_fixture->find(QStringLiteral("previewStatusRow"))->isVisible());
        QCOMPARE(m_fixture->find(QStringLiteral("previewStatusText"))->property("text").toString(),
                 QStringLiteral("Deploys"));
        m_fixture->click(m_fixture->find(QStringLiteral("tile_localhostTracker")));
        m_fixture->click(m_fixture->find(QStringLiteral("tile_darkMode")));
        // After the three clicks darkMode is the single preview tile, while the two status
        // switches share the text strip.
        QCOMPARE(settings()->previewTiles().size(), 1);
        const QString localhost = SwitchIDs::title(SwitchID::localhostTracker);
        const QString deploys = SwitchIDs::title(SwitchID::deploys);
        const QString darkMode = SwitchIDs::title(SwitchID::darkMode);
        // In panel order, whatever the order of the clicks.
        const bool localhostFirst =
            m_fixture->store->availableConfigs().indexOf(SwitchConfig{SwitchID::localhostTracker, true}) <
            m_fixture->store->availableConfigs().indexOf(SwitchConfig{SwitchID::deploys, true});
        // The expected strip joins the two titles with " · " in whichever order the store keeps
        // them, as read from their indexes in availableConfigs.
        const QString strip =
            localhostFirst ? localhost + QStringLiteral(" · ") + deploys : deploys + QStringLiteral(" · ") + localhost;
        QCOMPARE(m_fixture->find(QStringLiteral("previewStatusText"))->property("text").toString(), strip);
        QVERIFY(settings()->previewAccessibleName().contains(darkMode));
    }

    // A title wider than its tile wraps onto a second line at its full size rather than
    // shrinking onto one; only one that needs three lines shrinks, to fit two, uncut. With
    // each of the desktops' usual fonts, whose widths decide which titles wrap.
    void tileTitlesWrapAtFullSize_data()
    {
        QTest::addColumn<QString>("family");
        for (const QString &family : DesktopFonts::families())
            QTest::newRow(qPrintable(family)) << family;
    }
    void tileTitlesWrapAtFullSize()
    {
        QFETCH(QString, family);
        USE_DESKTOP_FONT(family);
        QVERIFY(m_fixture->load(kHarness));
        bool someWrap = false;
        for (const QString tile : {QStringLiteral("tile_pomodoro"), QStringLiteral("tile_darkMode"),
                                   QStringLiteral("tile_hideDesktopIcons"), QStringLiteral("tile_muteMicrophone")}) {
            // Takes the first tileTitle inside each tile. A title may not be cut and may use at
            // most two lines.
            QQuickItem *title = SettingsFixture::findAll(m_fixture->find(tile), QStringLiteral("tileTitle")).value(0);
            QVERIFY2(title, qPrintable(tile));
            const QString text = title->property("text").toString();
            QVERIFY2(!title->property("truncated").toBool(), qPrintable(text + QStringLiteral(" is cut")));
            QVERIFY(title->property("lineCount").toInt() <= 2);
            // The size it is drawn at, not the size asked for: full size whenever two lines
            // of the tile's width hold the title at that size, each word whole on its line.
            QFont font = title->property("font").value<QFont>();
            QCOMPARE(font.family(), family);
            // Measures at 11 px, the size the test requires when no shrinking is needed, to see
            // how the title would wrap in the tile's width.
            font.setPixelSize(11);
            const QFontMetricsF full(font);
            const qreal wrapped =
                full.boundingRect(QRectF(0, 0, title->width(), 1000), Qt::TextWordWrap, text).height();
            const int drawnSize =
                title->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
            bool wordsFit = true;
            for (const QString &word : text.split(QLatin1Char(' ')))
                wordsFit = wordsFit && full.horizontalAdvance(word) <= title->width();
            // Two lines hold the title when each word fits the width on its own and the wrapped
            // height is at most two line heights rounded up; a 13.4 px line allows 27 px. Then the
            // drawn size must be 11, otherwise 8 to 10.
            const bool twoLinesHold = wordsFit && wrapped <= std::ceil(2 * full.height());
            if (twoLinesHold)
                QVERIFY2(drawnSize == 11, qPrintable(QStringLiteral("%1 at %2 px, %3 high at full size in %4")
                                                         .arg(text)
                                                         .arg(drawnSize)
                                                         .arg(wrapped)
                                                         .arg(title->width())));
            else
                QVERIFY2(drawnSize >= 8 && drawnSize < 11, qPrintable(QString::number(drawnSize)));
            someWrap = someWrap || title->property("lineCount").toInt() == 2;
        }
        // At least one of the four titles must take two lines, so wrapping is exercised with each
        // font family.
        QVERIFY(someWrap);
    }

    void previewClockShowsNoSeconds()
    {
        // The C locale gives the clock a fixed format. The system locale is put back before the
        // check, because a failing QVERIFY2 returns at once and would leave the C locale set.
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_fixture->load(kHarness));
        const QString shown = m_fixture->find(QStringLiteral("previewClock"))->property("text").toString();
        QLocale::setDefault(QLocale::system());
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(shown).hasMatch(), qPrintable(shown));
    }

    void tabTogglesWriteTheirPreferences()
    {
        QVERIFY(m_fixture->load(kHarness));
        QQuickItem *codes = m_fixture->find(QStringLiteral("codesTabToggle"));
        QQuickItem *usage = m_fixture->find(QStringLiteral("usageTabToggle"));
        QVERIFY(codes->property("checked").toBool());
        QVERIFY(usage->property("checked").toBool());
        // Both toggles start checked with nothing stored. The click writes false to
        // codes.tabEnabled only, and usage.tabEnabled stays unset.
        m_fixture->click(codes);
        QCOMPARE(m_fixture->preferences.boolValue(QStringLiteral("codes.tabEnabled")), std::optional(false));
        QCOMPARE(m_fixture->preferences.boolValue(QStringLiteral("usage.tabEnabled")), std::nullopt);
        QVERIFY(!codes->property("checked").toBool());
    }
};

VARNELO_TEST_MAIN(TestCustomizeSettings)
#include "tst_customizesettings.moc"
