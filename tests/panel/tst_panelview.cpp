#include "core/AppPreferences.h"
#include "core/ChangeNotifications.h"
#include "core/PanelPresence.h"
#include "core/SwitchListModel.h"
#include "core/SwitchStore.h"
#include "panel/PanelTabSelection.h"
#include "panel/PanelTabState.h"
#include "panel/SwitchRefreshWatch.h"
#include "panel/ViewSingletons.h"
#include "platform/Preferences.h"
#include "platform/QmlSignalRelay.h"
#include "support/FakeSwitch.h"
#include "support/TestMain.h"
#include "switches/MirrorPreviewState.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <set>

// The views' modules are linked statically; this registers their C++ types with every engine.
Q_IMPORT_QML_PLUGIN(Varnelo_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_Switches_MirrorPlugin)

// makePanel() stops the test when the panel cannot be built.
#define MAKE_PANEL(...)                                                                                                \
    do {                                                                                                               \
        makePanel(__VA_ARGS__);                                                                                        \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {

// The panel as its window hosts it: 404 wide, its card 22 in from either side.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Core
import Varnelo.Panel

Window {
    id: window

    required property SwitchStore store
    required property PanelPresence presence
    // Every height the panel reported, and how many it had reported when it was built.
    property list<real> reportedHeights
    property int reportsWhenBuilt: -1

    width: 404
    height: 900
    visible: true
    color: "transparent"

    Component.onCompleted: window.reportsWhenBuilt = window.reportedHeights.length

    PanelView {
        objectName: "panel"
        anchors.fill: parent
        presence: window.presence
        switchStore: window.store

        onContentHeightDidChange: height => window.reportedHeights.push(height)
    }
}
)";

const QString kEmptyText = QStringLiteral("All switches are hidden.\nOpen Customize to add some.");

// Records the order in which the panel's requests arrive.
class Requests : public QObject
{
    Q_OBJECT

public:
    QStringList journal;

public Q_SLOTS:
    void closePanel() { journal.append(QStringLiteral("close")); }
    void showSettings(const QString &tab) { journal.append(QStringLiteral("settings ") + tab); }
    void checkForUpdates() { journal.append(QStringLiteral("updates")); }
    void quitApplication() { journal.append(QStringLiteral("quit")); }
    void autoUnlock() { journal.append(QStringLiteral("unlock")); }
    void usagePanelOpened() { journal.append(QStringLiteral("usage opened")); }
};

// Fails the running test on any QML warning (a binding loop, a type error).
QtMessageHandler g_previousHandler = nullptr;
QStringList g_qmlWarnings;

void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String("loop"))))
        g_qmlWarnings.append(message);
    g_previousHandler(type, context, message);
}

} // namespace

