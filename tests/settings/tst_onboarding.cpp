#include "settings/FlowLayout.h"
#include "settings/OnboardingWindowController.h"
#include "settings/SettingsFixture.h"
#include "support/TestMain.h"
#include "switches/FakeCameraAccess.h"

#include <QCoroTask>
#include <QQuickView>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

Q_DECLARE_METATYPE(CameraAccess::Authorization)
Q_DECLARE_METATYPE(GlobalShortcuts::Reach)
Q_DECLARE_METATYPE(StatusItemHome::Place)

// The welcome window: it ends once, by finishing or closing, writes both preferences
// then, and hands over to the panel or a settings tab.
class TestOnboarding : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SettingsFixture> m_fixture;
    FakeCameraAccess m_camera;
    QStringList m_opened;
    std::unique_ptr<OnboardingWindowController> m_controller;

    // `desktopSettings`: whether the desktop has settings panels to open. `screen`: the
    // screen the window opens on, the large primary one unless given.
    void makeController(bool desktopSettings = true, QScreen *screen = nullptr)
    {
        OnboardingWindowController::Callbacks callbacks;
        callbacks.openPanel = [this] { m_opened.append(QStringLiteral("panel")); };
        callbacks.showSettings = [this](SettingsTab tab) {
            m_opened.append(QStringLiteral("settings ") + SettingsTabs::rawValue(tab));
        };
        if (desktopSettings) {
            callbacks.openCameraSettings = [this] { m_opened.append(QStringLiteral("camera settings")); };
            callbacks.openDoNotDisturbSetup = [this] { m_opened.append(QStringLiteral("notification settings")); };
        }
        m_controller = std::make_unique<OnboardingWindowController>(*m_fixture->store, m_camera, m_fixture->preferences,
                                                                    std::move(callbacks));
        if (screen)
            m_controller->window()->setScreen(screen);
        m_controller->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_controller->window()));
        QQuickItem *page = m_controller->window()->rootObject();
        QVERIFY(page);
        // The page follows the window; on the large screen the window takes the page's whole
        // height once the chips are laid out.
        QTRY_COMPARE(qRound(page->height()), m_controller->window()->height());
        if (!screen)
            QTRY_COMPARE(m_controller->window()->height(), qRound(page->implicitHeight()));
    }

    // Leaves the starter switches in `hidden` out of the panel, and the others in it.
    void hideSwitches(const QList<SwitchID> &hidden)
    {
        for (const SwitchID id : OnboardingState::starterSwitches())
            m_fixture->store->setEnabled(!hidden.contains(id), id);
    }

    template <typename T = QQuickItem> T *item(const QString &name) const
    {
        return m_controller->window()->rootObject()->findChild<T *>(name);
    }

    // The titles of the starter chips, in the order the page shows them.
    QStringList starterTitles() const
    {
        QStringList titles;
        const auto *chips = item<FlowLayout>(QStringLiteral("starterChips"));
        for (const QQuickItem *chip : chips->childItems()) {
            if (chip->isVisible() && chip->width() > 0)
                titles.append(chip->property("title").toString());
        }
        return titles;
    }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        QTest::mouseClick(m_controller->window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    void verifyCompleted()
    {
        QCOMPARE(m_fixture->preferences.boolValue(OnboardingState::completedKey), std::optional(true));
        QCOMPARE(m_fixture->preferences.boolValue(OnboardingState::highlightRowsKey), std::optional(true));
    }

private Q_SLOTS:
    void initTestCase() { QmlWarnings::install(); }

    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_camera.status = CameraAccess::Authorization::notDetermined;
        m_opened.clear();
    }

    void cleanup()
    {
        m_controller.reset();
        m_fixture.reset();
        const QStringList warnings = QmlWarnings::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void windowIsTheWelcomePage()
    {
        makeController();
        QQuickView *window = m_controller->window();
        QCOMPARE(window->title(), QStringLiteral("Welcome to Varnelo"));
        QCOMPARE(window->width(), 500);
        QVERIFY(item<FlowLayout>(QStringLiteral("starterChips")));
        QCOMPARE(starterTitles(),
                 (QStringList{QStringLiteral("Keep Awake"), QStringLiteral("Mirror"), QStringLiteral("Pomodoro"),
                              QStringLiteral("Dark Mode"), QStringLiteral("Screen Saver"), QStringLiteral("Localhost"),
                              QStringLiteral("Clean Screen")}));
        QVERIFY(window->height() > 300);
        QCOMPARE(m_fixture->preferences.boolValue(OnboardingState::completedKey), std::nullopt);
    }

    // The chips rewrap after the window is on screen, when a switch turns out to be there or
    // is hidden. The window follows the page and stays at its size when asked for the size
    // it had before, as a compositor's configure sent before the change asks (KWin on
    // Wayland); it tells the window manager it is fixed at that size.
    void windowKeepsThePageSizeAfterShowing_data()
    {
        QTest::addColumn<QList<SwitchID>>("hiddenFirst");
        QTest::addColumn<QList<SwitchID>>("hiddenLater");

        // Two chips fit one row, seven need two, whatever the font.
        const QList<SwitchID> allButTwo{SwitchID::keepAwake, SwitchID::mirror, SwitchID::screenSaver,
                                        SwitchID::localhostTracker, SwitchID::cleanMac};
        QTest::newRow("chips wrap to a second row") << allButTwo << QList<SwitchID>{};
        QTest::newRow("chips fold back to one row") << QList<SwitchID>{} << allButTwo;
    }

    void windowKeepsThePageSizeAfterShowing()
    {
        QFETCH(QList<SwitchID>, hiddenFirst);
        QFETCH(QList<SwitchID>, hiddenLater);
        hideSwitches(hiddenFirst);
        makeController();
        QQuickView *window = m_controller->window();
        const QQuickItem *page = window->rootObject();
        const int heightBefore = window->height();

        hideSwitches(hiddenLater);
        QTRY_VERIFY(qRound(page->implicitHeight()) != heightBefore);
        const QSize pageSize(OnboardingWindowController::width, qRound(page->implicitHeight()));
        QTRY_COMPARE(window->size(), pageSize);

        window->resize(OnboardingWindowController::width, heightBefore);
        QTRY_COMPARE(window->size(), pageSize);
        QCOMPARE(qRound(page->height()), pageSize.height());
        QCOMPARE(window->minimumSize(), pageSize);
        QCOMPARE(window->maximumSize(), pageSize);
    }

    // A machine without a screen-saver service or a camera has no Keep Awake or Mirror in
    // its panel, so the page does not offer them.
    // On a screen too short for the whole page (1024x560 here), the window stays whole on
    // the screen with room for its title bar: the rows scroll, and both ways on stay in
    // view at the bottom and answer a click. On a large one, nothing scrolls.
    void bothWaysOnAreInViewOnAShortScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("opened");
        const QStringList panel{QStringLiteral("panel")};
        const QStringList customize{QStringLiteral("settings customize")};
        for (const QString &screen : {QStringLiteral("Large"), QStringLiteral("Short")}) {
            const QByteArray name = screen.toUtf8();
            QTest::addRow("%s: Open Varnelo", name.constData())
                << screen << QStringLiteral("openVarneloButton") << panel;
            QTest::addRow("%s: Customize", name.constData())
                << screen << QStringLiteral("customizeButton") << customize;
        }
    }
    void bothWaysOnAreInViewOnAShortScreen()
    {
        QFETCH(QString, screen);
        QFETCH(QString, button);
        QFETCH(QStringList, opened);
        QScreen *shown = nullptr;
        for (QScreen *candidate : QGuiApplication::screens()) {
            if (candidate->name() == screen)
                shown = candidate;
        }
        QVERIFY2(shown, "run with the large and short offscreen screens");
        const bool isShort = screen == QLatin1String("Short");
        QCOMPARE(shown->availableGeometry().height(), isShort ? 560 : 800);
        makeController(true, shown);
        QQuickView *window = m_controller->window();
        QCOMPARE(window->screen(), shown);
        const QQuickItem *page = window->rootObject();
        QTRY_VERIFY(page->implicitHeight() > 560);

        // On the screen it opened on, frame and all, and with room for a title bar.
        const QRect available = shown->availableGeometry();
        const QRect framed = window->frameGeometry();
        QVERIFY2(available.contains(framed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                            .arg(framed.x())
                                                            .arg(framed.y())
                                                            .arg(framed.width())
                                                            .arg(framed.height())));
        QVERIFY(window->height() + OnboardingWindowController::frameAllowance <= available.height());
        QCOMPARE(window->height() < qRound(page->implicitHeight()), isShort);
        const auto *scroller = item(QStringLiteral("onboardingScroller"));
        QVERIFY(scroller);
        QTRY_COMPARE(scroller->property("interactive").toBool(), isShort);
        // What does not fit can be scrolled to: the starter switches at the page's end.
        const QQuickItem *chips = item(QStringLiteral("starterChips"));
        const qreal chipsEnd = chips
                                   ->mapRectToItem(scroller->property("contentItem").value<QQuickItem *>(),
                                                   QRectF(0, 0, chips->width(), chips->height()))
                                   .bottom();
        QVERIFY(scroller->property("contentHeight").toReal() >= chipsEnd);

        for (const QString &name : {QStringLiteral("customizeButton"), QStringLiteral("openVarneloButton")}) {
            const QQuickItem *way = item(name);
            const QRectF place = way->mapRectToScene(QRectF(0, 0, way->width(), way->height()));
            QVERIFY2(way->isVisible() && QRectF(0, 0, window->width(), window->height()).contains(place),
                     qPrintable(name));
        }
        click(button);
        QCOMPARE(m_opened, opened);
        verifyCompleted();
    }

    void starterSwitchesAreThoseThePanelShows()
    {
        m_fixture.reset(); // one fixture at a time: it provides the views' singletons
        m_fixture = std::make_unique<SettingsFixture>(std::set<SwitchID>{SwitchID::keepAwake, SwitchID::mirror});
        makeController();
        QCOMPARE(starterTitles(),
                 (QStringList{QStringLiteral("Pomodoro"), QStringLiteral("Dark Mode"), QStringLiteral("Screen Saver"),
                              QStringLiteral("Localhost"), QStringLiteral("Clean Screen")}));
        // The chips still sit side by side from the left edge.
        const auto *chips = item<FlowLayout>(QStringLiteral("starterChips"));
        QTRY_VERIFY(chips->height() > 0);
        qreal left = chips->width();
        for (const QQuickItem *chip : chips->childItems()) {
            if (chip->width() > 0)
                left = qMin(left, chip->x());
        }
        QCOMPARE(left, 0.0);
    }

    // The page names the status item where it is: the tray, or the strip without one,
    // never a menu bar; and it says what Wayland leaves of global shortcuts.
    void thePageSaysWhereVarneloIsAndWhatShortcutsDo_data()
    {
        using Place = StatusItemHome::Place;
        QTest::addColumn<Place>("place");
        QTest::addColumn<GlobalShortcuts::Reach>("reach");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("rowTitle");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QString>("menuBar");
        QTest::addColumn<QString>("shortcuts");
        const QString anywhere = QStringLiteral("Trigger switches from anywhere.");
        // Named, never placed "near the clock": on GNOME the clock is in the middle of the top
        // bar and the tray icons are at its right.
        const QString inTheSystemTray = QStringLiteral(
            "Use the Varnelo icon in the system tray to open fast switches for focus, meetings, and cleanup.");
        const QString iconInTheSystemTray = QStringLiteral("The Varnelo icon is always available in the system tray.");
        const QString inTheTray = QStringLiteral("Varnelo lives in your tray.");
        const QString inTheStrip = QStringLiteral("Varnelo lives in its status strip.");
        QTest::newRow("tray on X11") << Place::tray << GlobalShortcuts::Reach::everywhere << inTheTray << "Tray"
                                     << inTheSystemTray << iconInTheSystemTray << anywhere;
        QTest::newRow("strip on X11")
            << Place::stripAtTopRight << GlobalShortcuts::Reach::everywhere << inTheStrip << "Status Strip"
            << QStringLiteral("Use the Varnelo strip at the top right of the screen to open fast switches for focus, "
                              "meetings, and cleanup.")
            << QStringLiteral("The Varnelo strip is always available at the top right of the screen.") << anywhere;
        QTest::newRow("tray under Xwayland")
            << Place::tray << GlobalShortcuts::Reach::varneloWindowsOnly << inTheTray << "Tray" << inTheSystemTray
            << iconInTheSystemTray
            << QStringLiteral("On Wayland, shortcuts work only while a Varnelo window is active, never while another "
                              "app has focus.");
        QTest::newRow("strip on native Wayland")
            << Place::stripWindow << GlobalShortcuts::Reach::nowhere << inTheStrip << "Status Strip"
            << QStringLiteral("Use the Varnelo strip, a small window of its own, to open fast switches for focus, "
                              "meetings, and cleanup.")
            << QStringLiteral("The Varnelo strip is always available in a small window of its own.")
            << QStringLiteral("On native Wayland, shortcuts are saved but never fire, not even while Varnelo has "
                              "focus.");
    }
    void thePageSaysWhereVarneloIsAndWhatShortcutsDo()
    {
        using Place = StatusItemHome::Place;
        QFETCH(Place, place);
        QFETCH(GlobalShortcuts::Reach, reach);
        // One fixture at a time: it hands out the views' singletons while it lives.
        m_fixture.reset();
        m_fixture = std::make_unique<SettingsFixture>(std::set<SwitchID>{}, [reach](Preferences &) {
            auto shortcuts = std::make_unique<InMemoryGlobalShortcuts>();
            shortcuts->setReach(reach);
            return shortcuts;
        });
        // The status item may change while the page is open (a tray host turning up).
        m_fixture->statusItemHome.setPlace(place == Place::tray ? Place::stripAtTopRight : Place::tray);
        makeController();
        m_fixture->statusItemHome.setPlace(place);
        QTEST(item(QStringLiteral("onboardingHeading"))->property("text").toString(), "heading");
        QTEST(item(QStringLiteral("menuBarRowTitle"))->property("text").toString(), "rowTitle");
        QTEST(item(QStringLiteral("onboardingIntro"))->property("text").toString(), "intro");
        QVERIFY(!item(QStringLiteral("onboardingIntro"))->property("truncated").toBool());
        QTEST(item(QStringLiteral("menuBarRowSubtitle"))->property("text").toString(), "menuBar");
        QTEST(item(QStringLiteral("shortcutsRowSubtitle"))->property("text").toString(), "shortcuts");
    }

    void finishingActs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("Open Varnelo") << QStringLiteral("openVarneloButton") << QStringList{QStringLiteral("panel")};
        QTest::newRow("Customize") << QStringLiteral("customizeButton")
                                   << QStringList{QStringLiteral("settings customize")};
        QTest::newRow("Set") << QStringLiteral("shortcutsButton") << QStringList{QStringLiteral("settings shortcuts")};
    }
    void finishingActs()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, opened);
        makeController();
        click(button);
        QCOMPARE(m_opened, opened);
        verifyCompleted();
        QVERIFY(!m_controller->window()->isVisible());
        // Only the first way out counts.
        m_controller->finish({OnboardingFinishAction::OpenPanel{}});
        m_controller->window()->close();
        QCOMPARE(m_opened, opened);
    }

    void closingWritesBothAndOpensNothing()
    {
        makeController();
        m_controller->window()->close();
        verifyCompleted();
        QVERIFY(m_opened.isEmpty());
        m_controller->finish({SettingsTab::customize});
        QVERIFY(m_opened.isEmpty());
    }

    void returnOpensThePanel()
    {
        makeController();
        QTest::keyClick(m_controller->window(), Qt::Key_Return);
        QCOMPARE(m_opened, QStringList{QStringLiteral("panel")});
    }

    void mirrorRowFollowsTheCamera_data()
    {
        QTest::addColumn<CameraAccess::Authorization>("status");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("button");
        QTest::newRow("not determined") << CameraAccess::Authorization::notDetermined
                                        << QStringLiteral("Preview your camera before a meeting.")
                                        << QStringLiteral("Try");
        QTest::newRow("denied")
            << CameraAccess::Authorization::denied
            << QStringLiteral("Camera access is blocked by the camera's permissions or the desktop's privacy settings.")
            << QStringLiteral("Open");
        QTest::newRow("authorised") << CameraAccess::Authorization::authorized
                                    << QStringLiteral("Camera access is ready.") << QStringLiteral("Try");
        // Nothing to open or try: no button at all.
        QTest::newRow("no camera") << CameraAccess::Authorization::noCamera << QStringLiteral("No camera found.")
                                   << QString();
    }
    void mirrorRowFollowsTheCamera()
    {
        QFETCH(CameraAccess::Authorization, status);
        QFETCH(QString, subtitle);
        QFETCH(QString, button);
        m_camera.status = status;
        makeController();
        QCOMPARE(m_controller->flow()->cameraSubtitle(), subtitle);
        QQuickItem *mirrorButton = item(QStringLiteral("mirrorButton"));
        QCOMPARE(mirrorButton->isVisible(), !button.isEmpty());
        if (!button.isEmpty())
            QCOMPARE(mirrorButton->property("text").toString(), button);
    }

    void withoutACameraTheRowDoesNothing()
    {
        m_camera.status = CameraAccess::Authorization::noCamera;
        makeController();
        m_controller->flow()->handleCameraAction();
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_fixture->fakes.at(SwitchID::mirror)->requests.isEmpty());
        QVERIFY(m_controller->window()->isVisible());
    }

    void tryTurnsMirrorOnThenOpensThePanel()
    {
        m_camera.status = CameraAccess::Authorization::authorized;
        makeController();
        click(QStringLiteral("mirrorButton"));
        QTRY_COMPARE(m_opened, QStringList{QStringLiteral("panel")});
        QCOMPARE(m_fixture->fakes.at(SwitchID::mirror)->requests, QList<bool>{true});
        verifyCompleted();
    }

    void blockedCameraOpensItsSettingsAndStays()
    {
        m_camera.status = CameraAccess::Authorization::denied;
        makeController();
        click(QStringLiteral("mirrorButton"));
        click(QStringLiteral("doNotDisturbButton"));
        QCOMPARE(m_opened, (QStringList{QStringLiteral("camera settings"), QStringLiteral("notification settings")}));
        QVERIFY(m_controller->window()->isVisible());
        QVERIFY(m_fixture->fakes.at(SwitchID::mirror)->requests.isEmpty());
        QCOMPARE(m_fixture->preferences.boolValue(OnboardingState::completedKey), std::nullopt);
    }

    // A desktop without a settings app: no button that would open nothing.
    void withoutDesktopSettingsNoButtonLeadsNowhere()
    {
        m_camera.status = CameraAccess::Authorization::denied;
        makeController(false);
        QVERIFY(!item(QStringLiteral("mirrorButton"))->isVisible());
        QVERIFY(!item(QStringLiteral("doNotDisturbButton"))->isVisible());
        QCOMPARE(
            m_controller->flow()->cameraSubtitle(),
            QStringLiteral("Camera access is blocked by the camera's permissions or the desktop's privacy settings."));
        // A camera that can be tried still offers "Try".
        m_camera.status = CameraAccess::Authorization::authorized;
        m_controller->flow()->refreshCameraStatus();
        QTRY_VERIFY(item(QStringLiteral("mirrorButton"))->isVisible());
    }

    void aLateMirrorTaskOpensNothing()
    {
        m_camera.status = CameraAccess::Authorization::authorized;
        makeController();
        // The Mirror task ends after the user already pressed Customize.
        click(QStringLiteral("customizeButton"));
        QCoro::waitFor(m_controller->flow()->tryMirror());
        QCOMPARE(m_fixture->fakes.at(SwitchID::mirror)->requests, QList<bool>{true});
        QCOMPARE(m_opened, QStringList{QStringLiteral("settings customize")});
    }

    void highlightedSwitches()
    {
        QCOMPARE(OnboardingState::highlightedSwitches(),
                 (QSet<SwitchID>{SwitchID::keepAwake, SwitchID::mirror, SwitchID::pomodoro}));
    }
};

VARNELO_TEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
