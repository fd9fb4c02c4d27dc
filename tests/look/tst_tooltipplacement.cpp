#include "look/ToolTipPlacement.h"
#include "support/TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace {

enum class Side { inside, below, above, right, left };

// Which side of the control the tip ended up on, judged from the rectangles alone.
std::optional<Side> sideOf(const QRect &tip, const QRect &control)
{
    if (control.contains(tip))
        return Side::inside;
    if (tip.top() > control.bottom())
        return Side::below;
    if (tip.bottom() < control.top())
        return Side::above;
    if (tip.left() > control.right())
        return Side::right;
    if (tip.right() < control.left())
        return Side::left;
    return std::nullopt;
}

// A window with a card holding a button, a field and a clipped list scrolled so that its
// second row is out of sight; the tip is placed for the first button.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls

Window {
    width: 400
    height: 300
    visible: true

    Rectangle {
        objectName: "card"
        width: 400
        height: 300
        color: "black"

        // Behind everything, as a panel's background click area is.
        MouseArea {
            anchors.fill: parent
        }
        Button {
            objectName: "named"
            x: 20; y: 20; width: 60; height: 30
        }
        TextField {
            objectName: "field"
            x: 20; y: 60; width: 200; height: 30
        }
        Button {
            objectName: "hidden"
            x: 100; y: 20; width: 60; height: 30
            visible: false
        }
        Flickable {
            x: 250; y: 20; width: 100; height: 50
            clip: true
            contentHeight: 200
            contentY: 0

            Button {
                objectName: "shownRow"
                width: 100; height: 40
            }
            Button {
                objectName: "scrolledOutRow"
                y: 120; width: 100; height: 40
            }
        }
    }
}
)";

QRect inWindow(const QQuickItem *item)
{
    return QRectF(item->mapToScene(QPointF(0, 0)), item->size()).toAlignedRect();
}

} // namespace

