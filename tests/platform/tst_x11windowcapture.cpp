/*
 * Tests X11WindowCapture's click-to-pick flow on a live X server. pickAndCapture runs pickWindow
 * and then capture of the picked window as one task and returns its outcome. xdotool clicks and
 * keys drive the pick, ForeignWindow puts a white window of a separate X connection on screen, and
 * pointerIsFree checks from another connection whether a pointer grab is held. The tests check
 * that only another client's window is picked, that right click, Escape, cancellation or
 * destroying the capture ends the pick, and that a later pick still works.
 */
#include "platform/linux/X11WindowCapture.h"

#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QRasterWindow>

#include <xcb/xcb.h>

namespace {

// A window of another X client: white, at a known place.
class ForeignWindow
{
public:
    // Makes an override-redirect window with a white background at area on the first screen, so no
    // window manager moves or decorates it. The values are listed in the order of their mask bits:
    // back pixel before override-redirect.
    ForeignWindow(QRect area)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(area.x()),
                          int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
        // A round trip: the window is on screen once the server has answered.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // Closing the connection makes the server destroy the window, so the window leaves the screen
    // when the object goes out of scope.
    ~ForeignWindow() { xcb_disconnect(m_connection); }

private:
    xcb_connection_t *m_connection;
    uint32_t m_window;
};

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/xdotool"), arguments);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
}

void clickAt(int x, int y, int button = 1)
{
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
             QString::number(button)});
}

std::shared_ptr<TaskOutcome<QImage>> pickAndCapture(X11WindowCapture &capture, CancellationToken token = {})
{
    // capture and token are coroutine parameters, not lambda captures, because a capturing
    // lambda's state would be gone once this temporary lambda ends while the task is still
    // suspended.
    return startTask([](X11WindowCapture &capture, CancellationToken token) -> QCoro::Task<QImage> {
        QCoro::Task<std::unique_ptr<PickedWindow>> picking = capture.pickWindow(token);
        const std::unique_ptr<PickedWindow> picked = co_await std::move(picking);
        QCoro::Task<QImage> capturing = picked->capture();
        const QImage image = co_await std::move(capturing);
        co_return image;
    }(capture, std::move(token)));
}

// Whether another X client can take the pointer now, so no client holds it.
bool pointerIsFree()
{
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    // A grab on the root window from a fresh connection succeeds only if no other client holds an
    // active pointer grab.
    xcb_grab_pointer_reply_t *grab = xcb_grab_pointer_reply(
        other,
        xcb_grab_pointer(other, 0, screen->root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool taken = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(grab);
    // Leaving lets go of the pointer again.
    xcb_disconnect(other);
    return taken;
}

} // namespace

class TestX11WindowCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aClickPicksAnotherClientsWindowNeverOurs()
    {
        auto capture = X11WindowCapture::create();
        QVERIFY2(capture, "needs an X11 display");
        QVERIFY(capture->excludesOwnWindows());
        ForeignWindow foreign(QRect(100, 100, 200, 150));
        QRasterWindow own;
        own.setFlag(Qt::X11BypassWindowManagerHint);
        own.setGeometry(400, 100, 200, 150);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));

        auto outcome = pickAndCapture(*capture);
        QVERIFY(capture->isPicking());
        // Clicks on our own window at 450,150 and on the empty desktop must both leave the pick
        // open, so the outcome is still unfinished after processing events.
        clickAt(450, 150);
        clickAt(10, 700); // the bare desktop
        QCoreApplication::processEvents();
        QVERIFY(!outcome->finished);

        clickAt(150, 150);
        QTRY_VERIFY(outcome->finished);
        QVERIFY2(!outcome->error, outcome->errorText());
        // The image is the whole foreign window, 200 by 150, and its centre pixel is the white
        // background.
        QCOMPARE(outcome->value->size(), QSize(200, 150));
        QCOMPARE(QColor(outcome->value->pixel(100, 75)), QColor(Qt::white));
        QVERIFY(!capture->isPicking());
    }

    void aRightClickOrTheCallerCancels()
    {
        auto capture = X11WindowCapture::create();
        QVERIFY(capture);
        auto closed = pickAndCapture(*capture);
        clickAt(200, 200, 3);
        QTRY_VERIFY(closed->finished);
        QVERIFY(closed->errorAs<CancelledError>());

        CancellationSource source;
        auto cancelled = pickAndCapture(*capture, source.token());
        source.cancel();
        QTRY_VERIFY(cancelled->finished);
        QVERIFY(cancelled->errorAs<CancelledError>());

        // The pointer is free again: another pick starts.
        ForeignWindow foreign(QRect(100, 100, 50, 40));
        auto again = pickAndCapture(*capture);
        clickAt(120, 120);
        QTRY_VERIFY(again->finished);
        QCOMPARE(again->value->size(), QSize(50, 40));
    }

    void goingAwayEndsThePickAndFreesThePointer()
    {
        auto capture = X11WindowCapture::create();
        QVERIFY(capture);
        auto outcome = pickAndCapture(*capture);
        QVERIFY(capture->isPicking());
        // While picking, the capture holds the pointer grab, so another client cannot take it.
        QVERIFY(!pointerIsFree());

        capture.reset();
        // Destroying the capture releases the grab at once, before the event loop runs again, and
        // the pending task then finishes as cancelled.
        QVERIFY(pointerIsFree());
        QTRY_VERIFY(outcome->finished);
        QVERIFY2(outcome->errorAs<CancelledError>(), outcome->errorText());
    }

    void escapeCancelsLikeARightClick()
    {
        auto capture = X11WindowCapture::create();
        QVERIFY(capture);
        auto closed = pickAndCapture(*capture);
        QVERIFY(capture->isPicking());
        // Another key leaves the pick open.
        xdotool({QStringLiteral("key"), QStringLiteral("a")});
        // After the a key, processing events lets any wrongful finish arrive before the check that
        // the pick is still open.
        QCoreApplication::processEvents();
        QVERIFY(!closed->finished);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY(closed->finished);
        QVERIFY2(closed->errorAs<CancelledError>(), closed->errorText());
        QVERIFY(!capture->isPicking());

        // Pointer and keyboard are free again: the next pick picks.
        ForeignWindow foreign(QRect(100, 100, 60, 30));
        auto again = pickAndCapture(*capture);
        clickAt(120, 110);
        QTRY_VERIFY(again->finished);
        QVERIFY2(!again->error, again->errorText());
        QCOMPARE(again->value->size(), QSize(60, 30));
    }
};

VARNELO_TEST_MAIN(TestX11WindowCapture)
#include "tst_x11windowcapture.moc"
