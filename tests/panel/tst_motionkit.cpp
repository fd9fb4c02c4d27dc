/*
 * Checks the shared look controls in a QML harness: spring versus eased motion under Reduce
 * Motion, the spring numbers, size clamps, the pill, the round hit area of the icon label, focus
 * rings, and key and mouse presses. Each test gets a new engine and window from init() and loses
 * them in cleanup(). The ViewSingletons member, built before any engine, supplies the singletons
 * for the whole run. Both hooks turn Reduce Motion off, so one test's setting never leaks into the
 * next.
 */
#include "look/ReduceMotionSetting.h"
#include "panel/ViewSingletons.h"
#include "support/KeyboardReach.h"
#include "support/TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

// Registers the statically linked look module so the harness can import Varnelo.Look.
Q_IMPORT_QML_PLUGIN(Varnelo_LookPlugin)

namespace {

// The harness exposes the Motion singleton and both animations as window properties so C++ can
// reach them; every other control is found by object name.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Look

Window {
    readonly property QtObject motion: Motion
    readonly property QtObject moverAnimation: moverAnimation
    readonly property QtObject hoverAnimation: hoverAnimation

    width: 300
    height: 300
    visible: true

    Item {
        id: mover

        objectName: "mover"
        x: 0

        Behavior on x {
            MotionAnimation {
                id: moverAnimation
                spring: Motion.layout
            }
        }
    }

    Item {
        id: hoverMover

        objectName: "hoverMover"

        Behavior on x {
            MotionAnimation {
                id: hoverAnimation
                followsReduceMotion: false
                spring: Motion.state
            }
        }
    }

    AnimatedHeight {
        objectName: "animatedHeight"
        targetHeight: -20
        width: 100
    }

    Column {
        objectName: "stack"
        y: 40
        width: 100

        Rectangle { objectName: "above"; width: 100; height: 10 }
        RevealStack {
            objectName: "reveal"
            isEmpty: true
            topPadding: 8
            width: 100
        }
        Rectangle { objectName: "below"; width: 100; height: 10 }
    }

    PillToggle {
        objectName: "pill"
        x: 10
        y: 120
        tint: Theme.varneloBlue
    }

    HoverIconLabel {
        id: icon

        property int clicks: 0

        objectName: "icon"
        x: 100
        y: 120
        frame: 40
        systemImage: "power"

        onClicked: icon.clicks += 1
    }

    // The label of some button: the button takes the keys, never the label.
    HoverIconLabel {
        objectName: "buttonLabel"
        x: 150
        y: 120
        handlesClicks: false
        systemImage: "power"
    }

    PressableButton {
        id: button
        property int clicks: 0
        objectName: "button"
        x: 200
        y: 120
        width: 60
        height: 30
        pressedScale: 0.9
        onClicked: button.clicks += 1
    }
    LinkButton {
        id: link
        property int clicks: 0
        objectName: "link"
        x: 10
        y: 170
        text: "Link"
        onClicked: link.clicks += 1
    }
    SmallButton {
        id: small
        property int clicks: 0
        objectName: "small"
        x: 80
        y: 170
        text: "Small"
        onClicked: small.clicks += 1
    }
    PushButton {
        id: push
        property int clicks: 0
        objectName: "push"
        x: 160
        y: 170
        text: "Push"
        onClicked: push.clicks += 1
    }
}
)";

} // namespace

class TestMotionKit : public QObject
{
    Q_OBJECT

private:
    // Before any engine: what the views' singletons hand out.
    ViewSingletons m_singletons;
    // Created anew in each init() and reset in cleanup() after the window, so the window never
    // outlives the engine that made it.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    // Look up by object name anywhere under the window; null when no such item exists.
    QQuickItem *item(const char *name) const { return m_window->findChild<QQuickItem *>(QLatin1String(name)); }
    QObject *object(const char *name) const { return m_window->findChild<QObject *>(QLatin1String(name)); }