// Where a tooltip goes: whole on the screen, by its control, over no other control where
// there is room.
class TestToolTipPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesAPlaceByTheControl_data()
    {
        QTest::addColumn<QRect>("control");
        QTest::addColumn<QSize>("tip");
        QTest::addColumn<QList<QRect>>("others");
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("onControl");

        const QSize tip(120, 22);
        // A tile with room for its tip along its lower edge, and nothing inside it.
        QTest::newRow("inside a tile") << QRect(300, 300, 160, 60) << tip << QList<QRect>{} << int(Side::inside)
                                       << true;
        // The tile's own small control inside it: the tip goes off the tile.
        QTest::newRow("inside is taken") << QRect(300, 300, 160, 60) << tip << QList<QRect>{{320, 330, 80, 24}}
                                         << int(Side::below) << true;
        // Where the tip's window takes the pointer (Wayland), not even a tile with room.
        QTest::newRow("tile, the tip taking the pointer")
            << QRect(300, 300, 160, 60) << tip << QList<QRect>{} << int(Side::below) << false;
        QTest::newRow("small button") << QRect(300, 300, 26, 26) << tip << QList<QRect>{} << int(Side::below) << true;
        // A card's chevron over the tile below it.
        QTest::newRow("control below") << QRect(300, 300, 100, 26) << tip << QList<QRect>{{300, 332, 160, 60}}
                                       << int(Side::above) << true;
        QTest::newRow("controls below and above")
            << QRect(300, 300, 100, 26) << tip << QList<QRect>{{250, 332, 220, 60}, {250, 240, 220, 56}}
            << int(Side::right) << true;
        QTest::newRow("controls all round but left")
            << QRect(300, 300, 100, 26) << tip
            << QList<QRect>{{250, 332, 300, 60}, {250, 240, 300, 56}, {404, 290, 60, 40}} << int(Side::left) << true;
        // The footer's last button at the screen's right edge: still below, moved in.
        QTest::newRow("at the right edge")
            << QRect(1250, 300, 26, 26) << tip << QList<QRect>{} << int(Side::below) << true;
        QTest::newRow("at the bottom edge")
            << QRect(600, 776, 26, 24) << tip << QList<QRect>{} << int(Side::above) << true;
        // Right of it is off the screen, and pushed back in it would cover the control.
        QTest::newRow("right edge, controls below and above")
            << QRect(1180, 300, 100, 26) << tip << QList<QRect>{{1100, 332, 180, 60}, {1100, 240, 180, 56}}
            << int(Side::left) << true;
    }

    void choosesAPlaceByTheControl()
    {
        QFETCH(QRect, control);
        QFETCH(QSize, tip);
        QFETCH(QList<QRect>, others);
        QFETCH(int, side);
        QFETCH(bool, onControl);
        const QRect screen(0, 0, 1280, 800);

        const QRect placed(ToolTipPlacement::choose(control, tip, screen, others,
                                                    onControl ? ToolTipPlacement::OnControl::allowed
                                                              : ToolTipPlacement::OnControl::refused),
                           tip);

        QVERIFY2(screen.contains(placed), qPrintable(QStringLiteral("%1,%2").arg(placed.x()).arg(placed.y())));
        for (const QRect &other : others)
            QVERIFY(!placed.intersects(other));
        QCOMPARE(int(sideOf(placed, control).value_or(Side(-1))), side);
        // By the control: touching it or within a few pixels of its edge.
        QVERIFY(placed.adjusted(-4, -4, 4, 4).intersects(control));
        if (side != int(Side::inside))
            QVERIFY(!placed.intersects(control));
    }

    // Where every place covers another control, the tip takes the one that covers least
    // and still stays whole on the screen.
    void withNoFreePlaceCoversTheLeast()
    {
        const QRect control(300, 300, 100, 26);
        const QSize tip(120, 22);
        const QList<QRect> others{{0, 0, 1280, 300}, {0, 326, 1280, 474}, {0, 300, 300, 26}, {400, 300, 880, 10}};
        const QRect placed(ToolTipPlacement::choose(control, tip, QRect(0, 0, 1280, 800), others), tip);
        // To the right it covers only the 10-pixel strip.
        QCOMPARE(sideOf(placed, control), std::optional(Side::right));
    }

    // Where the tip may not sit on its control (its window would take the pointer from the
    // control), covering the control is the last resort, after covering other controls:
    // a full-width control along the room's bottom edge, everything above it controls.
    void aTipKeptOffItsControlCoversOthersRather_data()
    {
        QTest::addColumn<bool>("onControl");
        QTest::addColumn<int>("side");
        QTest::newRow("allowed on the control") << true << int(Side::inside);
        QTest::newRow("kept off the control") << false << int(Side::above);
    }

    void aTipKeptOffItsControlCoversOthersRather()
    {
        QFETCH(bool, onControl);
        QFETCH(int, side);
        const QRect room(0, 0, 400, 800);
        const QRect control(0, 770, 400, 30);
        const QSize tip(120, 22);
        const QRect placed(ToolTipPlacement::choose(control, tip, room, {{0, 0, 400, 770}},
                                                    onControl ? ToolTipPlacement::OnControl::allowed
                                                              : ToolTipPlacement::OnControl::refused),
                           tip);
        QVERIFY(room.contains(placed));
        QCOMPARE(int(sideOf(placed, control).value_or(Side(-1))), side);
        if (!onControl)
            QVERIFY(!placed.intersects(control));
    }

    // The controls a tip keeps clear of are those the pointer can reach: not the control
    // itself, nor what holds it, nor what is hidden or scrolled out of sight.
    void otherControlsAreThoseThePointerCanReach()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/tst_tooltipplacement/Window.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> made(component.create());
        auto *window = qobject_cast<QQuickWindow *>(made.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *named = window->findChild<QQuickItem *>(QStringLiteral("named"));
        auto *field = window->findChild<QQuickItem *>(QStringLiteral("field"));
        auto *shownRow = window->findChild<QQuickItem *>(QStringLiteral("shownRow"));
        QVERIFY(named && field && shownRow);

        QList<QRect> others = ToolTipPlacement::otherControls(named);
        std::sort(others.begin(), others.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
        QList<QRect> expected{inWindow(field), inWindow(shownRow) & inWindow(shownRow->parentItem()->parentItem())};
        std::sort(expected.begin(), expected.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
        QCOMPARE(others, expected);

        // The field's tip would go below it, clear of the button above.
        const QPoint at = ToolTipPlacement().place(field, 100, 20);
        QVERIFY(!QRect(at, QSize(100, 20)).intersects(inWindow(named)));
    }

    // A tip is placed in its control's window's coordinates, by its control wherever the
    // window is, or is believed to be: a Wayland compositor tells the app nothing of where
    // the window lies (Qt's idea of it may be off the screen), and places the tip from its
    // parent window. There the tip keeps within the window; where the window's place on
    // the screen is known, within the screen.
    void placesTheTipInItsWindowsCoordinates_data()
    {
        QTest::addColumn<QPoint>("windowAt");
        QTest::addColumn<bool>("screenKnown");
        QTest::newRow("window believed off the screen, room the window") << QPoint(-200, 30) << false;
        QTest::newRow("window on the screen, room the window") << QPoint(120, 80) << false;
        QTest::newRow("window on the screen, room the screen") << QPoint(120, 80) << true;
        QTest::newRow("window past the screen's left edge, room the screen") << QPoint(-30, 80) << true;
    }

    void placesTheTipInItsWindowsCoordinates()
    {
        QFETCH(QPoint, windowAt);
        QFETCH(bool, screenKnown);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/tst_tooltipplacement/Window.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> made(component.create());
        auto *window = qobject_cast<QQuickWindow *>(made.get());
        QVERIFY(window);
        window->setPosition(windowAt);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Where the window's content starts, which a frame may move by a pixel or two.
        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
        QVERIFY(qAbs(origin.x() - windowAt.x()) < 10);
        // Near the window's left edge: centred under it, a wide tip would run past that.
        auto *named = window->findChild<QQuickItem *>(QStringLiteral("named"));
        QVERIFY(named);
        const QRect control = inWindow(named);

        const QSize tip(120, 20);
        const QRect placed(
            ToolTipPlacement::place(
                named, tip, screenKnown ? ToolTipPlacement::Room::screen : ToolTipPlacement::Room::window,
                screenKnown ? ToolTipPlacement::OnControl::allowed : ToolTipPlacement::OnControl::refused),
            tip);
        const QRect room = screenKnown ? window->screen()->availableGeometry().translated(-origin)
                                       : QRect(QPoint(0, 0), window->size());
        const QString where = QStringLiteral("tip %1,%2 in the window").arg(placed.x()).arg(placed.y());
        QVERIFY2(room.contains(placed), qPrintable(where));
        QVERIFY2(placed.adjusted(-4, -4, 4, 4).intersects(control), qPrintable(where));
        QVERIFY2(!placed.intersects(control), qPrintable(where));
        // Wherever Qt believes the window to be, within it the tip's place is the same.
        if (!screenKnown) {
            window->setPosition(windowAt + QPoint(500, 300));
            QTRY_VERIFY(window->mapToGlobal(QPoint(0, 0)) != origin);
            QCOMPARE(ToolTipPlacement::place(named, tip, ToolTipPlacement::Room::window,
                                             ToolTipPlacement::OnControl::refused),
                     placed.topLeft());
        }
    }
};

VARNELO_TEST_MAIN(TestToolTipPlacement)
#include "tst_tooltipplacement.moc"
