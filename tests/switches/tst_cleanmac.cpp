/*
 * Tests the clean-screen shield: a controller that raises one black, frameless, stay-on-top window
 * per screen, and a switch that raises it after asking first through a confirmation window until
 * the answer Start is stored in preferences. Each test gets a fresh controller, fresh preferences
 * and a focused KeyProbe window holding an application-wide Ctrl+K shortcut, so it can check
 * whether keys and shortcuts still reach the application. The confirmation window is found among
 * the top-level windows by its object name, and its items by their object names; they are clicked
 * at their centres through simulated mouse events. The tests need exactly two screens.
 */
#include "core/SwitchError.h"
#include "platform/Preferences.h"
#include "support/DesktopFonts.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/CleanMacShieldController.h"
#include "switches/CleanMacShieldWindow.h"
#include "switches/CleanMacSwitch.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QWindow>

namespace {

// An ordinary window of the application that counts the keys reaching it.
class KeyProbe : public QWindow
{
public:
    // Counts of key press and release events delivered to this window; keysAreSwallowed reads them
    // and resets them with std::exchange.
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++presses; }
    void keyReleaseEvent(QKeyEvent *) override { ++releases; }
};

// Looks the item up by object name among the window's own children first, then under its content
// item; returns null when neither holds it, and callers that dereference the result assume it
// exists.
QQuickItem *findItem(QQuickWindow *window, const QString &objectName)
{
    // Items declared in a QML Window are QObject children of the window, not of its content item.
    if (auto *item = window->findChild<QQuickItem *>(objectName))
        return item;
    return window->contentItem()->findChild<QQuickItem *>(objectName);
}

void clickItem(QQuickWindow *window, QQuickItem *item)
{
    // Maps the item's centre into scene coordinates, which are the window's coordinates, so the
    // click lands on the item wherever its parents place it.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Returns the first visible top-level window named cleanMacConfirmation, or null. A hidden
// confirmation window counts as none, which is how tests see that the question was answered or
// withdrawn.
QQuickWindow *openConfirmation()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->objectName() == QLatin1String("cleanMacConfirmation") && window->isVisible())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

} // namespace

class TestCleanMac : public QObject
{
    Q_OBJECT

private:
    // Held by unique_ptr so that cleanup can destroy them in a chosen order.
    std::unique_ptr<CleanMacShieldController> m_controller;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<KeyProbe> m_probe;
    std::unique_ptr<QShortcut> m_shortcut;
    std::unique_ptr<QSignalSpy> m_shortcutFired;
    // The font the application started with; a test that measures with another puts it back.
    const QFont m_defaultFont = QGuiApplication::font();

