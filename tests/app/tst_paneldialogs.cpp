#include "app/StatusPanelController.h"
#include "codes/adding/AddAccountFlow.h"
#include "codes/store/CodesPresentation.h"
#include "codes/store/CodesStoreFakes.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "codes/views/CodesViewContext.h"
#include "codes/views/LAUnlocker.h"
#include "codes/views/OwnerPasswordDialog.h"
#include "codes/views/PasswordAuthContext.h"
#include "core/ChangeNotifications.h"
#include "core/SwitchStore.h"
#include "panel/PanelTabState.h"
#include "panel/ViewSingletons.h"
#include "platform/DesktopWindows.h"
#include "platform/Facilities.h"
#include "platform/ImageFilePicker.h"
#include "platform/Preferences.h"
#include "platform/WindowCapture.h"
#include "support/FakeClock.h"
#include "support/FakeSwitch.h"
#include "support/RealInput.h"
#include "support/ShownText.h"
#include "support/TestMain.h"
#include "switches/CleanMacSwitch.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <memory>

namespace {

// Returns once the work queued so far for the next turn of the event loop has run.
bool passTurn()
{
    bool passed = false;
    QTimer::singleShot(0, [&passed] { passed = true; });
    return QTest::qWaitFor([&passed] { return passed; });
}

QRect screenRectOf(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
        .toAlignedRect()
        .translated(item->window()->position());
}

QPoint centreOf(const QQuickItem *item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The visible text item under `root` that reads `text` exactly.
QQuickItem *textReading(QQuickItem *root, const QString &text)
{
    for (QQuickItem *item : itemsUnder(root)) {
        if (item->isVisible() && item->inherits("QQuickText") && item->property("text").toString() == text)
            return item;
    }
    return nullptr;
}

// The owner's password prompt while it is on screen.
QQuickView *shownPrompt()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *view = qobject_cast<QQuickView *>(window);
        if (view && view->isVisible() && view->rootObject() &&
            view->rootObject()->findChild<QObject *>(QStringLiteral("passwordField")))
            return view;
    }
    return nullptr;
}

QWindow *shownConfirmation()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("cleanMacConfirmation") && window->isVisible())
            return window;
    }
    return nullptr;
}

// Accepts any password: the prompt's answer is never the point here.
class AcceptingCheck : public OwnerPasswordCheck
{
public:
    [[nodiscard]] std::optional<QString> unavailableReason() const override { return std::nullopt; }
    [[nodiscard]] Result check(const QByteArray &) override { return {Outcome::accepted, {}}; }
};

} // namespace