    // The loop count of the ease that stands in for the spring under Reduce Motion.
    int easeLoops(const char *animationName) const
    {
        // Read through the harness's window properties, since the animations carry no object
        // names.
        auto *animation = m_window->property(animationName).value<QObject *>();
        if (!animation)
            return -1;
        // The QML list of the motion animation's inner animations.
        const QQmlListReference list(animation, "animations");
        for (qsizetype index = 0; index < list.count(); ++index) {
            QObject *child = list.at(index);
            // A spring animation also inherits NumberAnimation, so the second check leaves only
            // the ease.
            if (child->inherits("QQuickNumberAnimation") && !child->inherits("QQuickSpringAnimation"))
                return child->property("loops").toInt();
        }
        // -1 when the animation is missing or has no ease, which matches neither expected 0 nor 1.
        return -1;
    }

private Q_SLOTS:
    void init()
    {
        // Set before the engine is built, so the harness starts under full motion whatever a
        // previous test left.
        m_singletons.reduceMotion.setOn(false);
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/tst_motionkit/Harness.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Owned here; the unique_ptr deletes the window in cleanup().
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY(m_window);
        // Tests that measure positions need the window shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Window first, then engine, so no QML object outlives its engine.
        m_window.reset();
        m_engine.reset();
        m_singletons.reduceMotion.setOn(false);
    }

    // A motion-kit change springs normally and eases under Reduce Motion; hover and press
    // looks keep their spring either way. Each way the value arrives at its target.
    void reduceMotionSwapsTheSpringForAnEase()
    {
        // With Reduce Motion off, neither ease runs.
        QCOMPARE(easeLoops("moverAnimation"), 0);
        QCOMPARE(easeLoops("hoverAnimation"), 0);

        QQuickItem *mover = item("mover");
        QQmlProperty::write(mover, QStringLiteral("x"), 120);
        // Right after the write the Behavior has only started, so x is still short of 120; QTRY
        // then waits for the end.
        QVERIFY(mover->x() < 120);
        QTRY_COMPARE(mover->x(), 120.0);

        // Only the layout motion switches to its ease; the hover one sets followsReduceMotion
        // false and stays on its spring.
        m_singletons.reduceMotion.setOn(true);
        QCOMPARE(easeLoops("moverAnimation"), 1);
        QCOMPARE(easeLoops("hoverAnimation"), 0);
        QQmlProperty::write(mover, QStringLiteral("x"), 20);
        // Moving down from 120, the ease has not arrived at once either.
        QVERIFY(mover->x() > 20);
        QTRY_COMPARE(mover->x(), 20.0);

        QQuickItem *hoverMover = item("hoverMover");
        QQmlProperty::write(hoverMover, QStringLiteral("x"), 50);
        // The hover item still reaches its target on its spring.
        QTRY_COMPARE(hoverMover->x(), 50.0);
    }

    // The desktop's setting handed over as a reading is read on the first question, once,
    // and a change stated later is told only when it differs from what was read.
    void theDesktopSettingIsReadOnTheFirstQuestion_data()
    {
        // Each row gives the desktop reading, the value stated later and the number of change
        // signals expected; rows stating the value read expect none.
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("stated");
        QTest::addColumn<int>("changes");
        QTest::newRow("reduce, stated again") << true << true << 0;
        QTest::newRow("reduce, stated off") << true << false << 1;
        QTest::newRow("full motion, stated again") << false << false << 0;
        QTest::newRow("full motion, stated on") << false << true << 1;
    }