    // Picks the shield window on the primary screen, the only one expected to show the Exit
    // button; null when the controller has no window there, as when the shield is down.
    CleanMacShieldWindow *mainShieldWindow() const
    {
        const auto windows = m_controller->windows();
        for (auto *window : windows) {
            if (window->screen() == QGuiApplication::primaryScreen())
                return window;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The per-screen checks, and escapeEndsTheShield's pairing of one main and one other
        // window, rely on exactly two screens.
        QVERIFY2(QGuiApplication::screens().size() == 2, "run with the two-screen offscreen configuration");
    }

    void init()
    {
        m_controller = std::make_unique<CleanMacShieldController>();
        m_preferences = std::make_unique<Preferences>();
        // The probe must be exposed and hold focus before each test, so that key events sent with
        // the shield down land on it.
        m_probe = std::make_unique<KeyProbe>();
        m_probe->setGeometry(100, 100, 200, 100);
        m_probe->show();
        m_probe->requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(m_probe.get()));
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_probe.get());
        m_shortcut = std::make_unique<QShortcut>(QKeySequence(Qt::CTRL | Qt::Key_K), m_probe.get());
        // With ApplicationShortcut context, Ctrl+K fires from any window of the application, so
        // the test can check that the shield windows stop it too.
        m_shortcut->setContext(Qt::ApplicationShortcut);
        m_shortcutFired = std::make_unique<QSignalSpy>(m_shortcut.get(), &QShortcut::activated);
    }

    void cleanup()
    {
        QGuiApplication::setFont(m_defaultFont);
        // The controller goes first, so its windows close while the probe still exists; the spy is
        // destroyed before the shortcut it watches, and the shortcut before the probe window that
        // parents it.
        m_controller.reset();
        m_shortcutFired.reset();
        m_shortcut.reset();
        m_probe.reset();
        m_preferences.reset();
    }

    void shieldCoversEveryScreen()
    {
        // isUpChanged must fire exactly once for the first show; the second show further down must
        // not fire it again.
        QSignalSpy upChanges(m_controller.get(), &CleanMacShieldController::isUpChanged);
        m_controller->show();
        QVERIFY(m_controller->isUp());
        QCOMPARE(upChanges.count(), 1);

        const auto screens = QGuiApplication::screens();
        const auto windows = m_controller->windows();
        QCOMPARE(windows.size(), screens.size());
        // windows() is expected in the same order as QGuiApplication::screens(), with window i on
        // screen i and filling that screen's geometry.
        for (int i = 0; i < screens.size(); ++i) {
            CleanMacShieldWindow *window = windows.at(i);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(window->screen(), screens.at(i));
            QCOMPARE(window->geometry(), screens.at(i)->geometry());
            QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
            QVERIFY(window->flags().testFlag(Qt::WindowStaysOnTopHint));
            QCOMPARE(window->color(), QColor(Qt::black));

            const bool isMain = screens.at(i) == QGuiApplication::primaryScreen();
            QCOMPARE(window->showsExit(), isMain);
            QQuickItem *exitButton = findItem(window, QStringLiteral("exitButton"));
            QVERIFY(exitButton);
            QCOMPARE(exitButton->isVisible(), isMain);
            if (isMain) {
                // On the main screen the Exit button is 112 by 46 and centred: its own centre (56,
                // 23) maps to half the window's width and height.
                QCOMPARE(exitButton->size(), QSizeF(112, 46));
                const QPointF centre = exitButton->mapToScene(QPointF(56, 23));
                QCOMPARE(centre, QPointF(window->width() / 2.0, window->height() / 2.0));
            }
        }
        // Focus must move to the main shield window, so keyboard input goes to the shield rather
        // than the probe.
        QTRY_COMPARE(QGuiApplication::focusWindow(), mainShieldWindow());

        // Raising it again changes nothing.
        m_controller->show();
        QCOMPARE(m_controller->windows(), windows);
        QCOMPARE(upChanges.count(), 1);
    }

    void keysAreSwallowed_data()
    {
        // Key and modifiers are carried as ints and cast back with Qt::Key and
        // Qt::KeyboardModifiers when sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier);
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("application shortcut") << int(Qt::Key_K) << int(Qt::ControlModifier);
        QTest::newRow("modifier alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier);
    }

    void keysAreSwallowed()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const auto sendTo = [&](QWindow *window) {
            QTest::keyPress(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QTest::keyRelease(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        };
        // Only the Ctrl row matches the Ctrl+K shortcut set up in init, so only that row expects
        // the spy to fire.
        const bool isShortcut = modifiers == int(Qt::ControlModifier);

        // What the keys do to the application with the shield down.
        sendTo(m_probe.get());
        // Takes the counts with the shield down as the baseline, and resets them to zero so the
        // next phase can check that nothing arrives.
        const int pressesDown = std::exchange(m_probe->presses, 0);
        const int releasesDown = std::exchange(m_probe->releases, 0);
        QVERIFY(pressesDown > 0);
        QVERIFY(releasesDown > 0);
        QCOMPARE(m_shortcutFired->count(), isShortcut ? 1 : 0);
        m_shortcutFired->clear();

        m_controller->show();
        QTRY_COMPARE(QGuiApplication::focusWindow(), mainShieldWindow());
        const auto windows = m_controller->windows();
        for (auto *window : windows)
            sendTo(window);
        // Keys sent straight to the probe while the shield is up must not be counted either.
        sendTo(m_probe.get());
        QCOMPARE(m_probe->presses, 0);
        QCOMPARE(m_probe->releases, 0);
        QCOMPARE(m_shortcutFired->count(), 0);
        QVERIFY(m_controller->isUp());

        // Once lowered, keys reach the application again.
        m_controller->hide();
        QVERIFY(!m_controller->isUp());
        // Hiding does not hand focus back, so the probe is activated again before its counts are
        // compared with the baseline.
        m_probe->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_probe.get());
        sendTo(m_probe.get());
        QCOMPARE(m_probe->presses, pressesDown);
        QCOMPARE(m_probe->releases, releasesDown);
        QCOMPARE(m_shortcutFired->count(), isShortcut ? 1 : 0);
    }

    void escapeEndsTheShield_data()
    {
        QTest::addColumn<bool>("onMainScreen");
        QTest::newRow("main screen") << true;
        QTest::newRow("other screen") << false;
    }

    void escapeEndsTheShield()
    {
        QFETCH(bool, onMainScreen);
        m_controller->show();
        QCOMPARE(m_controller->windows().size(), 2);
        // A QPointer turns null when its window is destroyed, which lets the test check that
        // Escape on either screen destroys both shield windows rather than only hiding them.
        QPointer<CleanMacShieldWindow> main = mainShieldWindow();
        QPointer<CleanMacShieldWindow> other =
            m_controller->windows().first() == main ? m_controller->windows().last() : m_controller->windows().first();
        QTest::keyClick(onMainScreen ? main.data() : other.data(), Qt::Key_Escape);
        QTRY_VERIFY(!m_controller->isUp());
        QTRY_VERIFY(!main && !other);
        // Escape went to a shield window and never reached the probe.
        QCOMPARE(m_probe->presses, 0);

        // Escape with the shield down is the application's again.
        QTest::keyClick(m_probe.get(), Qt::Key_Escape);
        QCOMPARE(m_probe->presses, 1);
        QVERIFY(!m_controller->isUp());
    }

    void exitButtonEndsTheShield()
    {
        m_controller->show();
        CleanMacShieldWindow *main = mainShieldWindow();
        QVERIFY(main);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        const auto windows = m_controller->windows();
        for (auto *window : windows) {
            if (window == main)
                continue;
            // The mouse still works, but the other screens have nothing to click.
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // A click in the middle of a non-main window must leave the shield up, since only the
            // main window has an Exit button.
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                              QPoint(window->width() / 2, window->height() / 2));
        }
        QVERIFY(m_controller->isUp());

        QQuickItem *exitButton = findItem(main, QStringLiteral("exitButton"));
        QVERIFY(exitButton);
        clickItem(main, exitButton);
        QTRY_VERIFY(!m_controller->isUp());
        // Ending the shield with Exit leaves the controller with no windows at all.
        QVERIFY(m_controller->windows().isEmpty());
    }

    void switchReadsTheShield()
    {
        // Storing the confirmed flag first skips the first-use question, so setOn(true) raises the
        // shield directly.
        m_preferences->setBool(CleanMacSwitch::confirmedKey, true);
        CleanMacSwitch toggle(*m_controller, *m_preferences);
        QCOMPARE(toggle.id(), SwitchID::cleanMac);
        QCOMPARE(toggle.kind(), SwitchKind::action);
        QVERIFY(toggle.isAvailable());
        QCOMPARE(toggle.subtitle(), QStringLiteral("Black screen"));

        // QTRY_VERIFY spins the event loop until the started task reports that it has finished.
        auto on = startTask(toggle.setOn(true));
        QTRY_VERIFY(on->finished);
        QVERIFY2(!on->error, on->errorText());
        QVERIFY(m_controller->isUp());
        QVERIFY(!openConfirmation());
        auto readUp = startTask(toggle.readIsOn());
        QTRY_VERIFY(readUp->finished);
        QCOMPARE(readUp->value, true);

        // The shield is ended outside the switch; readIsOn must then report false, so it follows
        // the controller and not only the switch's own setOn calls.
        QTest::keyClick(mainShieldWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!m_controller->isUp());
        auto readDown = startTask(toggle.readIsOn());
        QTRY_VERIFY(readDown->finished);
        QCOMPARE(readDown->value, false);

        // With the flag stored, a second raise again asks nothing, and setOn(false) lowers the
        // shield without error.
        auto again = startTask(toggle.setOn(true));
        QTRY_VERIFY(again->finished);
        QVERIFY(m_controller->isUp());
        auto off = startTask(toggle.setOn(false));
        QTRY_VERIFY(off->finished);
        QVERIFY(!off->error);
        QVERIFY(!m_controller->isUp());
    }

    void firstUseAsks_data()
    {
        // answer is the object name of the button to click; an empty name means closing the dialog
        // window instead.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("starts");
        QTest::newRow("Start") << QStringLiteral("startButton") << true;
        QTest::newRow("Cancel") << QStringLiteral("cancelButton") << false;
        QTest::newRow("window closed") << QString() << false;
    }

    void firstUseAsks()
    {
        QFETCH(QString, answer);
        QFETCH(bool, starts);
        CleanMacSwitch toggle(*m_controller, *m_preferences);

        auto first = startTask(toggle.setOn(true));
        QQuickWindow *dialog = nullptr;
        // The dialog appears while the task is still pending, and the shield stays down until it
        // is answered.
        QTRY_VERIFY((dialog = openConfirmation()));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(!m_controller->isUp());
        QCOMPARE(findItem(dialog, QStringLiteral("messageText"))->property("text").toString(),
                 QStringLiteral("Start Clean Screen?"));
        QCOMPARE(findItem(dialog, QStringLiteral("informativeText"))->property("text").toString(),
                 QStringLiteral("This blacks out every screen and swallows keystrokes aimed at Varnelo. The mouse "
                                "still works; press Escape or click Exit to bring everything back."));
        QCOMPARE(findItem(dialog, QStringLiteral("startButton"))->property("text").toString(), QStringLiteral("Start"));
        QCOMPARE(findItem(dialog, QStringLiteral("cancelButton"))->property("text").toString(),
                 QStringLiteral("Cancel"));
        // Named apart from the panel, which a window manager names the app's untitled windows after.
        QCOMPARE(dialog->title(), QStringLiteral("Clean Screen"));
        // Dark like the panel it is asked from.
        QVERIFY(dialog->color().lightness() < 64);
        QVERIFY(findItem(dialog, QStringLiteral("messageText"))->property("color").value<QColor>().lightness() > 192);

        // Closing the window is expected to count as a refusal, like Cancel.
        if (answer.isEmpty())
            dialog->close();
        else
            clickItem(dialog, findItem(dialog, answer));
        QTRY_VERIFY(first->finished);
        QTRY_VERIFY(!openConfirmation());

        QCOMPARE(m_controller->isUp(), starts);
        // Only Start stores true under confirmedKey; Cancel and closing leave the key unset rather
        // than false, so the next attempt asks again.
        QCOMPARE(m_preferences->boolValue(CleanMacSwitch::confirmedKey), starts ? std::optional(true) : std::nullopt);
        if (starts) {
            QVERIFY2(!first->error, first->errorText());
            m_controller->hide();
            // Remembered: later attempts raise the shield at once.
            auto later = startTask(toggle.setOn(true));
            QTRY_VERIFY(later->finished);
            QVERIFY(!later->error);
            QVERIFY(m_controller->isUp());
            QVERIFY(!openConfirmation());
        } else {
            // A refusal ends the task with SwitchNoopError rather than success.
            QVERIFY(first->errorAs<SwitchNoopError>());
            // Not remembered: the next attempt asks again.
            auto later = startTask(toggle.setOn(true));
            QTRY_VERIFY(openConfirmation());
            openConfirmation()->close();
            QTRY_VERIFY(later->finished);
            QVERIFY(later->errorAs<SwitchNoopError>());
            QVERIFY(!m_controller->isUp());
        }
    }

    // The question keeps a size its texts and buttons fit in, with each desktop's font: a
    // compositor that configures it as short as the window allows (GNOME's does) still
    // shows them whole.
    void theQuestionIsWholeAtItsSmallestSize_data()
    {
        QTest::addColumn<QString>("family");
        // One row per family from DesktopFonts::families(), each row named after its family.
        for (const QString &family : DesktopFonts::families())
            QTest::newRow(family.toUtf8().constData()) << family;
    }
    void theQuestionIsWholeAtItsSmallestSize()
    {
        QFETCH(QString, family);
        USE_DESKTOP_FONT(family);
        CleanMacSwitch toggle(*m_controller, *m_preferences);
        auto asked = startTask(toggle.setOn(true));
        QQuickWindow *dialog = nullptr;
        QTRY_VERIFY((dialog = openConfirmation()));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The guard closes the dialog even when a check fails, so the pending task ends and the
        // next test starts with no question open.
        const auto closeAnyway = qScopeGuard([dialog] { dialog->close(); });
        QCOMPARE(findItem(dialog, QStringLiteral("startButton"))->property("font").value<QFont>().family(), family);

        // Shrinking to minimumSize reproduces the compositor case: each named item must then have
        // a non-zero height and lie inside the window's rectangle.
        dialog->resize(dialog->minimumSize());
        QTRY_COMPARE(dialog->size(), dialog->minimumSize());
        const auto whole = [dialog](const QString &name) {
            const QQuickItem *item = findItem(dialog, name);
            const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return item->height() > 0 && QRectF(0, 0, dialog->width(), dialog->height()).contains(place);
        };
        for (const QString &name : {QStringLiteral("messageText"), QStringLiteral("informativeText"),
                                    QStringLiteral("cancelButton"), QStringLiteral("startButton")})
            QTRY_VERIFY2(whole(name), qPrintable(name));
        // Taller than the buttons alone: the texts above them hold their lines.
        const QQuickItem *text = findItem(dialog, QStringLiteral("informativeText"));
        // The informative text must get at least its implicit height, so its wrapped lines are not
        // squeezed.
        QVERIFY(text->height() >= text->property("implicitHeight").toReal());
    }

    // Where the app cannot move its windows between desktops (Wayland, and here), the question
    // asked again while it is up, perhaps on a desktop the user has left, is shown anew: a new
    // window, which the compositor opens where the user is. It stays the one question, and its
    // answer still decides the first attempt.
    void askedAgainTheQuestionIsShownAnew()
    {
        CleanMacSwitch toggle(*m_controller, *m_preferences);
        auto first = startTask(toggle.setOn(true));
        QQuickWindow *dialog = nullptr;
        QTRY_VERIFY((dialog = openConfirmation()));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Asking again must hide and show this same window: two visibleChanged signals, false then
        // true, and still just one visible confirmation.
        QSignalSpy shown(dialog, &QWindow::visibleChanged);

        auto again = startTask(toggle.setOn(true));
        QTRY_VERIFY(again->finished);
        QVERIFY2(again->errorAs<SwitchNoopError>(), again->errorText());
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).at(0).toBool(), false);
        QCOMPARE(shown.at(1).at(0).toBool(), true);
        QCOMPARE(openConfirmation(), dialog);
        int questions = 0;
        for (QWindow *window : QGuiApplication::topLevelWindows())
            questions += window->isVisible() && window->objectName() == QLatin1String("cleanMacConfirmation");
        QCOMPARE(questions, 1);
        // The second attempt ends at once with SwitchNoopError, while the first stays pending
        // until the question is answered.
        QVERIFY(!first->finished);

        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        clickItem(dialog, findItem(dialog, QStringLiteral("startButton")));
        QTRY_VERIFY(first->finished);
        QVERIFY2(!first->error, first->errorText());
        QVERIFY(m_controller->isUp());
    }

    void goingAwayWithTheQuestionUpRefuses()
    {
        // Held by unique_ptr so the switch can be destroyed while its question is open.
        auto toggle = std::make_unique<CleanMacSwitch>(*m_controller, *m_preferences);
        auto asked = startTask(toggle->setOn(true));
        QTRY_VERIFY(openConfirmation());

        // Destroying the switch must finish the pending task with SwitchNoopError, withdraw the
        // dialog and leave confirmedKey unset.
        toggle.reset();
        QTRY_VERIFY(asked->finished);
        QVERIFY2(asked->errorAs<SwitchNoopError>(), asked->errorText());
        QTRY_VERIFY(!openConfirmation());
        QVERIFY(!m_controller->isUp());
        QVERIFY(!m_preferences->contains(CleanMacSwitch::confirmedKey));
    }
};

VARNELO_TEST_MAIN(TestCleanMac)
#include "tst_cleanmac.moc"
