/*
 * Drives the General and About settings pages through SettingsFixture. Each page is loaded from
 * inline QML, and the tests check what it shows and what clicks and keys write back to the
 * preferences, the shortcut service, the autostart folder, the update service and the fixture's
 * journal. A fresh fixture is made before every test with True Tone marked unavailable. cleanup()
 * destroys the fixture and fails the test if any QML warning was collected since
 * QmlWarnings::install() ran in initTestCase. The default locale is fixed to US English, so counts
 * print with a comma, as in 1,234. Items are looked up by objectName, so renaming one in the QML
 * breaks the matching test.
 */
#include "core/LoginItemController.h"
#include "core/MenuBarIcon.h"
#include "core/ShortcutBinder.h"
#include "settings/RelativeDate.h"
#include "settings/SettingsFixture.h"
#include "support/KeyboardReach.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

namespace {

// Each page fills a 565 × 512 window, so the pixel checks and the tab order always see the page at
// the same size.
const QByteArray kGeneral = R"(
import QtQuick
import Varnelo.Settings

Window {
    width: 565
    height: 512
    visible: true

    GeneralSettingsTab {
        anchors.fill: parent
    }
}
)";

const QByteArray kAbout = R"(
import QtQuick
import Varnelo.Settings

Window {
    width: 565
    height: 512
    visible: true

    AboutSettingsTab {
        anchors.fill: parent
    }
}
)";

// Reads the number shown by a stat tile: the text of the first descendant named value under the
// named item. Missing pieces return marker strings instead of crashing, so a failed QCOMPARE
// prints which part is absent.
QString figure(SettingsFixture &fixture, const QString &name)
{
    QQuickItem *stat = fixture.find(name);
    if (!stat)
        return QStringLiteral("<missing>");
    const QList<QQuickItem *> values = SettingsFixture::findAll(stat, QStringLiteral("value"));
    // Only the first match is read, so a tile with several value items reports the first one
    // findAll yields.
    return values.isEmpty() ? QStringLiteral("<no value>") : values.first()->property("text").toString();
}

} // namespace