class TestPanelView : public QObject
{
    Q_OBJECT

private:
    // Builds the store over one fake per switch, showing exactly `visible`, and the panel.
    void makePanel(const std::set<SwitchID> &visible)
    {
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        for (SwitchID id : SwitchIDs::allCases) {
            std::unique_ptr<FakeSwitch> fake = id == SwitchID::keepAwake
                                                   ? std::make_unique<FakeKeepAwakeSwitch>(id, applicationKindOf(id))
                                                   : std::make_unique<FakeSwitch>(id, applicationKindOf(id));
            m_fakes[id] = fake.get();
            switches.push_back(std::move(fake));
        }
        m_store = std::make_unique<SwitchStore>(std::move(switches), *m_storePreferences);
        for (SwitchID id : SwitchIDs::allCases)
            m_store->setEnabled(visible.count(id) > 0, id);

        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/tst_panelview/Harness.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *object = component.createWithInitialProperties(
            {{QStringLiteral("store"), QVariant::fromValue<QObject *>(m_store.get())},
             {QStringLiteral("presence"), QVariant::fromValue<QObject *>(&m_presence)}});
        QVERIFY2(object, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(object));
        QVERIFY(m_window);
        m_panel = m_window->findChild<QQuickItem *>(QStringLiteral("panel"));
        QVERIFY(m_panel);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The items under `parent` in the visual tree, depth first.
    static QList<QQuickItem *> visualDescendants(QQuickItem *parent)
    {
        QList<QQuickItem *> items;
        for (QQuickItem *child : parent->childItems()) {
            items.append(child);
            items.append(visualDescendants(child));
        }
        return items;
    }

    template <typename T = QQuickItem> T *item(const QString &objectName) const
    {
        return m_window ? m_window->findChild<T *>(objectName) : nullptr;
    }

    QObject *container() const { return m_panel->property("tabContainer").value<QObject *>(); }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    void connectRequests(Requests &requests, QObject *source)
    {
        connect(QmlSignalRelay::forSignal(source, "closePanel()"), &QmlSignalRelay::relayed, &requests,
                &Requests::closePanel);
        connect(QmlSignalRelay::forSignal(source, "showSettings(QString)"), &QmlSignalRelay::relayedString, &requests,
                &Requests::showSettings);
        connect(QmlSignalRelay::forSignal(source, "checkForUpdates()"), &QmlSignalRelay::relayed, &requests,
                &Requests::checkForUpdates);
        connect(QmlSignalRelay::forSignal(source, "quitApplication()"), &QmlSignalRelay::relayed, &requests,
                &Requests::quitApplication);
    }

    // Before any engine: what the views' singletons hand out.
    ViewSingletons m_singletons;
    // What the views read and write, fresh for each test and provided in place of the fixture's.
    std::unique_ptr<Preferences> m_viewPreferences;
    std::unique_ptr<AppPreferences> m_viewPreferenceSource;
    std::unique_ptr<Preferences> m_storePreferences;
    std::map<SwitchID, FakeSwitch *> m_fakes;
    std::unique_ptr<SwitchStore> m_store;
    PanelPresence m_presence;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_panel;

private Q_SLOTS:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(collectQmlWarnings); }

    void init()
    {
        // Each test's views start from empty preferences.
        m_viewPreferences = std::make_unique<Preferences>();
        m_viewPreferenceSource = std::make_unique<AppPreferences>(*m_viewPreferences);
        AppPreferences::provide(m_viewPreferenceSource.get());
        m_storePreferences = std::make_unique<Preferences>();
        m_presence.setVisible(false);
        g_qmlWarnings.clear();
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_store.reset();
        m_fakes.clear();
        m_storePreferences.reset();
        AppPreferences::provide(&m_singletons.viewPreferences);
        m_viewPreferenceSource.reset();
        m_viewPreferences.reset();
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
    }

    // The first positive height reaches the window on a later turn and frames the card
    // at once; a later height animates the frame; resizing the window to fit feeds back
    // nothing.
    void reportsItsHeightOnALaterTurn()
    {
        MAKE_PANEL({SwitchID::darkMode, SwitchID::keepAwake});
        // The panel measured itself while it was built, but reported nothing then.
        QCOMPARE(m_window->property("reportsWhenBuilt").toInt(), 0);
        const qreal first = m_panel->property("measuredHeight").toReal();
        QVERIFY(first > 0);
        QCOMPARE(m_panel->property("chromeHeight").toReal(), first);
        QQuickItem *frame = item(QStringLiteral("panelFrame"));
        QCOMPARE(frame->height(), first);
        // Each measurement made while the panel laid itself out is reported, the last one
        // being the settled height.
        const auto reported = [this] { return m_window->property("reportedHeights").value<QList<qreal>>(); };
        QTRY_VERIFY(!reported().isEmpty());
        QTRY_COMPARE(reported().last(), m_panel->property("measuredHeight").toReal());
        for (qreal height : reported())
            QVERIFY(height > 0);
        QSignalSpy reports(QmlSignalRelay::forSignal(m_panel, "contentHeightDidChange(double)"),
                           &QmlSignalRelay::relayedDouble);
        QTRY_COMPARE(frame->height(), m_panel->property("chromeHeight").toReal());
        const qreal settled = m_panel->property("measuredHeight").toReal();

        // The window does what the controller does: takes the height plus the margins.
        connect(QmlSignalRelay::forSignal(m_panel, "contentHeightDidChange(double)"), &QmlSignalRelay::relayedDouble,
                this, &TestPanelView::resizeWindowToFit);
        m_window->setHeight(qRound(settled) + 36);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 0);
        QCOMPARE(m_panel->property("measuredHeight").toReal(), settled);