    void theDesktopSettingIsReadOnTheFirstQuestion()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, stated);
        QFETCH(int, changes);
        int reads = 0;
        // Counts calls of the reading; both settings below add to the same counter.
        ReduceMotionSetting setting([&reads, desktop] {
            ++reads;
            return desktop;
        });
        // Construction alone reads nothing.
        QCOMPARE(reads, 0);
        QCOMPARE(setting.isOn(), desktop);
        QCOMPARE(setting.isOn(), desktop);
        // The second question reuses the first answer.
        QCOMPARE(reads, 1);

        ReduceMotionSetting unasked([&reads, desktop] {
            ++reads;
            return desktop;
        });
        QSignalSpy changed(&unasked, &ReduceMotionSetting::isOnChanged);
        // Stating a value makes this setting read the desktop once to compare, bringing the shared
        // count to 2. Example: "reduce, stated off" reads true, states false and signals once.
        unasked.setOn(stated);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(unasked.isOn(), stated);
        QCOMPARE(reads, 2);
    }

    void springParametersFollowResponseAndDamping()
    {
        auto *motion = m_window->property("motion").value<QObject *>();
        QVERIFY(motion);
        // Each spring is an object held in a property of Motion.
        const auto spring = [&](const char *name) { return motion->property(name).value<QObject *>(); };
        // A stiffer, quicker spring for the hover looks than for the layout; full damping for state.
        QCOMPARE(spring("layout")->property("response").toReal(), 0.34);
        QCOMPARE(spring("layout")->property("dampingFraction").toReal(), 0.88);
        QCOMPARE(spring("state")->property("dampingFraction").toReal(), 1.0);
        QCOMPARE(spring("press")->property("response").toReal(), 0.2);
        QCOMPARE(spring("text")->property("response").toReal(), 0.25);
        // Only the order is checked: the state spring must be the stiffer one.
        QVERIFY(spring("state")->property("spring").toReal() > spring("layout")->property("spring").toReal());
        // k = (2π / 0.34)² per second squared, taken in 16 ms steps.
        QVERIFY(qAbs(spring("layout")->property("spring").toReal() - 5.4645) < 0.001);
        // Worked numbers: 2π / 0.34 ≈ 18.48, so stiffness 18.48² ≈ 341.5 times 0.016 ≈ 5.4645, and
        // damping 2 × 0.88 × 18.48 × 0.016 ≈ 0.5204.
        QVERIFY(qAbs(spring("layout")->property("damping").toReal() - 0.5204) < 0.001);
    }

    // The harness sets targetHeight to -20; the height stays at 0 instead.
    void animatedHeightNeverGoesBelowZero() { QCOMPARE(item("animatedHeight")->height(), 0.0); }

    void revealStackLeavesNoGapWhileEmpty()
    {
        QQuickItem *reveal = item("reveal");
        // While empty the reveal stack takes no height, its topPadding included, so `below` sits
        // right under the 10 high rectangle above it.
        QCOMPARE(item("below")->y(), 10.0);
        reveal->setProperty("isEmpty", false);
        // Once shown, the 8 of topPadding opens between them: 10 + 8 = 18, reached after the
        // animation, hence QTRY.
        QTRY_COMPARE(item("below")->y(), 18.0);
    }

    // A click flips the pill once; its knob springs to the other end.
    void pillToggleFlipsOncePerClick()
    {
        QQuickItem *pill = item("pill");
        // The pill's own size; (15, 9) below is its centre.
        QCOMPARE(pill->width(), 30.0);
        QCOMPARE(pill->height(), 18.0);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, pill->mapToScene(QPointF(15, 9)).toPoint());
        // checked flips at once, while progress, which moves the knob, animates, hence QTRY.
        QCOMPARE(pill->property("checked").toBool(), true);
        QTRY_COMPARE(pill->property("progress").toReal(), 1.0);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, pill->mapToScene(QPointF(15, 9)).toPoint());
        QCOMPARE(pill->property("checked").toBool(), false);
        QTRY_COMPARE(pill->property("progress").toReal(), 0.0);
    }

    // Only the circle of the icon label takes hits, not the corners of its square.
    void iconLabelHitsOnlyItsCircle()
    {
        QQuickItem *icon = item("icon");
        // frame is 40, so the hit circle has radius 20 around (20, 20): (20, 2) is 18 from the
        // centre and hits, while (2, 2) and (38, 38) are about 25.5 away and miss.
        QVERIFY(icon->contains(QPointF(20, 20)));
        QVERIFY(icon->contains(QPointF(20, 2)));
        QVERIFY(!icon->contains(QPointF(2, 2)));
        QVERIFY(!icon->contains(QPointF(38, 38)));
    }

    // Tab reaches the pill and the icon that takes its own clicks, never a button's
    // label; each shows its ring while it has focus, and the keys press it.
    void tapControlsAreReachedAndPressedByKeyboard()
    {
        QQuickItem *pill = item("pill");
        QQuickItem *icon = item("icon");
        // A ring is any child that carries a "shown" property and is visible.
        const auto ringShown = [](QQuickItem *control) {
            const QList<QQuickItem *> children = control->childItems();
            return std::any_of(children.cbegin(), children.cend(), [](QQuickItem *child) {
                return child->property("shown").isValid() && child->isVisible();
            });
        };
        QVERIFY(!ringShown(pill));
        QVERIFY(!ringShown(icon));

        m_window->requestActivate();
        // Key clicks only reach an active window.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The first Tab lands on the pill, the first control in the harness that takes focus.
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QTRY_VERIFY(pill->hasActiveFocus());
        QVERIFY(ringShown(pill));
        // Space and Return each toggle once, so the two keys bring the pill back to off.
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        QCOMPARE(pill->property("checked").toBool(), true);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(pill->property("checked").toBool(), false);

        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QTRY_VERIFY(icon->hasActiveFocus());
        QVERIFY(!ringShown(pill));
        QVERIFY(ringShown(icon));
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        // Enter counts as well, so Space then Enter make 2 clicks.
        QTest::keyClick(m_window.get(), Qt::Key_Enter);
        QCOMPARE(icon->property("clicks").toInt(), 2);

        // The third Tab passes over buttonLabel, which has handlesClicks false, and lands on the
        // button.
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QTRY_VERIFY(item("button")->hasActiveFocus());
        QVERIFY(!item("buttonLabel")->hasActiveFocus());
    }

    // Each shared button, reached with Tab, shows its ring and takes one press per key:
    // never none, never two.
    void sharedButtonsTakeOnePressPerKey_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Qt::Key>("key");
        // Four buttons times three keys make twelve rows, e.g. "link, Enter".
        for (const char *button : {"button", "link", "small", "push"}) {
            for (const auto &[name, key] :
                 {std::pair{"Space", Qt::Key_Space}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}})
                QTest::addRow("%s, %s", button, name) << QString::fromLatin1(button) << key;
        }
    }
    void sharedButtonsTakeOnePressPerKey()
    {
        QFETCH(QString, button);
        QFETCH(Qt::Key, key);
        QQuickItem *target = m_window->findChild<QQuickItem *>(button);
        QVERIFY(!focusRingShown(target));
        // Fails the row if Tab never brings focus to the target.
        QVERIFY(tabTo(m_window.get(), target));
        QVERIFY(focusRingShown(target));
        QTest::keyClick(m_window.get(), key);
        // Every row starts from a new harness with clicks at 0, so 1 proves a single press for the
        // key.
        QCOMPARE(target->property("clicks").toInt(), 1);
    }

    void pressableButtonShrinksAndDimsWhilePressed()
    {
        QQuickItem *button = item("button");
        // The centre of the 60 by 30 button.
        const QPoint centre = button->mapToScene(QPointF(30, 15)).toPoint();
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, centre);
        // pressedScale is 0.9; scale and opacity both get there by animation, so each is awaited
        // within 0.005.
        QTRY_VERIFY(qAbs(button->scale() - 0.9) < 0.005);
        // The harness sets no opacity, so 0.82 is the button's own dimming while held.
        QTRY_VERIFY(qAbs(button->opacity() - 0.82) < 0.005);
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, centre);
        // After release both return to 1.
        QTRY_VERIFY(qAbs(button->scale() - 1) < 0.005);
        QTRY_VERIFY(qAbs(button->opacity() - 1) < 0.005);
    }
};

VARNELO_TEST_MAIN(TestMotionKit)
#include "tst_motionkit.moc"
