#include "support/TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};

// A window that raises itself each time it is shown, as the panel does, with a button
// whose tip ToolTipLook shows in a window of its own.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Varnelo.Look

Window {
    width: 300
    height: 200
    x: 200
    y: 150
    flags: Qt.Tool | Qt.FramelessWindowHint
    color: "black"

    Button {
        objectName: "button"
        x: 40
        y: 40
        width: 120
        height: 40
        ToolTip.text: "Show Development details"
        ToolTip.visible: hovered
    }

    ToolTipLook {}
}
)";

// The X server's order of the top-level windows, bottom first.
QList<xcb_window_t> stackingOrder()
{
    QList<xcb_window_t> order;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        std::unique_ptr<xcb_query_tree_reply_t, FreeDeleter> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index)
                order.append(children[index]);
        }
    }
    xcb_disconnect(connection);
    return order;
}

} // namespace

// A tip's window on a real X server: above the window of its control every time it shows.
class TestToolTipLook : public QObject
{
    Q_OBJECT

private:
    // Rests the pointer on the button until the tip shows; check QTest::currentTestFailed().
    void hover(QQuickWindow *window, QQuickItem *button, QQuickWindow *tip)
    {
        QTest::mouseMove(window, QPoint(5, 5));
        QTRY_VERIFY(!tip->isVisible());
        QTest::mouseMove(window, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(tip->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(tip));
    }

private Q_SLOTS:
    // The window hidden and shown again raises itself over the tip's window, which the
    // X server keeps in its old place in the stack while it is hidden: shown again, the
    // tip is raised over the window too.
    void aTipIsAboveItsWindowEveryTimeItShows()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/tst_tooltiplook/Window.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> made(component.create());
        auto *window = qobject_cast<QQuickWindow *>(made.get());
        QVERIFY(window);
        auto *button = window->findChild<QQuickItem *>(QStringLiteral("button"));
        auto *tip = window->findChild<QQuickWindow *>(QStringLiteral("toolTipWindow"));
        QVERIFY(button && tip);

        for (int showing = 1; showing <= 3; ++showing) {
            window->show();
            window->raise();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            hover(window, button, tip);
            if (QTest::currentTestFailed())
                return;
            QList<xcb_window_t> order;
            QTRY_VERIFY((order = stackingOrder()).indexOf(xcb_window_t(tip->winId())) >
                        order.indexOf(xcb_window_t(window->winId())));
            QVERIFY(order.contains(xcb_window_t(window->winId())));
            // By its control, below it.
            const QRect control(button->mapToGlobal(QPointF(0, 0)).toPoint(), button->size().toSize());
            QVERIFY(!tip->geometry().intersects(control));
            QVERIFY(tip->geometry().adjusted(-4, -4, 4, 4).intersects(control));

            window->hide();
            QTRY_VERIFY(!tip->isVisible());
        }
    }
};

VARNELO_TEST_MAIN(TestToolTipLook)
#include "tst_tooltiplook.moc"