// The dialogs the panel opens, on a real X server without a window manager, clicked for
// real: each opens on the panel, and the owner's prompt leaves the panel's other tabs usable.
class TestPanelDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_views = std::make_unique<Preferences>();
        // A returning user on the Codes tab: opening the panel asks for the unlock.
        m_singletons.preferences.setString(PanelTabState::selectedTabKey, QStringLiteral("codes"));
        m_singletons.preferences.setBool(PanelTabState::codesEnabledKey, true);
        m_singletons.preferences.setBool(QStringLiteral("codes.firstRunSeen"), true);

        // The prompt the app shows, over the panel while the panel is open.
        m_prompt = std::make_shared<OwnerPasswordDialog>(
            [this]() -> QWindow * {
                return m_controller && m_controller->presence().isVisible() ? m_controller->panel() : nullptr;
            },
            [this](const QWindow &) { return m_controller ? m_controller->roomBelowTabs() : QRect(); });
        m_unlocker = std::make_unique<LAUnlocker>([prompt = m_prompt] {
            return std::make_unique<PasswordAuthContext>(std::make_shared<AcceptingCheck>(), prompt);
        });
        m_codes = std::make_unique<CodesStore>(std::make_shared<InMemoryCodeVault>(), *m_unlocker, m_pasteboard,
                                               m_clock, CodesStore::Timing{});
        m_codesContext = std::make_unique<CodesViewContext>(*m_codes, m_clock, m_singletons.preferences);
        CodesViewContext::provide(m_codesContext.get());
        m_flow = std::make_unique<AddAccountFlow>(*m_codes, m_presentation, nullptr, *m_views, *m_windowCapture,
                                                  *m_imagePicker, m_clock);
        AddAccountFlow::provide(m_flow.get());

        m_preferences = std::make_unique<Preferences>();
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        switches.push_back(std::make_unique<FakeSwitch>(SwitchID::darkMode));
        switches.push_back(std::make_unique<CleanMacSwitch>(*m_preferences));
        m_store = std::make_unique<SwitchStore>(std::move(switches), *m_preferences);
        StatusPanelController::Sources sources;
        CodesStore *codes = m_codes.get();
        sources.codesIsUnlocking = [codes] { return codes->isUnlocking(); };
        sources.codesTabLeft = [prompt = m_prompt] { prompt->cancel(); };
        m_controller = std::make_unique<StatusPanelController>(*m_store, *m_preferences, m_changes, std::move(sources),
                                                               [](const QString &) {});
        QTRY_VERIFY(m_controller->statusItem());
    }

    void cleanup()
    {
        if (QQuickView *prompt = shownPrompt())
            prompt->close();
        if (QWindow *confirmation = shownConfirmation())
            confirmation->close();
        QTRY_VERIFY(!m_codes->isUnlocking());
        m_controller.reset();
        m_store.reset();
        m_preferences.reset();
        AddAccountFlow::provide(nullptr);
        m_flow.reset();
        CodesViewContext::provide(nullptr);
        m_codesContext.reset();
        m_codes.reset();
        m_unlocker.reset();
        m_prompt.reset();
        m_views.reset();
    }

    // A dialog is centred on the window it is asked from and moved whole onto the screen;
    // one larger than the screen shows its top left.
    void aDialogIsCentredAndKeptWholeOnTheScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QPoint>("place");
        const QSize dialog(440, 150);
        QTest::newRow("centred") << dialog << QRect(600, 300, 360, 500) << QPoint(560, 475);
        QTest::newRow("past the right edge") << dialog << QRect(1560, 24, 360, 250) << QPoint(1480, 74);
        QTest::newRow("past the left and top edges") << dialog << QRect(-100, -50, 200, 100) << QPoint(0, 24);
        QTest::newRow("past the bottom edge") << dialog << QRect(700, 1000, 100, 80) << QPoint(530, 930);
        QTest::newRow("larger than the screen") << QSize(2400, 1200) << QRect(600, 300, 360, 500) << QPoint(0, 24);
    }
    void aDialogIsCentredAndKeptWholeOnTheScreen()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, over);
        // A screen of 1920x1080 with a bar of 24 pixels along its top.
        const QRect screenArea(0, 24, 1920, 1056);
        QTEST(DesktopWindows::centredWithin(size, over, screenArea), "place");
    }

    // A prompt asked over part of a window lies on that part, as low as it must to keep the
    // rest in sight, and goes above the window where the screen has no room for it there.
    void aPromptKeepsToItsRoom_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QPoint>("place");
        const QSize prompt(360, 180);
        // A panel hanging from the top of the screen: its tab row is 60 pixels high.
        const QRect fromTop(912, 24, 360, 300);
        const QRect belowTabs(912, 84, 360, 240);
        QTest::newRow("centred on the room") << prompt << fromTop << belowTabs << QPoint(912, 114);
        QTest::newRow("room shorter than the prompt")
            << prompt << QRect(912, 24, 360, 200) << QRect(912, 84, 360, 140) << QPoint(912, 84);
        QTest::newRow("no room given") << prompt << fromTop << QRect() << QPoint(912, 84);
        QTest::newRow("past the right edge")
            << prompt << QRect(1000, 24, 360, 300) << QRect(1000, 84, 360, 240) << QPoint(920, 114);
        // Standing on a tray at the bottom, a panel whose room ends at the screen's bottom.
        QTest::newRow("on a tray at the bottom")
            << prompt << QRect(912, 500, 360, 300) << QRect(912, 560, 360, 240) << QPoint(912, 590);
        QTest::newRow("no room on the screen down there")
            << prompt << QRect(912, 640, 360, 160) << QRect(912, 700, 360, 100) << QPoint(912, 460);
        QTest::newRow("nor above") << QSize(360, 700) << QRect(912, 400, 360, 400) << QRect(912, 460, 360, 340)
                                   << QPoint(912, 100);
        QTest::newRow("no screen to keep to")
            << prompt << QRect(1000, 24, 360, 300) << QRect(1000, 84, 360, 240) << QPoint(1000, 114);
    }
    void aPromptKeepsToItsRoom()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, over);
        QFETCH(QRect, room);
        const QRect screenArea(0, 0, 1280, 800);
        const bool keepsToScreen =
            QString::fromLatin1(QTest::currentDataTag()) != QLatin1String("no screen to keep to");
        QTEST(DesktopWindows::placedInRoom(size, over, room, keepsToScreen ? screenArea : QRect()), "place");
    }

    // The Clean Screen question opens on the panel its tile was clicked in, not in a corner
    // of the screen, and wholly on the panel's screen.
    void cleanScreenIsAskedOnThePanel()
    {
        m_singletons.preferences.setString(PanelTabState::selectedTabKey, QStringLiteral("controls"));
        QQuickView *panel = openPanel();
        const QRect panelPlace = panel->geometry();
        QQuickItem *title = nullptr;
        QTRY_VERIFY((title = textReading(panel->rootObject(), QStringLiteral("Clean Screen"))));

        QVERIFY(clickAt(centreOf(title)));
        QWindow *confirmation = nullptr;
        QTRY_VERIFY((confirmation = shownConfirmation()));
        QVERIFY(QTest::qWaitForWindowExposed(confirmation));
        const QRect asked = confirmation->geometry();
        QVERIFY2(asked.contains(panelPlace.center()), qPrintable(QStringLiteral("question at %1,%2 %3x%4")
                                                                     .arg(asked.x())
                                                                     .arg(asked.y())
                                                                     .arg(asked.width())
                                                                     .arg(asked.height())));
        QScreen *screen = QGuiApplication::screenAt(panelPlace.center());
        QVERIFY(screen);
        QVERIFY(screen->availableGeometry().contains(asked));
    }

    // Opening the panel on the locked Codes tab asks for the password over the panel. The
    // panel stays usable: a click on another tab switches to it and takes the prompt back,
    // and the Codes tab is still locked when the user comes back to it.
    void thePasswordPromptLeavesThePanelUsable()
    {
        QQuickView *panel = openPanel();
        QQuickView *prompt = nullptr;
        QTRY_VERIFY((prompt = shownPrompt()));
        QVERIFY(QTest::qWaitForWindowExposed(prompt));
        QVERIFY(m_codes->isUnlocking());
        QCOMPARE(prompt->transientParent(), panel);
        QVERIFY(prompt->geometry().contains(panel->geometry().center()));
        QVERIFY(m_controller->presence().isVisible());

        QQuickItem *controlsTab = textReading(panel->rootObject(), QStringLiteral("Controls"));
        QVERIFY(controlsTab);
        QVERIFY(clickAt(centreOf(controlsTab)));
        QTRY_COMPARE(m_singletons.preferences.stringValue(PanelTabState::selectedTabKey),
                     std::optional(QStringLiteral("controls")));
        QTRY_VERIFY(!shownPrompt());
        QTRY_VERIFY(!m_codes->isUnlocking());
        QCOMPARE(m_codes->loadState(), CodesStore::LoadState::locked);
        QVERIFY(passTurn());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(panel->isVisible());

        QQuickItem *codesTab = textReading(panel->rootObject(), QStringLiteral("Codes"));
        QVERIFY(codesTab);
        QVERIFY(clickAt(centreOf(codesTab)));
        QTRY_COMPARE(m_singletons.preferences.stringValue(PanelTabState::selectedTabKey),
                     std::optional(QStringLiteral("codes")));
        QVERIFY(passTurn());
        QVERIFY(passTurn());
        QVERIFY(!shownPrompt());
        QCOMPARE(m_codes->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_controller->presence().isVisible());
    }

    // A window of the panel's own that had the keyboard and goes (a menu a compositor gave
    // the keyboard, left with Escape) leaves it with no window; with no window manager to
    // hand it on, the panel takes it back and stays open.
    void aWindowOfThePanelsThatHadTheKeyboardGivesItBack()
    {
        m_singletons.preferences.setString(PanelTabState::selectedTabKey, QStringLiteral("controls"));
        QQuickView *panel = openPanel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isActive());
        QWindow own;
        own.setTransientParent(panel);
        own.setGeometry(QRect(panel->position() + QPoint(40, 80), QSize(120, 80)));
        own.show();
        own.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &own);
        own.hide();
        QTRY_COMPARE(QGuiApplication::focusWindow(), panel);
        QVERIFY(passTurn());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(panel->isVisible());
    }

    // However the Codes tab comes to ask, its prompt takes the keyboard: typed keys land in
    // its field and Return answers it, and the panel is still there after the unlock. The
    // prompt lies on the panel below the tab row, centred on what is there as the panel is
    // now, once it has settled to the Codes tab's height, so the other tabs stay in reach.
    void thePasswordPromptTakesTheKeysAndLeavesTheTabsFree_data()
    {
        QTest::addColumn<QString>("openedOn");
        QTest::addColumn<QString>("askedBy");
        QTest::newRow("Codes tab clicked") << QStringLiteral("controls") << QStringLiteral("Codes");
        QTest::newRow("panel opened on Codes") << QStringLiteral("codes") << QString();
        QTest::newRow("Unlock clicked") << QStringLiteral("codes") << QStringLiteral("Unlock");
        QTest::newRow("Got it clicked") << QStringLiteral("codes") << QStringLiteral("Got it");
    }
    void thePasswordPromptTakesTheKeysAndLeavesTheTabsFree()
    {
        QFETCH(QString, openedOn);
        QFETCH(QString, askedBy);
        m_singletons.preferences.setString(PanelTabState::selectedTabKey, openedOn);
        // A first run asks nothing until its screen is done with.
        const bool firstRun = askedBy == QLatin1String("Got it");
        m_singletons.preferences.setBool(QStringLiteral("codes.firstRunSeen"), !firstRun);
        QQuickView *panel = openPanel();
        QVERIFY(panel);
        if (askedBy == QLatin1String("Unlock")) {
            QQuickView *automatic = nullptr;
            QTRY_VERIFY((automatic = shownPrompt()));
            automatic->close();
            QTRY_VERIFY(!m_codes->isUnlocking());
        }
        if (!askedBy.isEmpty()) {
            QQuickItem *button = nullptr;
            QTRY_VERIFY((button = textReading(panel->rootObject(), askedBy)));
            QVERIFY(clickAt(centreOf(button)));
        }
        QQuickView *prompt = nullptr;
        QTRY_VERIFY((prompt = shownPrompt()));
        QVERIFY(QTest::qWaitForWindowExposed(prompt));
        auto *field = prompt->rootObject()->findChild<QQuickItem *>(QStringLiteral("passwordField"));
        QVERIFY(field);
        QTRY_VERIFY(prompt->isActive());
        QTRY_VERIFY(field->hasActiveFocus());

        QTRY_VERIFY(!m_controller->isShrinkPending());
        auto *tabRow = panel->rootObject()->findChild<QQuickItem *>(QStringLiteral("pickerRow"));
        QVERIFY(tabRow);
        const auto describe = [&] {
            const QRect at = prompt->frameGeometry();
            const QRect room = m_controller->roomBelowTabs();
            return QStringLiteral("prompt %1,%2 %3x%4, room %5,%6 %7x%8, tab row bottom %9")
                .arg(at.x())
                .arg(at.y())
                .arg(at.width())
                .arg(at.height())
                .arg(room.x())
                .arg(room.y())
                .arg(room.width())
                .arg(room.height())
                .arg(screenRectOf(tabRow).bottom());
        };
        // Centred on the room within a pixel of rounding, and clear of the tabs.
        const auto liesOnTheRoom = [&] {
            const QRect at = prompt->frameGeometry();
            const QRect room = m_controller->roomBelowTabs();
            return !room.isEmpty() && !at.intersects(screenRectOf(tabRow)) &&
                   qAbs(at.center().x() - room.center().x()) <= 1 &&
                   (room.height() < at.height() ? at.top() == room.top()
                                                : qAbs(at.center().y() - room.center().y()) <= 1);
        };
        QTRY_VERIFY2(liesOnTheRoom(), qPrintable(describe()));

        QVERIFY(runXdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("secret")}));
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("secret"));
        QVERIFY(runXdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_COMPARE(m_codes->loadState(), CodesStore::LoadState::loaded);
        QTRY_VERIFY(!shownPrompt());
        QVERIFY(passTurn());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(panel->isVisible());
        m_codes->lock();
    }

    // The prompt belongs to the panel and goes with it.
    void thePasswordPromptGoesWithThePanel()
    {
        openPanel();
        QTRY_VERIFY(shownPrompt());
        m_controller->hidePanel();
        QTRY_VERIFY(!shownPrompt());
        QTRY_VERIFY(!m_codes->isUnlocking());
        QCOMPARE(m_codes->loadState(), CodesStore::LoadState::locked);
    }

