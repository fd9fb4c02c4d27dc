/*
 * Checks how StatusItemLook::choose turns a StatusItemState into the status item's look, and the
 * tables and painters that look relies on. Most tests are table-driven: each `_data` slot adds
 * columns and rows, and the matching slot reads one row at a time through QFETCH and QTEST. The
 * rows of choose_data spell out the precedence: a running Pomodoro countdown first, then deploy
 * pills, then the usage badge, then the chosen menu-bar symbol, with the app's name when no symbol
 * image exists. The remaining tests check the item sizes from StatusItemPainter, the contrast of
 * the tray image, and that every symbol in use resolves to an icon.
 */
#include "app/StatusItemLook.h"
#include "app/StatusItemPainter.h"
#include "core/MenuBarIcon.h"
#include "core/SwitchID.h"
#include "look/SymbolIcons.h"
#include "support/TestMain.h"

#include <QPainter>

#include <cmath>
#include <optional>

// Without these declarations the two enums could not be used as QTest column types or read back
// with QFETCH and QTEST.
Q_DECLARE_METATYPE(StatusItemLook::Kind)
Q_DECLARE_METATYPE(StatusItemLook::Background)

namespace {

// Stands in for "no fixed length": choose compares length.value_or(kVariable), so a row expecting
// -1 expects std::nullopt.
constexpr qreal kVariable = -1;

// The width of 60 matters: barWidthFollowsTheLook expects a variable-width item of 68, which is
// this width plus 8 pixels of padding.
QImage pillImage()
{
    QImage image(60, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    return image;
}

} // namespace

class TestStatusItemLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per icon, giving its stored raw value, display title, symbol name and place in the
    // picker order. The keyboard row shows that the raw value ("command") can differ from the
    // title and symbol ("keyboard").
    void menuBarIconTable_data()
    {
        QTest::addColumn<MenuBarIcon>("icon");
        QTest::addColumn<QString>("rawValue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("pickerPosition");
        QTest::newRow("switches") << MenuBarIcon::switches << "switches"
                                  << "Switches"
                                  << "slider.horizontal.2.square" << 0;
        QTest::newRow("power") << MenuBarIcon::power << "power"
                               << "Power"
                               << "togglepower" << 1;
        QTest::newRow("sliders") << MenuBarIcon::sliders << "sliders"
                                 << "Sliders"
                                 << "slider.horizontal.3" << 2;
        QTest::newRow("bolt") << MenuBarIcon::bolt << "bolt"
                              << "Bolt"
                              << "bolt.fill" << 3;
        QTest::newRow("keyboard") << MenuBarIcon::command << "command"
                                  << "Keyboard"
                                  << "keyboard" << 4;
        QTest::newRow("sparkles") << MenuBarIcon::sparkles << "sparkles"
                                  << "Sparkles"
                                  << "sparkles" << 5;
    }

    // Checks the round trip: a raw value read back through fromStoredValue gives the same icon,
    // and allCases keeps the picker order.
    void menuBarIconTable()
    {
        QFETCH(MenuBarIcon, icon);
        QFETCH(QString, rawValue);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QCOMPARE(MenuBarIcons::rawValue(icon), rawValue);
        QCOMPARE(MenuBarIcons::title(icon), title);
        QCOMPARE(MenuBarIcons::symbolName(icon), symbol);
        QCOMPARE(MenuBarIcons::fromStoredValue(rawValue), icon);
        QFETCH(int, pickerPosition);
        QCOMPARE(MenuBarIcons::allCases.at(pickerPosition), icon);
    }

    // Anything unusable, whether no stored value or an unknown one, falls back to switches, the
    // first entry in the picker.
    void menuBarIconDefaults()
    {
        QCOMPARE(MenuBarIcons::fromStoredValue(std::nullopt), MenuBarIcon::switches);
        QCOMPARE(MenuBarIcons::fromStoredValue(QStringLiteral("rocket")), MenuBarIcon::switches);
        // Stored values are matched exactly.
        QCOMPARE(MenuBarIcons::fromRawValue(QStringLiteral("Bolt")), std::nullopt);
    }

    // The first six columns are the inputs; the last six are the look that choose must produce
    // from them.
    void choose_data()
    {
        QTest::addColumn<qint64>("remainingSeconds");
        QTest::addColumn<int>("pillCount");
        QTest::addColumn<int>("badgePercent"); // below 0: no badge
        QTest::addColumn<bool>("badgeCritical");
        QTest::addColumn<QVariant>("storedIcon"); // invalid: not stored
        QTest::addColumn<bool>("symbolsExist");

        QTest::addColumn<StatusItemLook::Kind>("kind");
        QTest::addColumn<qreal>("length");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<StatusItemLook::Background>("background");
        QTest::addColumn<QString>("symbol");

        using K = StatusItemLook::Kind;
        using B = StatusItemLook::Background;
        // An invalid QVariant leaves state.menuBarIcon unset, as if the user never chose an icon.
        const QVariant none;

        // The countdown is zero-padded minutes and seconds after a leading space, on a fixed width
        // of 92 and an orange background.
        QTest::newRow("pomodoro with 59 s left")
            << qint64(59) << 0 << -1 << false << none << true << K::pomodoro << qreal(92) << " 00:59"
            << "Pomodoro 00:59" << B::orange << "timer";
        // 6000 seconds gives 100 minutes: the minutes field grows past two digits instead of
        // stopping at 99.
        QTest::newRow("pomodoro minutes are not capped")
            << qint64(100 * 60) << 0 << -1 << false << none << true << K::pomodoro << qreal(92) << " 100:00"
            << "Pomodoro 100:00" << B::orange << "timer";
        // 61 seconds gives 01:01. The countdown wins over two pills and a critical badge, and the
        // background stays orange, not the badge's red.
        QTest::newRow("pomodoro beats pills and badge")
            << qint64(61) << 2 << 50 << true << none << true << K::pomodoro << qreal(92) << " 01:01"
            << "Pomodoro 01:01" << B::orange << "timer";
        // Even when no symbol image exists, the Pomodoro look still names "timer" and keeps its
        // fixed width.
        QTest::newRow("pomodoro without its symbol keeps the countdown")
            << qint64(5) << 0 << -1 << false << none << false << K::pomodoro << qreal(92) << " 00:05"
            << "Pomodoro 00:05" << B::orange << "timer";
        // Zero seconds means no countdown. One pill makes the look variable-width, takes its tool
        // tip from the pills' text and names no symbol.
        QTest::newRow("ended timer falls through to the pills")
            << qint64(0) << 1 << -1 << false << none << true << K::deployPills << kVariable << ""
            << "1 deploy building" << B::none << "";
        // A negative remaining time counts as none. With no pills or badge, the symbol look is 28
        // wide and the tool tip is the app's name.
        QTest::newRow("negative remaining time is no countdown")
            << qint64(-3) << 0 << -1 << false << none << true << K::symbol << qreal(28) << ""
            << "Varnelo" << B::none << "slider.horizontal.2.square";
        // The tool tip comes from the pills' text, not their count, so three pills still read "1
        // deploy building".
        QTest::newRow("pills beat the usage badge")
            << qint64(0) << 3 << 87 << false << none << true << K::deployPills << kVariable << ""
            << "1 deploy building" << B::none << "";
        // The pills' image is always set here, but a count of 0 hides them, so the badge shows
        // with spaces on both sides of the percentage.
        QTest::newRow("no pills: an image alone is not shown")
            << qint64(0) << 0 << 87 << false << none << true << K::usageBadge << kVariable << " 87% "
            << "Claude Code is at 87% of its limit" << B::orange << "slider.horizontal.2.square";
        // A critical badge turns the background red, and the stored "bolt" choice still picks the
        // badge's symbol, "bolt.fill".
        QTest::newRow("critical badge is red")
            << qint64(0) << 0 << 97 << true << QVariant("bolt") << true << K::usageBadge << kVariable << " 97% "
            << "Claude Code is at 97% of its limit" << B::red << "bolt.fill";
        // 0 percent still shows a badge; only an unset badge (a negative column value) hides it.
        QTest::newRow("badge at 0 percent")
            << qint64(0) << 0 << 0 << false << none << true << K::usageBadge << kVariable << " 0% "
            << "Claude Code is at 0% of its limit" << B::orange << "slider.horizontal.2.square";
        QTest::newRow("chosen symbol") << qint64(0) << 0 << -1 << false << QVariant("sparkles") << true << K::symbol
                                       << qreal(28) << ""
                                       << "Varnelo" << B::none << "sparkles";
        QTest::newRow("missing choice means switches")
            << qint64(0) << 0 << -1 << false << none << true << K::symbol << qreal(28) << ""
            << "Varnelo" << B::none << "slider.horizontal.2.square";
        QTest::newRow("unrecognised choice means switches")
            << qint64(0) << 0 << -1 << false << QVariant("rocket") << true << K::symbol << qreal(28) << ""
            << "Varnelo" << B::none << "slider.horizontal.2.square";
        // When no image exists for the chosen symbol, the name becomes the title, the width
        // becomes variable and the symbol is left empty.
        QTest::newRow("symbol without an image shows the name")
            << qint64(0) << 0 << -1 << false << QVariant("bolt") << false << K::symbol << kVariable << "Varnelo"
            << "Varnelo" << B::none << "";
    }

    // deployPills is set on every row with the same text and image, so only the count decides
    // whether pills show. hasSymbol answers the same for every name.
    void choose()
    {
        QFETCH(qint64, remainingSeconds);
        QFETCH(int, pillCount);
        QFETCH(int, badgePercent);
        QFETCH(bool, badgeCritical);
        QFETCH(QVariant, storedIcon);
        QFETCH(bool, symbolsExist);

        StatusItemState state;
        state.pomodoroRemainingSeconds = remainingSeconds;
        state.deployPills = DeployPills{pillCount, QStringLiteral("1 deploy building"), pillImage()};
        if (badgePercent >= 0)
            state.usageBadge = UsageBadge{badgePercent, QStringLiteral("Claude Code"), badgeCritical};
        if (storedIcon.isValid())
            state.menuBarIcon = storedIcon.toString();
        state.hasSymbol = [symbolsExist](const QString &) { return symbolsExist; };

        const StatusItemLook look = StatusItemLook::choose(state);
        QTEST(look.kind, "kind");
        QFETCH(qreal, length);
        // A missing length becomes kVariable, so it compares equal to the -1 in the table.
        QCOMPARE(look.length.value_or(kVariable), length);
        QTEST(look.title, "title");
        QTEST(look.toolTip, "toolTip");
        QTEST(look.background, "background");
        QTEST(look.symbolName, "symbol");
        // Only the pills look carries an image; every other kind must leave it null.
        QCOMPARE(look.image.isNull(), look.kind != StatusItemLook::Kind::deployPills);
    }

    // The height stays 24 throughout; the width follows the look: 28 for a symbol, 92 for a
    // countdown, and the image width plus padding for pills.
    void barWidthFollowsTheLook()
    {
        StatusItemState state;
        state.hasSymbol = [](const QString &) { return true; };
        QCOMPARE(StatusItemPainter::itemSize(StatusItemLook::choose(state)), QSizeF(28, 24));

        state.pomodoroRemainingSeconds = 59;
        QCOMPARE(StatusItemPainter::itemSize(StatusItemLook::choose(state)), QSizeF(92, 24));

        // Variable: as wide as the pills' image with its padding.
        state.pomodoroRemainingSeconds = 0;
        // The countdown is cleared first, since it would otherwise win; 60 pixels of image plus 8
        // of padding gives 68.
        state.deployPills = DeployPills{1, QStringLiteral("1 deploy"), pillImage()};
        QCOMPARE(StatusItemPainter::itemSize(StatusItemLook::choose(state)), QSizeF(68, 24));
    }

    // The tray icon stands out from a light tray as well as a dark one: some of its
    // pixels, drawn over the tray, differ from the tray's colour by more than half the range.
    void trayIconReadsOnLightAndDarkTrays_data()
    {
        QTest::addColumn<QColor>("tray");
        QTest::newRow("white") << QColor(Qt::white);
        QTest::newRow("light grey") << QColor(0xe8, 0xe8, 0xe8);
        QTest::newRow("dark") << QColor(0x20, 0x20, 0x20);
        QTest::newRow("black") << QColor(Qt::black);
    }
    // The default symbol look has no background, so the tray colour shows through wherever the
    // image is transparent.
    void trayIconReadsOnLightAndDarkTrays()
    {
        QFETCH(QColor, tray);
        StatusItemState state;
        state.hasSymbol = [](const QString &) { return true; };
        const StatusItemLook look = StatusItemLook::choose(state);
        QCOMPARE(look.background, StatusItemLook::Background::none);
        // More than 64 contrasting pixels, one row's worth, is the bar the final check sets.
        constexpr int side = 64;
        QImage shown(side, side, QImage::Format_ARGB32_Premultiplied);
        shown.fill(tray);
        {
            QPainter painter(&shown);
            // Drawn over the filled tray, so transparent pixels keep the tray's colour and cannot
            // count as standing out.
            painter.drawImage(0, 0, StatusItemPainter::trayImage(look, side));
        }
        int standingOut = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // qGray gives a grey level from 0 to 255, so a difference above 128 is more than
                // half that range.
                if (std::abs(qGray(shown.pixel(x, y)) - qGray(tray.rgb())) > 128)
                    ++standingOut;
            }
        }
        // A ring of at least a pixel round the symbol, or the symbol itself.
        QVERIFY2(standingOut > side, qPrintable(QString::number(standingOut)));
    }

    // Every symbol the tiles, the menu-bar choices and the Pomodoro look name has an
    // icon; a name outside the table has none.
    void symbolsInUseResolve_data()
    {
        // Rows are built from every SwitchID's system image and every menu-bar symbol, plus the
        // Pomodoro's "timer", so a new switch or icon is covered without adding a row.
        QTest::addColumn<QString>("symbol");
        for (SwitchID id : SwitchIDs::allCases)
            QTest::newRow(qPrintable(SwitchIDs::rawValue(id))) << SwitchIDs::systemImage(id);
        for (MenuBarIcon icon : MenuBarIcons::allCases)
            QTest::newRow(qPrintable(QStringLiteral("menu bar ") + MenuBarIcons::rawValue(icon)))
                << MenuBarIcons::symbolName(icon);
        QTest::newRow("pomodoro look") << QStringLiteral("timer");
    }

    // Each symbol must have a resource path and render at the asked size. Every fully opaque pixel
    // must be exactly the asked colour, there must be more than 20 such pixels, and at least one
    // of two opposite corners must be see-through, so a solid square fails.
    void symbolsInUseResolve()
    {
        QFETCH(QString, symbol);
        QVERIFY(!SymbolIcons::resourcePath(symbol).isEmpty());
        const QImage image = SymbolIcons::templateImage(symbol, QSize(36, 36), Qt::white);
        QCOMPARE(image.size(), QSize(36, 36));
        // A template image: the shape in the one colour, the rest transparent.
        int covered = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    QCOMPARE(pixel, QColor(Qt::white));
                    ++covered;
                }
            }
        }
        QVERIFY2(covered > 20, qPrintable(QStringLiteral("only %1 pixels drawn").arg(covered)));
        QVERIFY(image.pixelColor(0, 0).alpha() < 255 || image.pixelColor(35, 35).alpha() < 255);
    }

    // An unknown name and an empty name both give an empty resource path; an unknown name also
    // gives a null image rather than a blank one.
    void unknownSymbolHasNoImage()
    {
        QCOMPARE(SymbolIcons::resourcePath(QStringLiteral("no.such.symbol")), QString());
        QVERIFY(SymbolIcons::templateImage(QStringLiteral("no.such.symbol"), QSize(18, 18), Qt::white).isNull());
        QCOMPARE(SymbolIcons::resourcePath(QString()), QString());
    }
};

VARNELO_TEST_MAIN(TestStatusItemLook)
#include "tst_statusitemlook.moc"
