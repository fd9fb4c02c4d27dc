/*
 * Checks PanelGeometry's placement figures for the status panel, row by row, with Qt Test data
 * tables. Each test fills a PanelGeometry::Input, asks frame() for the window rectangle (an
 * optional QRect) and, where the card's own place matters, asks cardLeft(). When the host gives no
 * item rectangle, topRightAnchor() or pointAnchor() builds one first and frame() takes it as the
 * status item. fallbackContentHeight() and textAllowance() are checked on their own, for an
 * estimated content height and for extra room for taller text lines.
 */
#include "app/PanelGeometry.h"
#include "support/DesktopFonts.h"
#include "support/TestMain.h"

#include <QFont>

#include <cmath>
#include <optional>

namespace {

// Lets the data tables write a null QRectF() for "absent" and turns it into an empty optional,
// which is how Input says there is no status item or no screen.
std::optional<QRectF> optionalRect(const QRectF &rect)
{
    return rect.isNull() ? std::nullopt : std::optional<QRectF>(rect);
}

} // namespace

// Pure geometry apart from textAllowance, which needs the named fonts installed on the machine
// running the tests.
class TestPanelGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With margins, the window is 404 wide (the 360-point card plus 22 on each side) and 36 taller
    // than the content. For example, the item at 1000..1028 centres at 1014, so the card starts at
    // 834 and the window at 812.
    void geometry_data()
    {
        QTest::addColumn<QRectF>("item");      // null: no status item
        QTest::addColumn<QRectF>("available"); // null: no screen
        QTest::addColumn<qreal>("content");
        QTest::addColumn<qreal>("currentHeight");
        QTest::addColumn<bool>("allowShrink");
        QTest::addColumn<QRect>("expected"); // null: left as it is

        const QRectF screen(0, 25, 1440, 875);
        QTest::newRow("card centred under the item")
            << QRectF(1000, 0, 28, 24) << screen << qreal(400) << qreal(0) << true << QRect(812, 24, 404, 436);
        // The item centres at 1410, which would put the card at 1230..1590. It is pushed left to
        // end 8 before 1440, at 1072..1432. The window starts 22 earlier, at 1050, and its right
        // margin is cut at the screen edge, which gives a width of 390.
        QTest::newRow("item 30 points from the right edge: card ends 8 points from it")
            << QRectF(1396, 0, 28, 24) << screen << qreal(400) << qreal(0) << true << QRect(1050, 24, 390, 436);
        // Centred on 24, the card would start at -156. It moves to 8; the window's left margin is
        // cut to 0, so the width is 8 + 360 + 22 = 390.
        QTest::newRow("item at the left edge: card starts 8 points from it")
            << QRectF(10, 0, 28, 24) << screen << qreal(400) << qreal(0) << true << QRect(0, 24, 390, 436);
        // A 200-point-high screen would leave little room, but the height does not go below 240.
        QTest::newRow("short screen caps at 240, not 176")
            << QRectF(1000, 0, 28, 24) << QRectF(0, 25, 1440, 200) << qreal(463) << qreal(0) << true
            << QRect(812, 24, 404, 240);
        // Content of 1000 is capped at a window height of 851. The margin-less row further down
        // caps at the same 851.
        QTest::newRow("tall content capped by the screen")
            << QRectF(1000, 0, 28, 24) << screen << qreal(1000) << qreal(0) << true << QRect(812, 24, 404, 851);
        // With no screen, nothing clamps: the window is placed at 1410 - 180 - 22 = 1208 and is
        // 1000 + 36 high.
        QTest::newRow("no screen: neither capped nor kept inside")
            << QRectF(1396, 0, 28, 24) << QRectF() << qreal(1000) << qreal(0) << true << QRect(1208, 24, 404, 1036);
        // 300 + 36 = 336 is less than the current 600, and allowShrink is false, so the height
        // stays at 600.
        QTest::newRow("grow-only keeps a taller panel")
            << QRectF(1000, 0, 28, 24) << screen << qreal(300) << qreal(600) << false << QRect(812, 24, 404, 600);
        QTest::newRow("grow-only still grows")
            << QRectF(1000, 0, 28, 24) << screen << qreal(400) << qreal(300) << false << QRect(812, 24, 404, 436);
        QTest::newRow("shrinking allowed")
            << QRectF(1000, 0, 28, 24) << screen << qreal(300) << qreal(600) << true << QRect(812, 24, 404, 336);
        // The item lies below the usable area, so the window rises to end at its bottom: 876 - 436
        // = 440.
        QTest::newRow("tray at the bottom opens the panel above it")
            << QRectF(1000, 876, 28, 24) << QRectF(0, 0, 1440, 876) << qreal(400) << qreal(0) << true
            << QRect(812, 440, 404, 436);
        // With no status item, frame() gives no rectangle, and value_or turns that into a null
        // QRect.
        QTest::newRow("no status item") << QRectF() << screen << qreal(400) << qreal(0) << true << QRect();
    }

    // Without a compositor the window is the card alone, and the card keeps its place.
    void withoutMarginsTheWindowIsTheCard_data()
    {
        QTest::addColumn<QRectF>("item");
        QTest::addColumn<qreal>("content");
        QTest::addColumn<QRect>("expected");

        // Without margins, the window is the card itself: 1014 - 180 = 834, 360 wide, and exactly
        // as high as the content.
        QTest::newRow("centred under the item") << QRectF(1000, 0, 28, 24) << qreal(400) << QRect(834, 24, 360, 400);
        QTest::newRow("8 points from the right edge")
            << QRectF(1396, 0, 28, 24) << qreal(400) << QRect(1072, 24, 360, 400);
        QTest::newRow("capped by the screen") << QRectF(1000, 0, 28, 24) << qreal(1000) << QRect(834, 24, 360, 851);
    }

    void withoutMarginsTheWindowIsTheCard()
    {
        QFETCH(QRectF, item);
        QFETCH(qreal, content);
        PanelGeometry::Input input;
        input.statusItem = item;
        input.availableGeometry = QRectF(0, 25, 1440, 875);
        input.contentHeight = content;
        input.hasMargins = false;
        QTEST(PanelGeometry::frame(input).value_or(QRect()), "expected");
        // With no margins, the card's left edge and the window's left edge must be the same.
        QCOMPARE(PanelGeometry::cardLeft(input), std::optional<qreal>(PanelGeometry::frame(input)->left()));
    }

    // Margins that would reach past the screen's edge are left off; the card keeps its inset.
    void theCardKeepsItsInsetWhenTheMarginsAreCut()
    {
        PanelGeometry::Input input;
        input.statusItem = QRectF(1396, 0, 28, 24);
        input.availableGeometry = QRectF(0, 25, 1440, 875);
        input.contentHeight = 400;
        // 1440 - 8 - 360 = 1072: the card ends 8 points inside the screen edge.
        QCOMPARE(PanelGeometry::cardLeft(input), std::optional<qreal>(1440 - 8 - 360));
        const QRect window = *PanelGeometry::frame(input);
        QCOMPARE(window.left() + window.width(), 1440);
        // The window is cut at the right, but its left margin stays: 1072 - 1050 = 22.
        QCOMPARE(*PanelGeometry::cardLeft(input) - window.left(), PanelGeometry::sideMargin);
    }

    // A status item of unknown place (a tray host that tells none): the panel goes to
    // the top right of the usable area of the pointer's screen, wherever the pointer is.
    void unknownItemPlaceHangsFromTheTopRight_data()
    {
        QTest::addColumn<QRectF>("available");
        QTest::addColumn<QRect>("expected");
        // The anchor sits at the usable top right, so the window is placed as in the right-edge
        // row but starts at y = 32.
        QTest::newRow("below a top bar") << QRectF(0, 32, 1440, 868) << QRect(1050, 32, 390, 436);
        QTest::newRow("second screen to the right") << QRectF(1440, 0, 1920, 1080) << QRect(2970, 0, 390, 436);
        QTest::newRow("second screen above") << QRectF(0, -1080, 1920, 1048) << QRect(1530, -1080, 390, 436);
    }
    void unknownItemPlaceHangsFromTheTopRight()
    {
        QFETCH(QRectF, available);
        PanelGeometry::Input input;
        input.statusItem = PanelGeometry::topRightAnchor(available);
        input.availableGeometry = available;
        input.contentHeight = 400;
        // The made-up anchor must lie inside the usable area, so frame() treats it as a normal
        // item there.
        QVERIFY(available.contains(input.statusItem->center()));
        QTEST(PanelGeometry::frame(input).value_or(QRect()), "expected");
        // Example from the second-screen row: 2992 + 360 = 3352 = 3360 - 8.
        QCOMPARE(*PanelGeometry::cardLeft(input) + PanelGeometry::cardWidth,
                 available.left() + available.width() - PanelGeometry::screenInset);
    }

    // A host that tells only the point its icon was clicked at: the panel hangs from that
    // point, beside a bar the point lies in (outside the usable area), below it in the upper
    // half of the screen and above it in the lower, and whole inside the usable area where
    // the point is too near its far edge.
    void aHostsPointPlacesThePanel_data()
    {
        QTest::addColumn<QRectF>("available");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<qreal>("content");
        QTest::addColumn<QRect>("expected");
        const QRectF aboveBottomBar(0, 0, 1280, 756);
        // The point lies below the usable area, which ends at 756. The card centres on x 1071
        // (card at 891, window at 869), and the window's bottom sits at 756: 756 - 436 = 320.
        QTest::newRow("bottom bar, icon at the right: just above the bar")
            << aboveBottomBar << QPointF(1071, 777) << qreal(400) << QRect(869, 320, 404, 436);
        QTest::newRow("top bar, icon at the right: just below the bar")
            << QRectF(0, 32, 1280, 768) << QPointF(1200, 15) << qreal(400) << QRect(890, 32, 390, 436);
        // The point lies left of the usable area. The card is kept 8 inside it (at 56), the window
        // starts at its edge (48), and the window ends at the point's y: 500 - 436 = 64.
        QTest::newRow("left bar, low: above the point, beside the bar")
            << QRectF(48, 0, 1232, 800) << QPointF(20, 500) << qreal(400) << QRect(48, 64, 390, 436);
        // 400 is below the middle of 756, so the panel opens upward. 700 + 36 does not fit, so the
        // height is capped at 732 and the window starts at 0.
        QTest::newRow("lower half, taller than the room above: at the top")
            << aboveBottomBar << QPointF(600, 400) << qreal(700) << QRect(398, 0, 404, 732);
        // 300 is above the middle, so the panel opens downward and ends at the area's bottom: 24 +
        // 732 = 756.
        QTest::newRow("upper half, taller than the room below: at the bottom")
            << aboveBottomBar << QPointF(600, 300) << qreal(700) << QRect(398, 24, 404, 732);
    }
    void aHostsPointPlacesThePanel()
    {
        QFETCH(QRectF, available);
        QFETCH(QPointF, point);
        QFETCH(qreal, content);
        PanelGeometry::Input input;
        input.statusItem = PanelGeometry::pointAnchor(point, available);
        input.availableGeometry = available;
        input.contentHeight = content;
        const QRect frame = PanelGeometry::frame(input).value_or(QRect());
        QTEST(frame, "expected");
        // Whatever the point, the whole window stays inside the usable area.
        QVERIFY(available.contains(QRectF(frame)));
    }

    // Null cells in the data table become empty optionals through optionalRect. A missing frame is
    // compared as a null QRect.
    void geometry()
    {
        QFETCH(QRectF, item);
        QFETCH(QRectF, available);
        QFETCH(QRect, expected);
        PanelGeometry::Input input;
        input.statusItem = optionalRect(item);
        input.availableGeometry = optionalRect(available);
        QFETCH(qreal, content);
        QFETCH(qreal, currentHeight);
        QFETCH(bool, allowShrink);
        input.contentHeight = content;
        input.currentHeight = currentHeight;
        input.allowShrink = allowShrink;
        QCOMPARE(PanelGeometry::frame(input).value_or(QRect()), expected);
    }

    void fallbackHeight_data()
    {
        QTest::addColumn<QList<SwitchID>>("visible");
        QTest::addColumn<bool>("mirrorPresented");
        QTest::addColumn<bool>("showsPicker");
        QTest::addColumn<qreal>("expected");

        const QList<SwitchID> seven = {SwitchID::hideDesktopIcons, SwitchID::darkMode, SwitchID::mirror,
                                       SwitchID::cleanMac,         SwitchID::pomodoro, SwitchID::keepAwake,
                                       SwitchID::screenSaver};
        // The same seven tiles give 463 with the picker and 419 without, so the picker adds 44.
        QTest::newRow("7 tiles with the picker") << seven << false << true << qreal(463);
        QTest::newRow("7 tiles without the picker") << seven << false << false << qreal(419);
        // Adding these two ids leaves the height at 463, the same as seven tiles alone.
        QTest::newRow("deploys and localhost are not grid tiles")
            << (seven + QList<SwitchID>{SwitchID::deploys, SwitchID::localhostTracker}) << false << true << qreal(463);
        // Showing the mirror card adds 200 over the plain 463.
        QTest::newRow("mirror card shown") << seven << true << true << qreal(663);
        // The mirror card counts only when its tile is among the visible ones: two tiles give 277.
        QTest::newRow("mirror presented but its tile hidden")
            << QList<SwitchID>{SwitchID::darkMode, SwitchID::pomodoro} << true << true << qreal(277);
        // 171 is the height with no tiles, no picker and no mirror card.
        QTest::newRow("no tiles") << QList<SwitchID>() << false << false << qreal(171);
    }

    void fallbackHeight()
    {
        QFETCH(QList<SwitchID>, visible);
        QFETCH(bool, mirrorPresented);
        QFETCH(bool, showsPicker);
        QTEST(PanelGeometry::fallbackContentHeight(visible, mirrorPresented, showsPicker), "expected");
        // Room for taller lines of text comes on top of the chrome.
        QTEST(PanelGeometry::fallbackContentHeight(visible, mirrorPresented, showsPicker, 11) - 11, "expected");
    }

    // The room added for the chrome's text: none for a font whose lines are no taller than
    // the estimate holds, so its numbers stand; some for one with taller lines, and more
    // with the tab picker's line. (Whether it holds the panel is measured in tst_statuspanel.)
    void textAllowance_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("tallerLines");
        QTest::newRow("DejaVu Sans") << QStringLiteral("DejaVu Sans") << false;
        QTest::newRow("Cantarell") << QStringLiteral("Cantarell") << false;
        QTest::newRow("Noto Sans") << QStringLiteral("Noto Sans") << true;
    }
    void textAllowance()
    {
        QFETCH(QString, family);
        QFETCH(bool, tallerLines);
        // If the font is missing, the test fails with a message naming the font and its package,
        // instead of measuring a substitute font.
        QVERIFY2(DesktopFonts::installed(family),
                 qPrintable(family + QStringLiteral(" is missing (Debian's ") + DesktopFonts::package(family) +
                            QStringLiteral(", which scripts/install-deps installs)")));
        const QFont font(family);
        const qreal withoutPicker = PanelGeometry::textAllowance(font, false);
        const qreal withPicker = PanelGeometry::textAllowance(font, true);
        // An allowance above zero, and a larger one with the picker, are expected exactly for the
        // font marked as having taller lines.
        QCOMPARE(withoutPicker > 0, tallerLines);
        QCOMPARE(withPicker > withoutPicker, tallerLines);
        // The allowance must be a whole number of points.
        QCOMPARE(withPicker, std::round(withPicker));
    }
};

// The test class is declared in this .cpp file, so the moc output included after this line
// supplies its Q_OBJECT meta-object code.
VARNELO_TEST_MAIN(TestPanelGeometry)
#include "tst_panelgeometry.moc"
