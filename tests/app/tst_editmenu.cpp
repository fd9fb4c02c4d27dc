#include "app/EditMenu.h"
#include "support/TestMain.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <cstdlib>

namespace {

const QByteArray kFields = R"(
import QtQuick
import QtQuick.Controls

Rectangle {
    id: root

    // How often the window's own Escape (a view's Back) acted.
    property int backs: 0

    width: 320
    height: 220
    color: "#1c1c1e"

    Shortcut {
        sequence: "Escape"
        onActivated: root.backs++
    }

    TextField {
        objectName: "field"
        x: 10
        y: 10
        width: 200
        text: "hello world"
    }
    TextField {
        objectName: "secret"
        x: 10
        y: 60
        width: 200
        echoMode: TextInput.Password
        text: "hunter2"
    }
    Rectangle {
        objectName: "plain"
        x: 10
        y: 110
        width: 100
        height: 40
    }
    Item {
        objectName: "recorder"
        property bool recording: false
        x: 10
        y: 160
        width: 100
        height: 40
    }
}
)";

} // namespace

// The application's menus where this desktop has no menu bar: Ctrl+Q quits from any of
// its windows, and a right click on a text field opens the Edit menu for that field.
class TestEditMenu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EditMenu> m_menu;
    std::unique_ptr<QQuickView> m_view;
    int m_quits = 0;

    QQuickItem *item(const char *name) const
    {
        return m_view->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    void rightClick(QQuickItem *target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::RightButton, {}, centre.toPoint());
    }
    // Opens the menu over the field and picks an item, which must be enabled.
    void choose(QQuickItem *field, const char *title)
    {
        rightClick(field);
        QTRY_VERIFY(m_menu->menu()->isVisible());
        QAction *picked = action(QString::fromLatin1(title));
        QVERIFY2(picked && picked->isEnabled(), title);
        picked->trigger();
        m_menu->menu()->close();
    }
    QAction *action(const QString &title) const
    {
        for (QAction *action : m_menu->menu()->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        m_quits = 0;
        m_menu = std::make_unique<EditMenu>([this] { ++m_quits; });
        m_menu->install();
        m_view = std::make_unique<QQuickView>();
        auto *component = new QQmlComponent(m_view->engine(), m_view.get());
        component->setData(kFields, QUrl(QStringLiteral("qrc:/tst_editmenu/Fields.qml")));
        QVERIFY2(component->isReady(), qPrintable(component->errorString()));
        m_view->setContent(component->url(), component, component->create());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        m_menu->menu()->close();
        m_view.reset();
        m_menu.reset();
    }

    void holdsTheEditItemsInOrder()
    {
        QStringList items;
        for (const QAction *action : m_menu->menu()->actions())
            items.append(action->isSeparator() ? QStringLiteral("-")
                                               : action->text() + QLatin1Char(' ') + action->shortcut().toString());
        QCOMPARE(items, (QStringList{"Undo Ctrl+Z", "Redo Ctrl+Shift+Z", "-", "Cut Ctrl+X", "Copy Ctrl+C",
                                     "Paste Ctrl+V", "Select All Ctrl+A"}));
    }

    void rightClickOnAFieldEditsThatField()
    {
        QQuickItem *field = item("field");
        rightClick(field);
        QTRY_VERIFY(m_menu->menu()->isVisible());
        QCOMPARE(m_menu->target(), field);
        QVERIFY(field->hasFocus());
        // Nothing selected and nothing done yet.
        QVERIFY(!action("Cut")->isEnabled());
        QVERIFY(!action("Copy")->isEnabled());
        QVERIFY(!action("Undo")->isEnabled());
        QVERIFY(!action("Redo")->isEnabled());
        QVERIFY(action("Select All")->isEnabled());
        m_menu->menu()->close();

        choose(field, "Select All");
        QCOMPARE(field->property("selectedText").toString(), QStringLiteral("hello world"));
        choose(field, "Cut");
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello world"));
        choose(field, "Undo");
        QCOMPARE(field->property("text").toString(), QStringLiteral("hello world"));
        choose(field, "Redo");
        QCOMPARE(field->property("text").toString(), QString());
        choose(field, "Paste");
        QCOMPARE(field->property("text").toString(), QStringLiteral("hello world"));
        choose(field, "Select All");
        choose(field, "Copy");
        QCOMPARE(field->property("text").toString(), QStringLiteral("hello world"));
    }

    // A password field's text is never cut or copied out of it.
    void passwordFieldKeepsItsText()
    {
        choose(item("secret"), "Select All");
        QCOMPARE(m_menu->target(), item("secret"));
        rightClick(item("secret"));
        QTRY_VERIFY(m_menu->menu()->isVisible());
        QVERIFY(!action("Cut")->isEnabled());
        QVERIFY(!action("Copy")->isEnabled());
    }

    // The menu opens at the click. Natively on Wayland the field's window may stand, as Qt
    // takes it, partly off the screen: the compositor placed it elsewhere without saying
    // where. The menu still opens at the click within that window, wherever it seems to
    // be. Where the app knows where its windows are, a menu that would leave the screen is
    // moved back onto it.
    void theMenuOpensAtTheClick_data()
    {
        QTest::addColumn<bool>("atClick");
        QTest::addColumn<QPoint>("windowAt");
        QTest::addColumn<bool>("keptOnScreen");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QPoint left(screen.left() - 150, screen.top() + 40);
        const QPoint right(screen.right() - 120, screen.top() + 40);
        const QPoint inside(screen.left() + 60, screen.top() + 40);
        QTest::newRow("at the click, window on the screen") << true << inside << false;
        QTest::newRow("at the click, window across the left edge") << true << left << false;
        QTest::newRow("at the click, window across the right edge") << true << right << false;
        QTest::newRow("kept on screen, window on the screen") << false << inside << false;
        QTest::newRow("kept on screen, window across the left edge") << false << left << true;
    }
    void theMenuOpensAtTheClick()
    {
        QFETCH(bool, atClick);
        QFETCH(QPoint, windowAt);
        QFETCH(bool, keptOnScreen);
        m_menu->setPlacement(atClick ? EditMenu::Placement::atClick : EditMenu::Placement::keptOnScreen);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        m_view->setPosition(windowAt);
        // Where the window stands, near enough: the platform may keep a few pixels of it
        // on the screen.
        QTRY_VERIFY((m_view->position() - windowAt).manhattanLength() <= 4);
        QQuickItem *field = item("field");
        const QPoint local = field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint();
        const QPoint click = m_view->mapToGlobal(local);
        // The menu would leave the screen, unless the window stands well inside it.
        const QRect wouldStand(click, m_menu->menu()->sizeHint());
        QCOMPARE(screen.contains(wouldStand), windowAt.x() > screen.left() && windowAt.x() < screen.center().x());
        rightClick(field);
        QMenu *menu = m_menu->menu();
        QTRY_VERIFY(menu->isVisible());
        const QRect placed = menu->geometry();
        if (keptOnScreen) {
            QVERIFY(screen.contains(placed));
            return;
        }
        // Within a pixel, or the frame the test platform keeps on the screen for a window
        // placed off it.
        const QMargins frame = menu->windowHandle()->frameMargins();
        const QPoint off = placed.topLeft() - click;
        QVERIFY2(std::abs(off.x()) <= 1 + frame.left() && std::abs(off.y()) <= 1 + frame.top(),
                 qPrintable(QStringLiteral("menu at %1,%2, click at %3,%4")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(click.x())
                                .arg(click.y())));
    }

    void rightClickElsewhereOpensNothing()
    {
        rightClick(item("plain"));
        QCoreApplication::processEvents();
        QVERIFY(!m_menu->menu()->isVisible());
        QCOMPARE(m_menu->target(), nullptr);
    }

    // Escape with the menu up closes the menu and does nothing else, whichever window has
    // the keyboard: the menu's own, or the field's, as a Wayland compositor may leave it,
    // where the window's shortcut for Escape would otherwise act under the menu.
    void escapeClosesOnlyTheMenu_data()
    {
        QTest::addColumn<bool>("fieldsWindow");
        QTest::newRow("the menu has the keyboard") << false;
        QTest::newRow("the field's window has the keyboard") << true;
    }
    void escapeClosesOnlyTheMenu()
    {
        QFETCH(bool, fieldsWindow);
        QQuickItem *field = item("field");
        QQuickItem *root = m_view->rootObject();
        rightClick(field);
        QMenu *menu = m_menu->menu();
        QTRY_VERIFY(menu->isVisible());
        if (fieldsWindow) {
            m_view->requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), m_view.get());
            QTest::keyClick(m_view.get(), Qt::Key_Escape);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(root->property("backs").toInt(), 0);
        QCOMPARE(field->property("text").toString(), QStringLiteral("hello world"));

        // With no menu up, Escape is the window's again.
        m_view->requestActivate();
        QTRY_VERIFY(m_view->isActive());
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QCOMPARE(root->property("backs").toInt(), 1);
    }

    // The keys typed after the menu closes reach the field, also those that come to the
    // field's window before the window system says it is active again (natively on
    // Wayland the compositor sends them while that word is still on its way), and each
    // key arrives once.
    void keysAfterTheMenuReachTheField_data()
    {
        QTest::addColumn<bool>("activeAgain");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("closed with Escape, typed before the window is active again") << false << false;
        QTest::newRow("an item chosen, typed before the window is active again") << false << true;
        QTest::newRow("closed with Escape, typed once the window is active again") << true << false;
    }
    void keysAfterTheMenuReachTheField()
    {
        QFETCH(bool, activeAgain);
        QFETCH(bool, chosen);
        QQuickItem *field = item("field");
        field->setProperty("text", QStringLiteral("AB"));
        field->setProperty("cursorPosition", 2);
        rightClick(field);
        QMenu *menu = m_menu->menu();
        QTRY_VERIFY(menu->isVisible());
        // The menu holds the keyboard, so the field's window has no focused item.
        QTRY_COMPARE(QGuiApplication::focusWindow(), menu->windowHandle());
        QCOMPARE(m_view->activeFocusItem(), nullptr);
        if (chosen) {
            action("Select All")->trigger();
            menu->close();
            field->setProperty("cursorPosition", 2);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        QTRY_VERIFY(!menu->isVisible());
        if (activeAgain) {
            m_view->requestActivate();
            QTRY_COMPARE(m_view->activeFocusItem(), field);
        } else {
            QVERIFY(QGuiApplication::focusWindow() != m_view.get());
        }
        QTest::keyClick(m_view.get(), 'C');
        QTest::keyClick(m_view.get(), 'D');
        QCOMPARE(field->property("text").toString(), QStringLiteral("ABCD"));
    }

    void ctrlQQuits_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("quits");
        QTest::newRow("Ctrl+Q") << int(Qt::ControlModifier) << false << 1;
        QTest::newRow("Ctrl+Shift+Q") << int(Qt::ControlModifier | Qt::ShiftModifier) << false << 0;
        QTest::newRow("Q alone") << int(Qt::NoModifier) << false << 0;
        QTest::newRow("a shortcut recorder listening") << int(Qt::ControlModifier) << true << 0;
    }
    void ctrlQQuits()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, recording);
        QFETCH(int, quits);
        QQuickItem *recorder = item("recorder");
        recorder->setProperty("recording", recording);
        recorder->forceActiveFocus();
        QTest::keyClick(m_view.get(), Qt::Key_Q, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_quits, quits);
    }
};

VARNELO_TEST_MAIN(TestEditMenu)
#include "tst_editmenu.moc"
