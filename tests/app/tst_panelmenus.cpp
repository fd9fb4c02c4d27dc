#include "app/EditMenu.h"
#include "app/PanelCodesViews.h"
#include "app/StatusPanelController.h"
#include "core/ChangeNotifications.h"
#include "core/SwitchStore.h"
#include "panel/PopupMenu.h"
#include "panel/ViewSingletons.h"
#include "platform/Preferences.h"
#include "support/DrawnColour.h"
#include "support/FakeSwitch.h"
#include "support/ShownText.h"
#include "support/TestMain.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <memory>

namespace {

// Returns once the work queued so far for the next turn of the event loop has run.
bool passTurn()
{
    bool passed = false;
    QTimer::singleShot(0, [&passed] { passed = true; });
    return QTest::qWaitFor([&passed] { return passed; });
}

// A real press and release of a button at a place on the screen, through the X server.
bool clickAt(const QPoint &place, int button)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("/usr/bin/xdotool"),
                  {QStringLiteral("mousemove"), QString::number(place.x()), QString::number(place.y()),
                   QStringLiteral("click"), QString::number(button)});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

QQuickItem *visibleItemNamed(QQuickItem *root, const QString &name)
{
    for (QQuickItem *item : itemsUnder(root)) {
        if (item->objectName() == name && item->isVisible())
            return item;
    }
    return nullptr;
}

QPoint centreOf(const QQuickItem *item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QPoint centreOf(QMenu *menu, QAction *action)
{
    return menu->mapToGlobal(menu->actionGeometry(action).center());
}

// The menu's ground beside an item the pointer is not on, as drawn.
QColor groundBeside(QMenu *menu, QAction *action)
{
    const QRect place = menu->actionGeometry(action);
    return menu->grab().toImage().pixelColor(place.right() - 3, place.center().y());
}

QAction *actionTitled(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// A text field of the panel, as the Usage tab's code field is one.
const QByteArray kField = R"(
import QtQuick
import QtQuick.Controls

TextField {
    objectName: "panelField"
    x: 40
    y: 12
    z: 100
    width: 200
    text: "pasted code"
}
)";

} // namespace

// The menus the panel opens, clicked for real on an X server: each shows, its item can be
// picked, and the panel stays open throughout.
class TestPanelMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_journal.clear();
        m_preferences = std::make_unique<Preferences>();
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        switches.push_back(std::make_unique<FakeSwitch>(SwitchID::darkMode));
        switches.push_back(std::make_unique<FakeKeepAwakeSwitch>(SwitchID::keepAwake,
                                                                 applicationKindOf(SwitchID::keepAwake), &m_journal));
        m_store = std::make_unique<SwitchStore>(std::move(switches), *m_preferences);
        // The desktop's own answers throughout: the real click watcher, no fades to wait
        // out where none blend.
        m_controller = std::make_unique<StatusPanelController>(
            *m_store, *m_preferences, m_changes, StatusPanelController::Sources{}, [](const QString &) {});
        QTRY_VERIFY(m_controller->statusItem());
        m_editMenu = std::make_unique<EditMenu>([] {});
        m_editMenu->install();

        m_controller->showPanel();
        m_panel = m_controller->panel();
        QVERIFY(m_panel);
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        QTRY_VERIFY(m_panel->isActive());
        QTRY_COMPARE(m_panel->opacity(), 1.0);
    }

    void cleanup()
    {
        if (m_editMenu)
            m_editMenu->menu()->close();
        m_editMenu.reset();
        m_controller.reset();
        m_store.reset();
        m_preferences.reset();
    }

    void keepAwakeDurationIsPickedWithThePanelOpen()
    {
        // The Keep Awake tile's text half; every other tile keeps its own hidden.
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = visibleItemNamed(m_panel->rootObject(), QStringLiteral("durationButton"))) &&
                    button->width() > 0);
        auto *popup = button->findChild<PopupMenu *>();
        QVERIFY(popup);

        QVERIFY(clickAt(centreOf(button), 1));
        QTRY_VERIFY(popup->menu() && popup->menu()->isVisible());
        QMenu *menu = popup->menu();
        QVERIFY(passTurn());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(!m_controller->isHiding());

        // Dark like the panel it opens from.
        const QColor ground = groundBeside(menu, actionTitled(menu, QStringLiteral("24 hours")));
        QVERIFY2(isDarkGround(ground), qPrintable(ground.name()));

        QAction *threeHours = actionTitled(menu, QStringLiteral("3 hours"));
        QVERIFY(threeHours);
        QVERIFY(clickAt(centreOf(menu, threeHours), 1));
        QTRY_VERIFY(m_journal.contains(QStringLiteral("setDuration threeHours")));
        QTRY_VERIFY(!popup->isOpen());
        QVERIFY(passTurn());
        QVERIFY(passTurn());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(!m_controller->isHiding());
        QVERIFY(m_panel->isVisible());
    }

    void editMenuActsOnAPanelFieldWithThePanelOpen()
    {
        QQmlComponent component(m_panel->engine());
        component.setData(kField, QUrl(QStringLiteral("qrc:/tst_panelmenus/Field.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> made(component.create());
        auto *field = qobject_cast<QQuickItem *>(made.get());
        QVERIFY(field);
        field->setParentItem(m_panel->contentItem());

        // The menu opens under the pointer as the button goes down; letting it go leaves
        // the menu up.
        QVERIFY(clickAt(centreOf(field), 3));
        QMenu *menu = m_editMenu->menu();
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(passTurn());
        QVERIFY(passTurn());
        QVERIFY(menu->isVisible());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(!m_controller->isHiding());

        const QColor ground = groundBeside(menu, actionTitled(menu, QStringLiteral("Paste")));
        QVERIFY2(isDarkGround(ground), qPrintable(ground.name()));

        QAction *selectAll = actionTitled(menu, QStringLiteral("Select All"));
        QVERIFY(selectAll && selectAll->isEnabled());
        QVERIFY(clickAt(centreOf(menu, selectAll), 1));
        QTRY_COMPARE(field->property("selectedText").toString(), QStringLiteral("pasted code"));
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(passTurn());
        QVERIFY(passTurn());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(!m_controller->isHiding());
    }

private:
    ViewSingletons m_singletons;
    PanelCodesViews m_codesViews;
    QStringList m_journal;
    std::unique_ptr<Preferences> m_preferences;
    ChangeNotifications m_changes;
    std::unique_ptr<SwitchStore> m_store;
    std::unique_ptr<StatusPanelController> m_controller;
    std::unique_ptr<EditMenu> m_editMenu;
    QQuickView *m_panel = nullptr;
};

VARNELO_TEST_MAIN(TestPanelMenus)
#include "tst_panelmenus.moc"