        // Two more tiles make one more row: the frame follows with the layout spring (in
        // many steps, not one) and the height is reported.
        QSignalSpy frameSteps(frame, &QQuickItem::heightChanged);
        m_store->setEnabled(true, SwitchID::nightShift);
        m_store->setEnabled(true, SwitchID::pomodoro);
        QTRY_VERIFY(m_panel->property("measuredHeight").toReal() > settled);
        const qreal second = m_panel->property("measuredHeight").toReal();
        QCOMPARE(m_panel->property("chromeHeight").toReal(), second);
        QTRY_VERIFY(!reports.isEmpty());
        QTRY_COMPARE(reports.last().at(0).toReal(), second);
        QTRY_COMPARE(frame->height(), second);
        QVERIFY(frameSteps.count() > 1);
        QTRY_COMPARE(m_window->height(), qRound(second) + 36);

        // A height of 0 is ignored; an equal height is reported again and changes nothing.
        reports.clear();
        QVERIFY(QMetaObject::invokeMethod(m_panel, "contentHeightChanged", Q_ARG(double, 0)));
        QVERIFY(QMetaObject::invokeMethod(m_panel, "contentHeightChanged", Q_ARG(double, second)));
        QCOMPARE(reports.count(), 0);
        QVERIFY(reports.wait());
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.first().at(0).toReal(), second);
        QCOMPARE(frame->height(), second);
    }

    void emptyGridMessage_data()
    {
        QTest::addColumn<QList<SwitchID>>("visible");
        QTest::addColumn<bool>("showsMessage");
        QTest::addColumn<int>("tiles");

        QTest::newRow("every switch hidden") << QList<SwitchID>{} << true << 0;
        QTest::newRow("only the localhost tracker") << QList<SwitchID>{SwitchID::localhostTracker} << false << 0;
        QTest::newRow("only deploys") << QList<SwitchID>{SwitchID::deploys} << false << 0;
        QTest::newRow("one tile and the tracker")
            << QList<SwitchID>{SwitchID::mirror, SwitchID::localhostTracker} << false << 1;
    }

    void emptyGridMessage()
    {
        QFETCH(QList<SwitchID>, visible);
        QFETCH(bool, showsMessage);
        QFETCH(int, tiles);

        MAKE_PANEL(std::set<SwitchID>(visible.cbegin(), visible.cend()));
        auto *message = item(QStringLiteral("emptyMessage"));
        QVERIFY(message);
        QCOMPARE(message->property("text").toString(), kEmptyText);
        QTRY_COMPARE(message->isVisible(), showsMessage);
        QCOMPARE(item(QStringLiteral("tileGrid"))->property("tileCount").toInt(), tiles);

        // Showing a switch again takes the message away.
        m_store->setEnabled(true, SwitchID::darkMode);
        QTRY_VERIFY(!message->isVisible());
    }

    // The mirror card shows while the mirror is presented and its tile is visible; its
    // close button turns the Mirror switch off.
    void mirrorCardFollowsThePresentationAndItsTile()
    {
        MAKE_PANEL({SwitchID::darkMode, SwitchID::pomodoro});
        m_singletons.mirror.setPresented(true);
        const auto card = [this] { return item(QStringLiteral("mirrorPreviewCard")); };
        QVERIFY(!m_panel->property("showsMirrorPreview").toBool());
        QVERIFY(!card());

        const qreal without = m_panel->property("measuredHeight").toReal();
        m_store->setEnabled(true, SwitchID::mirror);
        QVERIFY(m_panel->property("showsMirrorPreview").toBool());
        QTRY_VERIFY(card());
        QCOMPARE(card()->height(), 192.0);
        // The card and its 8 pt gap; a second tile row came with the Mirror tile.
        QTRY_VERIFY(m_panel->property("measuredHeight").toReal() >= without + 192 + 8);

        // The frame clips pointer input too: let it grow to show the card.
        QTRY_COMPARE(item(QStringLiteral("panelFrame"))->height(), m_panel->property("chromeHeight").toReal());
        click(item(QStringLiteral("hideMirrorButton")));
        QTRY_COMPARE(m_fakes[SwitchID::mirror]->requests, QList<bool>{false});
        m_singletons.mirror.setPresented(false);
        QTRY_VERIFY(!card());
    }

    void alertShowsTheErrorAndOkClearsIt_data()
    {
        QTest::addColumn<std::optional<QString>>("recovery");

        QTest::newRow("with a recovery") << std::optional<QString>(QStringLiteral("Allow it in the settings."));
        QTest::newRow("without a recovery") << std::optional<QString>();
    }

    void alertShowsTheErrorAndOkClearsIt()
    {
        QFETCH(std::optional<QString>, recovery);

        MAKE_PANEL({SwitchID::darkMode, SwitchID::nightShift});
        auto *alert = item<QObject>(QStringLiteral("switchErrorAlert"));
        QVERIFY(alert);
        QVERIFY(!alert->property("visible").toBool());

        // Outside text is shown as it is, markup included.
        const QString message = QStringLiteral("Couldn't change <b>Dark Mode</b>.");
        m_fakes[SwitchID::darkMode]->failWith(message, recovery);
        QSignalSpy errors(m_store.get(), &SwitchStore::lastErrorChanged);
        m_store->setSwitch(QStringLiteral("darkMode"), true);
        QTRY_VERIFY(m_store->lastError().has_value());
        QTRY_VERIFY(alert->property("opened").toBool());
        QCOMPARE(alert->property("message").toString(), message);
        QCOMPARE(alert->property("recovery").toString(), recovery.value_or(QString()));

        auto *okButton = item(QStringLiteral("alertOkButton"));
        QVERIFY(okButton);
        QCOMPARE(okButton->property("text").toString(), QStringLiteral("OK"));
        click(okButton);
        QTRY_VERIFY(!m_store->lastError().has_value());
        QTRY_VERIFY(!alert->property("visible").toBool());

        // A newer failure is a new alert.
        m_fakes[SwitchID::nightShift]->failWith(QStringLiteral("Night Shift failed."), std::nullopt);
        m_store->setSwitch(QStringLiteral("nightShift"), true);
        QTRY_VERIFY(alert->property("opened").toBool());
        QCOMPARE(alert->property("message").toString(), QStringLiteral("Night Shift failed."));
        QCOMPARE(alert->property("recovery").toString(), QString());
        click(item(QStringLiteral("alertOkButton")));
        QTRY_VERIFY(!m_store->lastError().has_value());
    }

    // Keep Awake changes and the focus timer's start and end re-read the switches; the
    // timer's first value and its ticks do not.
    void refreshesOnKeepAwakeAndFocusPeriods()
    {
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        auto fake = std::make_unique<FakeSwitch>(SwitchID::darkMode, SwitchKind::toggle);
        FakeSwitch *darkMode = fake.get();
        switches.push_back(std::move(fake));
        SwitchStore store(std::move(switches), *m_storePreferences);
        const int atStart = darkMode->reads;

        SwitchRefreshWatch watch;
        watch.setChanges(&m_singletons.viewChanges);
        watch.setStore(&store);
        watch.setPomodoroRunning(true);
        QCOMPARE(darkMode->reads, atStart);
        watch.setPomodoroRunning(true);
        QCOMPARE(darkMode->reads, atStart);
        watch.setPomodoroRunning(false);
        QTRY_COMPARE(darkMode->reads, atStart + 1);
        watch.setPomodoroRunning(true);
        QTRY_COMPARE(darkMode->reads, atStart + 2);

        m_singletons.changes.postKeepAwakeStateDidChange();
        QTRY_COMPARE(darkMode->reads, atStart + 3);
    }

    // The picker is there only with two or more tabs; the tab's content and the footer
    // follow the tab in effect.
    void tabsDecidePickerContentAndFooter()
    {
        m_viewPreferences->setBool(PanelTabState::codesEnabledKey, false);
        m_viewPreferences->setBool(PanelTabState::usageEnabledKey, false);
        m_viewPreferences->setString(PanelTabState::selectedTabKey, QStringLiteral("usage"));
        MAKE_PANEL({SwitchID::darkMode});
        QObject *tabs = container();
        QCOMPARE(tabs->property("tab").toString(), QStringLiteral("controls"));
        QVERIFY(!item(QStringLiteral("pickerRow"))->isVisible());
        QVERIFY(item(QStringLiteral("tileGrid")));
        QCOMPARE(item(QStringLiteral("modeCapsule"))->property("title").toString(), QStringLiteral("Customize"));
        const qreal withoutPicker = m_panel->property("measuredHeight").toReal();

        Requests requests;
        connect(QmlSignalRelay::forSignal(tabs, "usagePanelOpened()"), &QmlSignalRelay::relayed, &requests,
                &Requests::usagePanelOpened);
        m_presence.setVisible(true);
        m_viewPreferences->setBool(PanelTabState::usageEnabledKey, true);
        QCOMPARE(tabs->property("tab").toString(), QStringLiteral("usage"));
        QCOMPARE(requests.journal, QStringList{QStringLiteral("usage opened")});
        QVERIFY(item(QStringLiteral("pickerRow"))->isVisible());
        // The Usage tab has no content of its own yet: nothing of the Controls tab stays.
        QTRY_VERIFY(!item(QStringLiteral("tileGrid")));
        QCOMPARE(item(QStringLiteral("modeCapsule"))->property("title").toString(), QStringLiteral("Refresh"));
        QCOMPARE(item(QStringLiteral("modeIcon"))->property("help").toString(), QStringLiteral("Manage accounts"));
        tabs->setProperty("usageIsRefreshing", true);
        QCOMPARE(item(QStringLiteral("modeCapsule"))->property("title").toString(), QStringLiteral("Refreshing…"));
        QVERIFY(!item(QStringLiteral("modeCapsule"))->isEnabled());
        QVERIFY(item(QStringLiteral("modeIcon"))->isEnabled());

        // Showing the panel again on the Usage tab asks for fresh figures again.
        m_presence.setVisible(false);
        m_presence.setVisible(true);
        QCOMPARE(requests.journal.count(QStringLiteral("usage opened")), 2);

        // The picker's Controls segment stores the choice.
        QQuickItem *picker = item(QStringLiteral("pickerRow"));
        QQuickItem *controlsSegment = nullptr;
        for (QQuickItem *candidate : visualDescendants(picker)) {
            if (candidate->property("modelData").toString() == QLatin1String("controls"))
                controlsSegment = candidate;
        }
        click(controlsSegment);
        QTRY_COMPARE(m_viewPreferences->stringValue(PanelTabState::selectedTabKey), QStringLiteral("controls"));
        QCOMPARE(tabs->property("tab").toString(), QStringLiteral("controls"));
        QTRY_VERIFY(item(QStringLiteral("tileGrid")));
        QTRY_VERIFY(m_panel->property("measuredHeight").toReal() > withoutPicker);
    }

    // The views follow and write the preferences their owner provided; another store in
    // the same process, however it changes, never reaches them.
    void viewsKeepToTheProvidedPreferences()
    {
        m_viewPreferences->setBool(PanelTabState::codesEnabledKey, false);
        m_viewPreferences->setBool(PanelTabState::usageEnabledKey, false);
        MAKE_PANEL({SwitchID::darkMode});
        QObject *tabs = container();

        Preferences &other = m_singletons.preferences;
        other.setBool(PanelTabState::usageEnabledKey, true);
        other.setString(PanelTabState::selectedTabKey, QStringLiteral("codes"));
        QCOMPARE(tabs->property("tab").toString(), QStringLiteral("controls"));
        QVERIFY(!item(QStringLiteral("pickerRow"))->isVisible());

        m_viewPreferences->setBool(PanelTabState::usageEnabledKey, true);
        QVERIFY(item(QStringLiteral("pickerRow"))->isVisible());
        auto *selection = tabs->findChild<PanelTabSelection *>();
        QVERIFY(selection);
        selection->select(QStringLiteral("usage"));
        QCOMPARE(m_viewPreferences->stringValue(PanelTabState::selectedTabKey), QStringLiteral("usage"));
        QCOMPARE(tabs->property("tab").toString(), QStringLiteral("usage"));
        QCOMPARE(other.stringValue(PanelTabState::selectedTabKey), QStringLiteral("codes"));

        other.remove(PanelTabState::usageEnabledKey);
        other.remove(PanelTabState::selectedTabKey);
    }

    void footerButtonsAskTheHost_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("Settings") << "settingsButton" << QStringList{"close", "settings general"};
        QTest::newRow("Check for Updates") << "updatesButton" << QStringList{"close", "updates"};
        QTest::newRow("Customize") << "modeCapsule" << QStringList{"close", "settings customize"};
        // Quitting leaves the panel as it is.
        QTest::newRow("Quit Varnelo") << "modeIcon" << QStringList{"quit"};
    }

    void footerButtonsAskTheHost()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, expected);

        m_viewPreferences->setBool(PanelTabState::codesEnabledKey, false);
        m_viewPreferences->setBool(PanelTabState::usageEnabledKey, false);
        MAKE_PANEL({SwitchID::darkMode});
        Requests requests;
        connectRequests(requests, m_panel);
        click(item(button));
        QTRY_COMPARE(requests.journal, expected);
    }

    // Tab moves through the panel's buttons, tiles included, and Space or Return presses one.
    void theKeyboardReachesAndPressesTheTiles()
    {
        MAKE_PANEL({SwitchID::darkMode, SwitchID::screenSaver});
        m_panel->forceActiveFocus();
        QTRY_VERIFY(m_panel->hasActiveFocus());
        const auto tileOf = [](QQuickItem *focused) -> QString {
            for (QQuickItem *at = focused; at; at = at->parentItem()) {
                if (at->objectName() == QLatin1String("tileButton") && at->parentItem())
                    return at->parentItem()->property("title").toString();
            }
            return {};
        };
        QStringList reached;
        for (int press = 0; press < 30 && reached.size() < 2; ++press) {
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
            const QString title = tileOf(m_window->activeFocusItem());
            if (!title.isEmpty() && !reached.contains(title))
                reached.append(title);
        }
        QCOMPARE(reached, (QStringList{QStringLiteral("Dark Mode"), QStringLiteral("Screen Saver")}));

        QTest::keyClick(m_window.get(), Qt::Key_Space);
        QTRY_COMPARE(m_fakes.at(SwitchID::screenSaver)->requests, QList<bool>{true});
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_COMPARE(m_fakes.at(SwitchID::screenSaver)->requests, (QList<bool>{true, true}));
    }

    // A focus ring shows where the keyboard moved the focus, and nowhere after the panel
    // is opened again and clicked, whichever control Tab had reached before; the
    // onboarding's highlight is the tile's own border, not a ring.
    void aRingShowsOnlyWhereTheKeyboardMovedTheFocus()
    {
        MAKE_PANEL({SwitchID::darkMode, SwitchID::pomodoro, SwitchID::screenSaver});
        m_storePreferences->setBool(SwitchListModel::highlightKey, true);
        m_viewPreferences->setBool(SwitchListModel::highlightKey, true);
        const auto shownRings = [this] {
            QStringList shown;
            for (QQuickItem *at : visualDescendants(m_window->contentItem())) {
                if (QString::fromLatin1(at->metaObject()->className()).startsWith(QLatin1String("FocusRing")) &&
                    at->isVisible() && at->parentItem() && at->parentItem()->isVisible())
                    shown.append(QString::fromLatin1(at->parentItem()->metaObject()->className()) + QLatin1Char(':') +
                                 at->parentItem()->objectName());
            }
            return shown;
        };
        // As the panel's window opens and closes it: the presence follows the window.
        const auto openWithAClick = [&] {
            m_presence.setVisible(false);
            m_window->hide();
            m_window->show();
            m_presence.setVisible(true);
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
            click(item(QStringLiteral("panel")));
        };
        openWithAClick();
        QCOMPARE(shownRings(), QStringList());
        for (int presses = 1; presses <= 12; ++presses) {
            for (int press = 0; press < presses; ++press)
                QTest::keyClick(m_window.get(), Qt::Key_Tab);
            QCOMPARE(shownRings().size(), 1);
            openWithAClick();
            QVERIFY2(shownRings().isEmpty(), qPrintable(QString::number(presses) + QStringLiteral(" presses: ") +
                                                        shownRings().join(QLatin1Char(' '))));
        }
    }

    // The picker marks the selected tab from the first opening, before any choice is made.
    void thePickerShowsItsSelectionOnTheFirstOpening()
    {
        MAKE_PANEL({SwitchID::darkMode});
        auto *highlight = item(QStringLiteral("tabHighlight"));
        QVERIFY(highlight);
        QVERIFY(highlight->isVisible());
        QVERIFY(highlight->width() > 0);
        QCOMPARE(highlight->x(), 3.0);
    }

    // Content taller than the card may be scrolls inside it; the footer stays reachable.
    void aCappedCardScrollsToItsFooter()
    {
        m_viewPreferences->setBool(PanelTabState::codesEnabledKey, false);
        m_viewPreferences->setBool(PanelTabState::usageEnabledKey, false);
        std::set<SwitchID> all(SwitchIDs::allCases.cbegin(), SwitchIDs::allCases.cend());
        MAKE_PANEL(all);
        Requests requests;
        connectRequests(requests, m_panel);
        QTRY_VERIFY(m_panel->property("measuredHeight").toReal() > 300);
        m_panel->setProperty("maximumCardHeight", 300.0);

        auto *frame = item(QStringLiteral("panelFrame"));
        auto *scroller = item(QStringLiteral("panelScroller"));
        auto *settings = item(QStringLiteral("settingsButton"));
        QVERIFY(frame && scroller && settings);
        QTRY_COMPARE(frame->height(), 300.0);
        QVERIFY(scroller->property("interactive").toBool());
        const auto bottomOf = [](QQuickItem *target) { return target->mapToScene(QPointF(0, target->height())).y(); };
        QVERIFY(bottomOf(settings) > bottomOf(frame));

        // Scrolled to its end, the card shows the footer.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QTRY_VERIFY(bottomOf(settings) <= bottomOf(frame) + 0.5);
        click(settings);
        QTRY_COMPARE(requests.journal, (QStringList{"close", "settings general"}));
    }

    void codesFooterIsDimmedUntilUnlocked()
    {
        m_viewPreferences->setString(PanelTabState::selectedTabKey, QStringLiteral("codes"));
        MAKE_PANEL({SwitchID::darkMode});
        QObject *tabs = container();
        QQuickItem *capsule = item(QStringLiteral("modeCapsule"));
        QQuickItem *lock = item(QStringLiteral("modeIcon"));
        QCOMPARE(capsule->property("title").toString(), QStringLiteral("Add account"));
        QCOMPARE(lock->property("help").toString(), QStringLiteral("Lock codes"));
        for (const char *state : {"locked", "loading", "failed"}) {
            tabs->setProperty("codesLoadState", QString::fromLatin1(state));
            QVERIFY(!capsule->isEnabled());
            QVERIFY(!lock->isEnabled());
            QCOMPARE(capsule->opacity(), 0.4);
            QCOMPARE(lock->opacity(), 0.4);
        }
        tabs->setProperty("codesLoadState", QStringLiteral("loaded"));
        QVERIFY(capsule->isEnabled());
        QVERIFY(lock->isEnabled());
        QTRY_COMPARE(capsule->opacity(), 1.0);

        QSignalSpy locks(QmlSignalRelay::forSignal(tabs, "lockRequested()"), &QmlSignalRelay::relayed);
        click(lock);
        QTRY_COMPARE(locks.count(), 1);
    }

    // A locked store asks to be unlocked by itself once per run, only on the Codes tab of
    // a visible panel after the first-run screen; a loading store leaves the latch open.
    void autoUnlockHappensAtMostOnce()
    {
        m_viewPreferences->setString(PanelTabState::selectedTabKey, QStringLiteral("codes"));
        MAKE_PANEL({SwitchID::darkMode});
        QObject *tabs = container();
        Requests requests;
        connect(QmlSignalRelay::forSignal(tabs, "autoUnlockRequested()"), &QmlSignalRelay::relayed, &requests,
                &Requests::autoUnlock);

        // Not before the first-run screen was dismissed.
        m_presence.setVisible(true);
        QCOMPARE(requests.journal, QStringList());
        m_presence.setVisible(false);

        // Loading: no prompt, and the latch stays open.
        tabs->setProperty("codesLoadState", QStringLiteral("loading"));
        m_viewPreferences->setBool(QStringLiteral("codes.firstRunSeen"), true);
        m_presence.setVisible(true);
        QCOMPARE(requests.journal, QStringList());
        QVERIFY(!tabs->property("didAutoUnlock").toBool());

        // The store locked itself; going to Controls and back prompts.
        tabs->setProperty("codesLoadState", QStringLiteral("locked"));
        m_viewPreferences->setString(PanelTabState::selectedTabKey, QStringLiteral("controls"));
        QCOMPARE(requests.journal, QStringList());
        m_viewPreferences->setString(PanelTabState::selectedTabKey, QStringLiteral("codes"));
        QCOMPARE(requests.journal, QStringList{QStringLiteral("unlock")});

        // The user cancelled; hiding and showing the panel does not prompt again.
        m_presence.setVisible(false);
        m_presence.setVisible(true);
        m_viewPreferences->setString(PanelTabState::selectedTabKey, QStringLiteral("controls"));
        m_viewPreferences->setString(PanelTabState::selectedTabKey, QStringLiteral("codes"));
        QCOMPARE(requests.journal, QStringList{QStringLiteral("unlock")});
    }

    void dismissingTheFirstRunScreenPromptsAtOnce()
    {
        m_viewPreferences->setString(PanelTabState::selectedTabKey, QStringLiteral("codes"));
        MAKE_PANEL({SwitchID::darkMode});
        QObject *tabs = container();
        QSignalSpy prompts(QmlSignalRelay::forSignal(tabs, "autoUnlockRequested()"), &QmlSignalRelay::relayed);
        m_presence.setVisible(true);
        QCOMPARE(prompts.count(), 0);
        m_viewPreferences->setBool(QStringLiteral("codes.firstRunSeen"), true);
        QCOMPARE(prompts.count(), 1);
    }

public Q_SLOTS:
    void resizeWindowToFit(double height)
    {
        if (m_window)
            m_window->setHeight(qRound(height) + 36);
    }
};

VARNELO_TEST_MAIN(TestPanelView)
#include "tst_panelview.moc"
