#include "app/StatusItemBar.h"
#include "platform/DesktopWindows.h"
#include "support/TestMain.h"
#include "support/XReplies.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

using XReplies::FreeDeleter;

// The test's own connection to the X server, as another client sees the app's windows.
class X11Client
{
public:
    X11Client()
        : m_connection(xcb_connect(nullptr, nullptr))
    {}
    ~X11Client() { xcb_disconnect(m_connection); }

    [[nodiscard]] bool isValid() const { return xcb_connection_has_error(m_connection) == 0; }
    [[nodiscard]] xcb_connection_t *connection() const { return m_connection; }
    [[nodiscard]] xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

    xcb_atom_t atom(const char *name) const { return XReplies::atom(m_connection, name); }

    // A 32-bit property of a window as a list of numbers.
    QList<quint32> property(xcb_window_t window, const char *name) const
    {
        return XReplies::cardinals(m_connection, window, name);
    }

    // Another application's dock: a window at `place` that reserves the top of the
    // screen down to `reservedTop` over its own columns, mapped at once.
    xcb_window_t mapDock(const QRect &place, quint32 reservedTop)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t redirect = 1;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, root(), int16_t(place.x()), int16_t(place.y()),
                          uint16_t(place.width()), uint16_t(place.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &redirect);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &dock);
        std::array<quint32, 12> strut{};
        strut[2] = reservedTop;
        strut[8] = quint32(place.left());
        strut[9] = quint32(place.left() + place.width() - 1);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, 12, strut.data());
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        m_docks.append(window);
        return window;
    }

    // The work area a window manager publishes on the root window: one rectangle per
    // desktop, `desktops` alike.
    void publishWorkArea(const QRect &area, int desktops = 1) const
    {
        QList<quint32> values;
        for (int desktop = 0; desktop < desktops; ++desktop)
            values << quint32(area.x()) << quint32(area.y()) << quint32(area.width()) << quint32(area.height());
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, root(), atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32,
                            uint32_t(values.size()), values.constData());
        xcb_flush(m_connection);
    }

    // What a window manager does with a window's properties when it is hidden, or with
    // the root's when it quits. Done once this returns, as a window manager has done it
    // before it takes the window on again: the app's next requests come after it.
    void deleteProperty(xcb_window_t window, const char *name) const
    {
        xcb_delete_property(m_connection, window, atom(name));
        std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> done(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // The colour the X server holds at one point of a window now.
    QColor pixel(xcb_window_t window, int x, int y) const
    {
        std::unique_ptr<xcb_get_image_reply_t, FreeDeleter> reply(xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u),
            nullptr));
        if (!reply || xcb_get_image_data_length(reply.get()) < 4)
            return {};
        const uint8_t *data = xcb_get_image_data(reply.get());
        return QColor(data[2], data[1], data[0]);
    }

    // Moves another client's window, as a window manager that places windows itself does.
    void move(xcb_window_t window, const QPoint &to) const
    {
        const std::array<uint32_t, 2> values{uint32_t(to.x()), uint32_t(to.y())};
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.data());
        xcb_flush(m_connection);
    }

    void destroy(xcb_window_t window)
    {
        if (!m_docks.removeOne(window))
            return;
        xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
    }

    // Every dock a test left, after a failed check.
    void destroyAll()
    {
        while (!m_docks.isEmpty())
            destroy(m_docks.constLast());
    }

private:
    xcb_connection_t *m_connection;
    QList<xcb_window_t> m_docks;
};

// A window drawn all white.
class WhiteWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
};

} // namespace