// The General and About pages against the real switch store, update service and login
// item, with the figures written in US English.
class TestGeneralSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SettingsFixture> m_fixture;

    // Five of the fourteen available switches shown; True Tone is not available here.
    void showFive()
    {
        // Every case in allCases is written, so switches not in this set are switched off rather
        // than left at their stored state.
        const std::set<SwitchID> shown{SwitchID::darkMode, SwitchID::mirror, SwitchID::pomodoro, SwitchID::keepAwake,
                                       SwitchID::deploys};
        for (SwitchID id : SwitchIDs::allCases)
            m_fixture->store->setEnabled(shown.count(id) > 0, id);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QmlWarnings::install();
        // Set once for the whole run, before any page formats a number.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Each test starts from its own fixture with True Tone given as the unavailable switch, which
    // is why the counts below are out of 14.
    void init() { m_fixture = std::make_unique<SettingsFixture>(std::set<SwitchID>{SwitchID::trueTone}); }

    void cleanup()
    {
        m_fixture.reset();
        const QStringList warnings = QmlWarnings::take();
        // Any QML warning collected during the test fails it, and all the warnings are joined into
        // the failure message.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // The card is lit from its top-leading corner: the colour falls off with the distance
    // from it, along the top edge as well as down the side.
    void heroCardGradientIsRadial()
    {
        QVERIFY(m_fixture->load(kGeneral));
        QQuickItem *card = m_fixture->find(QStringLiteral("heroBackground"));
        QVERIFY(card);
        const QImage image = m_fixture->window->grabWindow();
        const auto colourAt = [&](qreal x, qreal y) {
            // Card-local points are mapped into scene coordinates and scaled by the image's device
            // pixel ratio, because the grabbed image is in device pixels.
            const QPointF point = card->mapToScene(QPointF(x, y)) * image.devicePixelRatio();
            return image.pixelColor(point.toPoint());
        };
        // Sampling 24 points in from the corner and 8 from the far edges stays inside the card,
        // away from its border.
        const QColor corner = colourAt(24, 24);
        const QColor below = colourAt(24, card->height() - 8);
        const QColor across = colourAt(card->width() - 8, 24);
        // Near the corner: the light blue.
        QVERIFY2(qAbs(corner.redF() - 0.24) < 0.06 && qAbs(corner.blueF() - 1.0) < 0.06, qPrintable(corner.name()));
        // Down the short side the light blue holds; 500 px across it has turned deep blue.
        QVERIFY2(below.blueF() > 0.85, qPrintable(below.name()));
        QVERIFY2(across.blueF() < 0.55 && across.greenF() < 0.25, qPrintable(across.name()));
    }

    void heroCardFigures()
    {
        showFive();
        // A flip count of 1234 is expected to show as 1,234 under the US locale.
        m_fixture->preferences.setInteger(SwitchStore::flipCountKey, 1234);
        // Hidden switches with a shortcut count; a switch not available here does not,
        // and the Deploys switch is looked up under its stored value.
        m_fixture->shortcuts->setShortcut(QStringLiteral("switch.emptyTrash"), QStringLiteral("Ctrl+Alt+T"));
        m_fixture->shortcuts->setShortcut(QStringLiteral("switch.coolifyDeploys"), QStringLiteral("Ctrl+Alt+Y"));
        // Of these three shortcuts, only the first two count toward the expected figure of 2.
        m_fixture->shortcuts->setShortcut(QStringLiteral("switch.trueTone"), QStringLiteral("Ctrl+Alt+U"));
        QVERIFY(m_fixture->load(kGeneral));

        QCOMPARE(figure(*m_fixture, QStringLiteral("flipsFigure")), QStringLiteral("1,234"));
        // The five switches left on by showFive, out of the 14 available ones.
        QCOMPARE(figure(*m_fixture, QStringLiteral("switchesOnFigure")), QStringLiteral("5/14"));
        QCOMPARE(figure(*m_fixture, QStringLiteral("shortcutsFigure")), QStringLiteral("2"));

        // The card follows the store and the flip count while it is shown.
        for (SwitchID id : {SwitchID::screenSaver, SwitchID::nightShift, SwitchID::emptyTrash, SwitchID::cleanMac})
            m_fixture->store->setEnabled(true, id);
        // Four more switches on gives 5 + 4 = 9 of 14. The figures update on the loaded page
        // without a reload.
        m_fixture->preferences.setInteger(SwitchStore::flipCountKey, 1235);
        QCOMPARE(figure(*m_fixture, QStringLiteral("switchesOnFigure")), QStringLiteral("9/14"));
        QCOMPARE(figure(*m_fixture, QStringLiteral("flipsFigure")), QStringLiteral("1,235"));
        // Clearing one of the two counted shortcuts drops the figure to 1.
        m_fixture->services->clearShortcut(QStringLiteral("emptyTrash"));
        QCOMPARE(figure(*m_fixture, QStringLiteral("shortcutsFigure")), QStringLiteral("1"));
    }

    void iconStripWritesTheChoice()
    {
        // rocket names no icon, so every button must start unselected; the loop checks each case
        // in allCases.
        m_fixture->preferences.setString(MenuBarIcons::preferenceKey, QStringLiteral("rocket"));
        QVERIFY(m_fixture->load(kGeneral));
        for (MenuBarIcon icon : MenuBarIcons::allCases) {
            QQuickItem *button = m_fixture->find(QStringLiteral("menuBarIcon_") + MenuBarIcons::rawValue(icon));
            QVERIFY(button);
            QVERIFY2(!button->property("isSelected").toBool(), "a value naming no icon selects none");
        }
        // A single click writes the icon's raw value to the preference and marks that button
        // selected.
        m_fixture->click(m_fixture->find(QStringLiteral("menuBarIcon_bolt")));
        QCOMPARE(m_fixture->preferences.stringValue(MenuBarIcons::preferenceKey),
                 std::optional(QStringLiteral("bolt")));
        QVERIFY(m_fixture->find(QStringLiteral("menuBarIcon_bolt"))->property("isSelected").toBool());
    }

    // Tab reaches the icon choices and the card's button; each shows its ring, and Space,
    // Return or Enter does what a click does.
    void theKeyboardPressesTheGeneralButtons_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("journal");
        QTest::newRow("an icon by Space")
            << QStringLiteral("menuBarIcon_bolt") << Qt::Key_Space << QStringLiteral("bolt") << QStringList{};
        QTest::newRow("an icon by Return")
            << QStringLiteral("menuBarIcon_bolt") << Qt::Key_Return << QStringLiteral("bolt") << QStringList{};
        QTest::newRow("an icon by Enter")
            << QStringLiteral("menuBarIcon_bolt") << Qt::Key_Enter << QStringLiteral("bolt") << QStringList{};
        // The update button leaves the stored icon at rocket and records activate in the journal,
        // while the icon rows record nothing.
        QTest::newRow("Check for Updates by Return")
            << QStringLiteral("heroUpdateButton") << Qt::Key_Return << QStringLiteral("rocket")
            << QStringList{QStringLiteral("activate")};
        QTest::newRow("Check for Updates by Space")
            << QStringLiteral("heroUpdateButton") << Qt::Key_Space << QStringLiteral("rocket")
            << QStringList{QStringLiteral("activate")};
    }
    void theKeyboardPressesTheGeneralButtons()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        QFETCH(QString, icon);
        QFETCH(QStringList, journal);
        m_fixture->preferences.setString(MenuBarIcons::preferenceKey, QStringLiteral("rocket"));
        QVERIFY(m_fixture->load(kGeneral));
        QQuickItem *target = m_fixture->find(control);
        // The ring must be hidden before Tab reaches the control, so a ring that shows from the
        // start cannot pass.
        QVERIFY(!focusRingShown(target));
        QVERIFY(tabTo(m_fixture->window.get(), target));
        QVERIFY(focusRingShown(target));

        // The key goes to the window and reaches whichever item Tab left focused.
        QTest::keyClick(m_fixture->window.get(), key);
        // The preference now holds the chosen icon, or the unchanged rocket for the update button.
        QCOMPARE(m_fixture->preferences.stringValue(MenuBarIcons::preferenceKey), std::optional(icon));
        // Comparing the whole journal also fails any extra entry the key press causes.
        QCOMPARE(m_fixture->journal.entries, journal);
    }

    void iconStripButtonsShowTheirTitleOnHover()
    {
        QVERIFY(m_fixture->load(kGeneral));
        QQuickItem *power = m_fixture->find(QStringLiteral("menuBarIcon_power"));
        QVERIFY(power);
        QTest::mouseMove(m_fixture->window.get(), m_fixture->centre(power));
        // The tooltip is drawn in the window's overlay, above the page.
        auto shownTip = [this]() -> QString {
            QList<QQuickItem *> pending = m_fixture->window->contentItem()->childItems();
            while (!pending.isEmpty()) {
                QQuickItem *item = pending.takeFirst();
                if (!item->isVisible())
                    continue;
                if (QByteArray(item->metaObject()->className()).contains("Overlay")) {
                    QList<QQuickItem *> inside = item->childItems();
                    while (!inside.isEmpty()) {
                        QQuickItem *shown = inside.takeFirst();
                        if (!shown->isVisible())
                            continue;
                        const QString text = shown->property("text").toString();
                        if (!text.isEmpty())
                            return text;
                        inside.append(shown->childItems());
                    }
                    // An overlay with no text ends the search of that branch; its children are not
                    // added to pending.
                    continue;
                }
                pending.append(item->childItems());
            }
            return {};
        };
        // QTRY_COMPARE polls, so a tooltip that appears some time after the hover still passes.
        QTRY_COMPARE(shownTip(), QStringLiteral("Power"));
    }

    void startAtLoginWritesTheAutostartEntry()
    {
        QVERIFY(m_fixture->load(kGeneral));
        QQuickItem *toggle = m_fixture->find(QStringLiteral("startAtLoginToggle"));
        QVERIFY(!toggle->property("checked").toBool());
        m_fixture->click(toggle);
        // The entry is looked up under the fixture's autostart folder, using the controller's file
        // name.
        const QString entry = QDir(m_fixture->autostart.path()).filePath(LoginItemController::entryFileName);
        // Both the file and the toggle state are polled, because they may follow the click
        // asynchronously.
        QTRY_VERIFY(QFile::exists(entry));
        QTRY_VERIFY(toggle->property("checked").toBool());
        // On success the error label stays hidden.
        QVERIFY(!m_fixture->find(QStringLiteral("loginItemError"))->isVisible());
    }

    void aFailedLoginItemShowsItsError()
    {
        // The autostart folder cannot be made: a file is in its place.
        QFile blocker(m_fixture->autostart.path());
        // The folder is removed and an empty file is created at its path, so creating the
        // autostart folder fails.
        QVERIFY(QDir(m_fixture->autostart.path()).removeRecursively());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(m_fixture->load(kGeneral));
        m_fixture->click(m_fixture->find(QStringLiteral("startAtLoginToggle")));
        QQuickItem *error = m_fixture->find(QStringLiteral("loginItemError"));
        QTRY_VERIFY(error->isVisible());
        // The message is a fixed prefix followed by the failure's details, and the toggle falls
        // back to unchecked.
        QVERIFY(error->property("text").toString().startsWith(QStringLiteral("Couldn't enable Start at Login: ")));
        QVERIFY(!m_fixture->find(QStringLiteral("startAtLoginToggle"))->property("checked").toBool());
        // The blocking file is removed so that it does not outlive the test.
        QFile::remove(m_fixture->autostart.path());
    }

    // Where the build names no update source nothing can be checked: the switch shows off
    // and takes no click, whatever was chosen, and its caption says why; the choice itself
    // is kept. With a source it shows the choice and changes it.
    void automaticChecksNeedAnUpdateSource_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("caption");
        // Without a feed the toggle shows unchecked and disabled. With one, automatic checks start
        // on and the caption reads Never checked.
        QTest::newRow("no update source") << QString() << false << "No update source is configured.";
        QTest::newRow("an update source") << "https://updates.invalid/varnelo.json" << true << "Never checked";
    }
    void automaticChecksNeedAnUpdateSource()
    {
        QFETCH(QString, feed);
        QFETCH(bool, on);
        QFETCH(QString, caption);
        if (!feed.isEmpty())
            m_fixture->useUpdateFeed(feed);
        QVERIFY(m_fixture->load(kGeneral));
        QQuickItem *toggle = m_fixture->find(QStringLiteral("checkAutomaticallyToggle"));
        QVERIFY(toggle);
        QCOMPARE(toggle->property("checked").toBool(), on);
        QCOMPARE(toggle->isEnabled(), on);
        // The row's caption: a text without a name of its own.
        bool captionShown = false;
        // findAll is called with an empty name to reach the caption, which has no objectName; it
        // counts only if an item with matching text is visible.
        for (QQuickItem *text : SettingsFixture::findAll(m_fixture->window->contentItem(), QString()))
            captionShown = captionShown || (text->property("text").toString() == caption && text->isVisible());
        QVERIFY2(captionShown, qPrintable(caption));

        // With a source, the click stores a value and turns automatic checks off. Without one, the
        // click changes nothing: no value is stored, and the service keeps its choice of on. The
        // toggle ends unchecked in both cases.
        m_fixture->click(toggle);
        QTRY_COMPARE(m_fixture->preferences.boolValue(UpdateService::automaticallyChecksKey).has_value(), on);
        QCOMPARE(m_fixture->updates->automaticallyChecksForUpdates(), !on);
        QCOMPARE(toggle->property("checked").toBool(), false);
        // Tab reaches the toggle only when it is enabled, that is, only with a source.
        QVERIFY(tabTo(m_fixture->window.get(), toggle) == on);
    }

    void updateRowFollowsTheUpdateService()
    {
        // Giving a feed enables the toggle; the caption reads Never checked as long as no check
        // date is stored.
        m_fixture->useUpdateFeed(QStringLiteral("https://updates.invalid/varnelo.json"));
        QCOMPARE(m_fixture->services->lastCheckedCaption(), QStringLiteral("Never checked"));
        m_fixture->updates->setAutomaticallyChecksForUpdates(false);
        QVERIFY(m_fixture->load(kGeneral));
        QQuickItem *toggle = m_fixture->find(QStringLiteral("checkAutomaticallyToggle"));
        QVERIFY(!toggle->property("checked").toBool());
        m_fixture->click(toggle);
        QTRY_VERIFY(m_fixture->updates->automaticallyChecksForUpdates());

        // A check date three hours before the fixture's clock turns the caption into 3 hours ago,
        // read without reloading.
        m_fixture->preferences.setDate(UpdateService::lastCheckDateKey, m_fixture->clock.now().addSecs(-3 * 3600));
        QCOMPARE(m_fixture->services->lastCheckedCaption(), QStringLiteral("Last checked 3 hours ago"));
    }

    void relativeDates_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << qint64(20) << QStringLiteral("just now");
        // 61 seconds already reads as 1 minute, 30 hours as yesterday rather than in hours, 8 days
        // as last week, 15 days as 2 weeks, 70 days as 2 months and 400 days as last year.
        QTest::newRow("one minute") << qint64(61) << QStringLiteral("1 minute ago");
        QTest::newRow("minutes") << qint64(5 * 60) << QStringLiteral("5 minutes ago");
        QTest::newRow("hours") << qint64(2 * 3600) << QStringLiteral("2 hours ago");
        QTest::newRow("yesterday") << qint64(30 * 3600) << QStringLiteral("yesterday");
        QTest::newRow("days") << qint64(3 * 86400) << QStringLiteral("3 days ago");
        QTest::newRow("last week") << qint64(8 * 86400) << QStringLiteral("last week");
        QTest::newRow("weeks") << qint64(15 * 86400) << QStringLiteral("2 weeks ago");
        QTest::newRow("months") << qint64(70 * 86400) << QStringLiteral("2 months ago");
        QTest::newRow("last year") << qint64(400 * 86400) << QStringLiteral("last year");
    }
    void relativeDates()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        // now is fixed, so the expected texts do not depend on when the test runs; each row
        // subtracts its own seconds from it.
        const QDateTime now(QDate(2026, 3, 12), QTime(12, 0), Qt::LocalTime);
        QCOMPARE(RelativeDate::named(now.addSecs(-secondsAgo), now), text);
    }

    void aboutShowsVersionFiguresAndLinks()
    {
        showFive();
        m_fixture->preferences.setInteger(SwitchStore::flipCountKey, 1234);
        QVERIFY(m_fixture->load(kAbout));
        // The version text comes from SettingsServices, the same text the report draft carries
        // below.
        QCOMPARE(m_fixture->find(QStringLiteral("aboutVersion"))->property("text").toString(),
                 QStringLiteral("Version ") + SettingsServices::versionText());
        QCOMPARE(figure(*m_fixture, QStringLiteral("flipsTile")), QStringLiteral("1,234"));
        // Hidden switches count; the unavailable one does not.
        QCOMPARE(figure(*m_fixture, QStringLiteral("availableTile")), QStringLiteral("14"));

        // One click records exactly one draft, and both its subject and the end of its body carry
        // the version.
        m_fixture->click(m_fixture->find(QStringLiteral("reportProblem")));
        QCOMPARE(m_fixture->journal.drafts.size(), 1);
        const SupportContact::Draft draft = m_fixture->journal.drafts.first();
        QCOMPARE(draft.subject,
                 QStringLiteral("Varnelo ") + SettingsServices::versionText() + QStringLiteral(": problem report"));
        QVERIFY(draft.body.endsWith(QStringLiteral("Varnelo ") + SettingsServices::versionText() +
                                    QStringLiteral(" · Debian GNU/Linux 12")));
    }

    // Where no mail app takes the report, the page says so and gives the address to copy.
    void aProblemReportWithoutAMailAppGivesTheAddress()
    {
        // The journal reports no mail client, so the click still logs compose but the page then
        // shows the note.
        m_fixture->journal.hasMailClient = false;
        QVERIFY(m_fixture->load(kAbout));
        QQuickItem *note = m_fixture->find(QStringLiteral("noMailClientNote"));
        QVERIFY(!note->isVisible());

        m_fixture->click(m_fixture->find(QStringLiteral("reportProblem")));
        QCOMPARE(m_fixture->journal.entries, QStringList{QStringLiteral("compose")});
        QTRY_VERIFY(note->isVisible());
        QCOMPARE(m_fixture->find(QStringLiteral("supportAddress"))->property("text").toString(),
                 SupportContact::address());
        // The clipboard is cleared first, so the comparison proves that the copy button wrote the
        // address.
        QGuiApplication::clipboard()->clear();
        m_fixture->click(m_fixture->find(QStringLiteral("copySupportAddress")));
        QCOMPARE(QGuiApplication::clipboard()->text(), SupportContact::address());

        // A report a mail app takes clears the note.
        m_fixture->journal.hasMailClient = true;
        // A second report made with a mail client present hides the note again.
        m_fixture->click(m_fixture->find(QStringLiteral("reportProblem")));
        QTRY_VERIFY(!note->isVisible());
    }

    // The mark stands on a blue shadow that falls below it.
    void theAboutMarkCastsItsShadow()
    {
        QVERIFY(m_fixture->load(kAbout));
        QQuickItem *mark = m_fixture->find(QStringLiteral("aboutMark"));
        QVERIFY(mark);
        const QImage image = mark->window()->grabWindow();
        QVERIFY(!image.isNull());
        const auto at = [&](qreal x, qreal y) { return image.pixelColor(mark->mapToScene(QPointF(x, y)).toPoint()); };
        // Blueness: how far blue stands above red.
        const auto blueness = [](const QColor &colour) { return colour.blueF() - colour.redF(); };
        // The page's ground, left of the mark beyond any shadow.
        const QColor ground = image.pixelColor(2, mark->mapToScene(QPointF(0, mark->height() / 2)).toPoint().y());
        const QColor below = at(mark->width() / 2, mark->height() + 3);
        const QColor above = at(mark->width() / 2, -3);
        // Below the mark must be at least 0.15 bluer than that ground.
        QVERIFY2(blueness(below) > blueness(ground) + 0.15, qPrintable(below.name() + " on " + ground.name()));
        // Moved down: more of it below the mark than above.
        QVERIFY2(blueness(below) > blueness(above), qPrintable(below.name() + " / " + above.name()));
    }

    void checkForUpdatesActivatesFirst()
    {
        // Called with no page loaded: activation is logged before the check runs.
        m_fixture->services->checkForUpdates();
        QCOMPARE(m_fixture->journal.entries, QStringList{QStringLiteral("activate")});
        // Without a feed the check ends at once with "no update source".
        QTRY_COMPARE(m_fixture->updates->lastResult().kind(), UpdateCheckResult::Kind::NoUpdateSource);
    }

    // Tab reaches the About page's links and its button; each shows its ring, and Space,
    // Return or Enter does what a click does.
    void theKeyboardPressesTheAboutLinks_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("entry");
        // The website entry is matched only by its prefix, since the entry carries more text after
        // open.
        QTest::newRow("Website by Return")
            << QStringLiteral("websiteLink") << Qt::Key_Return << QStringLiteral("open ");
        QTest::newRow("Report a Problem by Space")
            << QStringLiteral("reportProblem") << Qt::Key_Space << QStringLiteral("compose");
        QTest::newRow("Report a Problem by Enter")
            << QStringLiteral("reportProblem") << Qt::Key_Enter << QStringLiteral("compose");
        QTest::newRow("Check for Updates by Return")
            << QStringLiteral("updateButton") << Qt::Key_Return << QStringLiteral("activate");
        QTest::newRow("Check for Updates by Space")
            << QStringLiteral("updateButton") << Qt::Key_Space << QStringLiteral("activate");
    }
    void theKeyboardPressesTheAboutLinks()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        QFETCH(QString, entry);
        QVERIFY(m_fixture->load(kAbout));
        QQuickItem *target = m_fixture->find(control);
        // As on the General page, the ring must appear only once Tab has reached the control.
        QVERIFY(!focusRingShown(target));
        QVERIFY(tabTo(m_fixture->window.get(), target));
        QVERIFY(focusRingShown(target));

        QTest::keyClick(m_fixture->window.get(), key);
        // Exactly one journal entry per key press, so a key handled twice fails.
        QCOMPARE(m_fixture->journal.entries.size(), 1);
        QVERIFY2(m_fixture->journal.entries.first().startsWith(entry), qPrintable(m_fixture->journal.entries.first()));
    }
};

VARNELO_TEST_MAIN(TestGeneralSettings)
#include "tst_generalsettings.moc"