private:
    QQuickView *openPanel()
    {
        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        if (!panel || !QTest::qWaitForWindowExposed(panel))
            return nullptr;
        (void)QTest::qWaitFor([panel] { return panel->opacity() == 1.0; });
        return panel;
    }

    // Before any engine: what the views' singletons hand out.
    ViewSingletons m_singletons;
    FakeClock m_clock;
    FakePasteboard m_pasteboard;
    std::unique_ptr<Preferences> m_views;
    std::shared_ptr<OwnerPasswordDialog> m_prompt;
    std::unique_ptr<LAUnlocker> m_unlocker;
    std::unique_ptr<CodesStore> m_codes;
    std::unique_ptr<CodesViewContext> m_codesContext;
    CodesPresentation m_presentation;
    std::unique_ptr<WindowCapture> m_windowCapture = makeWindowCapture(Facilities::inMemory);
    std::unique_ptr<ImageFilePicker> m_imagePicker = makeImageFilePicker(Facilities::inMemory);
    std::unique_ptr<AddAccountFlow> m_flow;
    std::unique_ptr<Preferences> m_preferences;
    ChangeNotifications m_changes;
    std::unique_ptr<SwitchStore> m_store;
    std::unique_ptr<StatusPanelController> m_controller;
};

VARNELO_TEST_MAIN(TestPanelDialogs)
#include "tst_paneldialogs.moc"