// The strip that stands in for a tray, and the panel's question whether transparent
// margins would be blended, on a real X server without a window manager or compositor.
class TestDesktopWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X server (the test runs under xvfb-run).");
        QVERIFY(m_client.isValid());
    }

    void cleanup()
    {
        m_client.destroyAll();
        m_client.deleteProperty(m_client.root(), "_NET_WORKAREA");
        QTRY_COMPARE(QGuiApplication::primaryScreen()->availableGeometry(),
                     QGuiApplication::primaryScreen()->geometry());
    }

    // Nothing blends windows until a compositing manager takes the screen's CM selection.
    void aCompositorIsSeenByItsSelection()
    {
        QVERIFY(!DesktopWindows::blendsTranslucentWindows());

        xcb_connection_t *connection = m_client.connection();
        const xcb_window_t owner = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, m_client.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(connection, owner, m_client.atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        xcb_flush(connection);
        QTRY_VERIFY(DesktopWindows::blendsTranslucentWindows());

        xcb_destroy_window(connection, owner);
        xcb_flush(connection);
        QTRY_VERIFY(!DesktopWindows::blendsTranslucentWindows());
    }

    // A window that grows shows its new strip in the given fill at once, before the app
    // has drawn it, not what was on screen there (black on a bare server).
    void aGrowingWindowShowsItsFillBeforeItIsDrawn()
    {
        WhiteWindow window;
        window.resize(200, 100);
        const QColor ground(18, 18, 18);
        QVERIFY(DesktopWindows::fillUndrawnWith(&window, ground));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto id = xcb_window_t(window.winId());
        QTRY_COMPARE(m_client.pixel(id, 100, 50), QColor(Qt::white));

        // The window grows; the app has not drawn anything since, and the server has
        // carried the change out (a round trip on the app's own connection).
        window.resize(200, 200);
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11);
        std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> sync(
            xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        QVERIFY(sync);
        QCOMPARE(m_client.pixel(id, 100, 150), ground);
        QCOMPARE(m_client.pixel(id, 100, 50), QColor(Qt::white));
        // Drawn on the next frame as always.
        QTRY_COMPARE(m_client.pixel(id, 100, 150), QColor(Qt::white));
    }

    // The strip is a dock that asks the window manager to keep its rectangle along the
    // top free, so maximised windows and their title-bar buttons stay below it.
    void theStripReservesItsPlace()
    {
        StatusItemBar bar;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const auto window = xcb_window_t(bar.winId());
        const QRect place = bar.geometry();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(place.top(), screen.top());
        QCOMPARE(place.left() + place.width(), screen.width() - 8);

        QCOMPARE(m_client.property(window, "_NET_WM_WINDOW_TYPE"),
                 QList<quint32>{m_client.atom("_NET_WM_WINDOW_TYPE_DOCK")});
        const QList<quint32> strut = m_client.property(window, "_NET_WM_STRUT_PARTIAL");
        QCOMPARE(strut.size(), 12);
        QCOMPARE(strut.at(2), quint32(place.top() + place.height()));
        QCOMPARE(strut.at(8), quint32(place.left()));
        QCOMPARE(strut.at(9), quint32(place.left() + place.width() - 1));
        QCOMPARE(strut.at(0) + strut.at(1) + strut.at(3), quint32(0));
        QCOMPARE(m_client.property(window, "_NET_WM_STRUT"), strut.mid(0, 4));
    }

    // Another dock along the top: the strip sits right under it while it is there, moves
    // along when its reservation grows, and goes back up when it is gone. Its own
    // reservation never pushes the strip itself down.
    void theStripSitsUnderOtherDocks()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const xcb_window_t panel = m_client.mapDock(QRect(0, 0, screen.width(), 30), 30);
        StatusItemBar bar;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const int height = bar.height();
        QTRY_COMPARE(bar.y(), 30);
        QTRY_COMPARE(m_client.property(xcb_window_t(bar.winId()), "_NET_WM_STRUT_PARTIAL").value(2),
                     quint32(30 + height));

        const xcb_window_t taller = m_client.mapDock(QRect(0, 0, screen.width(), 50), 50);
        QTRY_COMPARE(bar.y(), 50);
        m_client.destroy(taller);
        QTRY_COMPARE(bar.y(), 30);
        m_client.destroy(panel);
        QTRY_COMPARE(bar.y(), 0);
        QTRY_COMPARE(m_client.property(xcb_window_t(bar.winId()), "_NET_WM_STRUT_PARTIAL").value(2), quint32(height));

        // A dock over other columns leaves the strip where it is.
        const xcb_window_t leftPanel = m_client.mapDock(QRect(0, 0, 200, 40), 40);
        const xcb_window_t marker = m_client.mapDock(QRect(0, 0, screen.width(), 10), 10);
        QTRY_COMPARE(bar.y(), 10);
        m_client.destroy(marker);
        QTRY_COMPARE(bar.y(), 0);
        m_client.destroy(leftPanel);
    }

    // A panel that maps after the strip has its place wherever it sits over the strip's
    // columns: at a margin from the top, or level with the strip (under another panel,
    // with a window id above the strip's). The strip moves under it, and back when it goes.
    void theStripMovesClearOfALateDock_data()
    {
        QTest::addColumn<int>("panelHeight");
        QTest::addColumn<int>("dockTop");
        QTest::newRow("at a margin from the top") << 0 << 10;
        QTest::newRow("level with the strip under a panel") << 30 << 30;
        QTest::newRow("level with the strip at the top edge") << 0 << 0;
    }
    void theStripMovesClearOfALateDock()
    {
        QFETCH(int, panelHeight);
        QFETCH(int, dockTop);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        std::optional<xcb_window_t> panel;
        if (panelHeight > 0)
            panel = m_client.mapDock(QRect(0, 0, screen.width(), panelHeight), quint32(panelHeight));
        StatusItemBar bar;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTRY_COMPARE(bar.y(), panelHeight);
        QVERIFY(bar.height() <= 30);

        // A panel of 30 rows at the top right, over the strip's columns.
        const xcb_window_t dock =
            m_client.mapDock(QRect(screen.width() - 300, dockTop, 300, 30), quint32(dockTop + 30));
        QTRY_COMPARE(bar.y(), dockTop + 30);
        QTRY_COMPARE(m_client.property(xcb_window_t(bar.winId()), "_NET_WM_STRUT_PARTIAL").value(2),
                     quint32(dockTop + 30 + bar.height()));
        m_client.destroy(dock);
        QTRY_COMPARE(bar.y(), panelHeight);
        if (panel)
            m_client.destroy(*panel);
    }

    // Two strips stack, each under the other's reservation without chasing it down the
    // screen, and the second moves back up when the first goes.
    void twoStripsStack()
    {
        auto first = std::make_unique<StatusItemBar>();
        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        QTRY_COMPARE(first->y(), 0);
        const int height = first->height();
        StatusItemBar second;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QTRY_COMPARE(second.y(), height);

        // Another dock comes and goes above both: each follows, and they settle again
        // where they were, one under the other.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const xcb_window_t panel = m_client.mapDock(QRect(0, 0, screen.width(), 20), 20);
        QTRY_VERIFY(first->y() == 20 && second.y() == 20 + height);
        m_client.destroy(panel);
        QTRY_VERIFY(first->y() == 0 && second.y() == height);
        QCOMPARE(m_client.property(xcb_window_t(second.winId()), "_NET_WM_STRUT_PARTIAL").value(2),
                 quint32(2 * height));

        first.reset();
        QTRY_COMPARE(second.y(), 0);
    }

    // A reservation counts from the screen's top edge. Where nothing but the edge and the
    // docks a window manager knows stand above the strip, it takes the strip's own columns:
    // other windows lose only its rows. Under a bar it does not know as a dock, the strip's
    // columns alone would reach up over that bar, and a window manager that keeps the
    // largest free rectangle would give up those columns the whole screen down: there it
    // takes the rows down to the strip's bottom across the whole screen.
    void theStripReservesOnlyItsRows_data()
    {
        QTest::addColumn<int>("top");
        // The other docks' bands over the strip's columns, top and bottom.
        QTest::addColumn<QList<QPoint>>("docks");
        QTest::addColumn<bool>("acrossTheScreen");
        QTest::newRow("at the screen's edge") << 0 << QList<QPoint>{} << false;
        QTest::newRow("right under a dock") << 30 << QList<QPoint>{{0, 30}} << false;
        QTest::newRow("under two docks, one under the other") << 50 << QList<QPoint>{{30, 50}, {0, 30}} << false;
        QTest::newRow("under a bar that is no dock") << 32 << QList<QPoint>{} << true;
        QTest::newRow("under a bar lower than the docks") << 32 << QList<QPoint>{{0, 20}} << true;
        QTest::newRow("below a dock, past a gap") << 40 << QList<QPoint>{{0, 30}} << true;
    }
    void theStripReservesOnlyItsRows()
    {
        QFETCH(int, top);
        QFETCH(QList<QPoint>, docks);
        QFETCH(bool, acrossTheScreen);
        QList<DesktopWindows::TopReservation> bands;
        for (const QPoint &band : std::as_const(docks))
            bands.append({band.x(), band.y()});
        // A screen right of another, so its columns do not start at nought.
        const QRect screen(1024, 0, 1280, 800);
        const QRect place(screen.right() - 36, top, 28, 24);
        const QRect reserved = DesktopWindows::stripReservation(place, screen, bands);
        QCOMPARE(reserved, acrossTheScreen ? QRect(screen.left(), top, screen.width(), 24) : place);
        // The strut it becomes reaches from the screen's top down to the strip's bottom.
        const std::array<quint32, 12> strut = DesktopWindows::topStrut(reserved);
        QCOMPARE(strut[2], quint32(top + 24));
        QCOMPARE(strut[8], quint32(acrossTheScreen ? screen.left() : place.left()));
        QCOMPARE(strut[9], quint32(acrossTheScreen ? screen.right() : place.right()));
    }

    // The strip stands inside the work area the window manager publishes, under a bar
    // that is no X window (as GNOME Shell's top bar is under Xwayland) and under the docks
    // over its columns, whichever reaches lower. Where its top is the screen's edge or a
    // dock's, it reserves its own columns; under a bar that is no window, its rows across
    // the screen. The window manager's counting that in the work area does not push it down.
    void theStripStandsInsideTheWorkArea_data()
    {
        QTest::addColumn<QRect>("workArea");
        // Another dock along the top, with the rows it reserves, if any.
        QTest::addColumn<QRect>("dock");
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("acrossTheScreen");
        QTest::newRow("a bar that is no window") << QRect(0, 32, 1280, 768) << QRect() << 32 << true;
        QTest::newRow("a bar over a lower dock") << QRect(0, 32, 1280, 768) << QRect(0, 0, 1280, 20) << 32 << true;
        QTest::newRow("a dock lower than the bar") << QRect(0, 50, 1280, 750) << QRect(0, 0, 1280, 50) << 50 << false;
        QTest::newRow("a dock over other columns") << QRect(0, 40, 1280, 760) << QRect(0, 0, 200, 40) << 0 << false;
        QTest::newRow("a bar and a dock on the right") << QRect(0, 32, 1200, 768) << QRect() << 32 << true;
        QTest::newRow("a dock on the left") << QRect(100, 0, 1180, 800) << QRect() << 0 << false;
    }
    void theStripStandsInsideTheWorkArea()
    {
        QFETCH(QRect, workArea);
        QFETCH(QRect, dock);
        QFETCH(int, top);
        QFETCH(bool, acrossTheScreen);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        if (dock.isValid())
            m_client.mapDock(dock, quint32(dock.bottom() + 1));
        m_client.publishWorkArea(workArea);
        QTRY_COMPARE(QGuiApplication::primaryScreen()->availableGeometry(), workArea);

        StatusItemBar bar;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTRY_COMPARE(bar.pos(), QPoint(workArea.left() + workArea.width() - 8 - bar.width(), top));
        const auto window = xcb_window_t(bar.winId());
        QCOMPARE(m_client.property(window, "_NET_WM_WINDOW_TYPE"),
                 QList<quint32>{m_client.atom("_NET_WM_WINDOW_TYPE_DOCK")});
        QCOMPARE(m_client.property(window, "_VARNELO_STATUS_STRIP").size(), 1);
        // From the screen's top down to the strip's bottom, over its columns or every column.
        const QPoint place = bar.pos();
        const QList<quint32> columns = acrossTheScreen
                                           ? QList<quint32>{0, quint32(screen.right())}
                                           : QList<quint32>{quint32(place.x()), quint32(place.x() + bar.width() - 1)};
        const auto reserved = [&] {
            const QList<quint32> strut = m_client.property(window, "_NET_WM_STRUT_PARTIAL");
            return strut.size() == 12 && strut.at(2) == quint32(top + bar.height()) && strut.mid(8, 2) == columns &&
                   strut.at(0) + strut.at(1) + strut.at(3) == 0;
        };
        QTRY_VERIFY(reserved());

        // The window manager takes the strip's reservation out of the work area: the rows
        // down to its bottom, or, from the strip's columns, those from its left edge on,
        // whichever leaves the larger rectangle (as GNOME's does).
        const int below = std::max(workArea.top(), top + bar.height());
        QList<QRect> takenOut{QRect(workArea.left(), below, workArea.width(), screen.height() - below)};
        if (!acrossTheScreen)
            takenOut.append(QRect(workArea.topLeft(), QPoint(place.x() - 1, workArea.bottom())));
        for (const QRect &rest : std::as_const(takenOut)) {
            m_client.publishWorkArea(rest);
            QTRY_COMPARE(QGuiApplication::primaryScreen()->availableGeometry(), rest);
            settle();
            QCOMPARE(bar.pos(), place);
            QVERIFY(reserved());
        }
    }

    // The bar comes, grows and goes while the strip is shown: the strip follows the work
    // area each time, reserves its rows across the screen while it stands under the bar
    // (the window manager's taking them out of the work area moves it nowhere), and its own
    // columns again at the screen's edge.
    void theStripFollowsTheWorkArea()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto publishTop = [&](int top) {
            m_client.publishWorkArea(QRect(0, top, screen.width(), screen.height() - top));
            QTRY_COMPARE(QGuiApplication::primaryScreen()->availableGeometry().top(), top);
        };
        StatusItemBar bar;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTRY_COMPARE(bar.y(), 0);
        const int height = bar.height();
        const auto window = xcb_window_t(bar.winId());
        const auto strut = [&] { return m_client.property(window, "_NET_WM_STRUT_PARTIAL"); };
        const QList<quint32> ownColumns{quint32(bar.x()), quint32(bar.x() + bar.width() - 1)};
        const QList<quint32> everyColumn{0, quint32(screen.right())};
        QTRY_COMPARE(strut().value(2), quint32(height));
        QCOMPARE(strut().mid(8, 2), ownColumns);

        // A bar that is no window appears over it; the window manager then takes the
        // strip's rows out of the work area, as it does with a reservation across it.
        for (const int barBottom : {32, 50}) {
            publishTop(barBottom);
            QTRY_COMPARE(bar.y(), barBottom);
            QTRY_COMPARE(strut().value(2), quint32(barBottom + height));
            QCOMPARE(strut().mid(8, 2), everyColumn);
            publishTop(barBottom + height);
            settle();
            QCOMPARE(bar.y(), barBottom);
            QCOMPARE(strut().value(2), quint32(barBottom + height));
        }

        // The window manager quits and its work area goes with it.
        m_client.deleteProperty(m_client.root(), "_NET_WORKAREA");
        QTRY_COMPARE(bar.y(), 0);
        QTRY_COMPARE(strut().value(2), quint32(height));
        QCOMPARE(strut().mid(8, 2), ownColumns);
    }

    // The strip asks to stand on every desktop, by number and by state, and to stay out of
    // task lists, pagers and KWin's window switcher as a tray icon does, each time it is shown: a window manager
    // forgets all of it when a window is hidden. The toolkit's own state (kept above other
    // windows) stays.
    void theStripStandsOnEveryDesktop()
    {
        StatusItemBar bar;
        const auto window = xcb_window_t(bar.winId());
        const QList<quint32> wanted = {m_client.atom("_NET_WM_STATE_STICKY"), m_client.atom("_NET_WM_STATE_ABOVE"),
                                       m_client.atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                       m_client.atom("_NET_WM_STATE_SKIP_PAGER"),
                                       m_client.atom("_KDE_NET_WM_STATE_SKIP_SWITCHER")};
        for (int showing = 0; showing < 2; ++showing) {
            bar.show();
            QVERIFY(QTest::qWaitForWindowExposed(&bar));
            QCOMPARE(m_client.property(window, "_NET_WM_DESKTOP"), QList<quint32>{0xFFFFFFFF});
            const QList<quint32> states = m_client.property(window, "_NET_WM_STATE");
            for (const quint32 state : wanted)
                QVERIFY2(states.contains(state), qPrintable(QStringLiteral("showing %1: %2 of %3 states")
                                                                .arg(showing)
                                                                .arg(wanted.indexOf(state))
                                                                .arg(states.size())));
            bar.hide();
            // Until the X server has unmapped it: shown again, it is then exposed anew.
            QTRY_VERIFY(!bar.windowHandle()->isExposed());
            m_client.deleteProperty(window, "_NET_WM_DESKTOP");
            m_client.deleteProperty(window, "_NET_WM_STATE");
        }
    }

    // A window manager that puts the strip elsewhere (weston's does) makes it say so, so
    // the texts stop naming the top right; the strip does not fight it over the place,
    // and sits where asked again once it asks for a new place and gets it.
    void aStripPutElsewhereKnowsIt()
    {
        StatusItemBar bar;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(bar.sitsWhereAsked());
        const QPoint asked = bar.pos();
        QSignalSpy changes(&bar, &StatusItemBar::sitsWhereAskedChanged);

        m_client.move(xcb_window_t(bar.winId()), QPoint(0, 200));
        QTRY_COMPARE(bar.pos(), QPoint(0, 200));
        QVERIFY(!bar.sitsWhereAsked());
        QCOMPARE(changes.size(), 1);
        // A new look of the same size asks for nothing.
        bar.setLook(StatusItemLook());
        QCOMPARE(bar.pos(), QPoint(0, 200));
        QVERIFY(!bar.sitsWhereAsked());

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const xcb_window_t panel = m_client.mapDock(QRect(0, 0, screen.width(), 30), 30);
        QTRY_COMPARE(bar.pos(), QPoint(asked.x(), 30));
        QVERIFY(bar.sitsWhereAsked());
        QCOMPARE(changes.size(), 2);
        m_client.destroy(panel);
        QTRY_COMPARE(bar.y(), 0);
    }

private:
    // Until the app has heard all the X server told it and answered it: its replies are
    // in, and the requests it made in turn have reached the server.
    static void settle()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11);
        for (int round = 0; round < 3; ++round) {
            std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> sync(
                xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
            QVERIFY(sync);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }

    X11Client m_client;
};

VARNELO_TEST_MAIN(TestDesktopWindows)
#include "tst_desktopwindows.moc"
