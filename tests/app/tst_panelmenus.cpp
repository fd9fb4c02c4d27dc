#include "app/EditMenu.h"
#include "app/PanelCodesViews.h"
#include "app/StatusPanelController.h"
#include "codes/views/CodesTabState.h"
#include "core/ChangeNotifications.h"
#include "core/SwitchStore.h"
#include "panel/PanelTabState.h"
#include "panel/PopupMenu.h"
#include "panel/ViewSingletons.h"
#include "platform/Preferences.h"
#include "support/DrawnColour.h"
#include "support/FakeSwitch.h"
#include "support/RealInput.h"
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
#include <utility>

namespace {

// Returns once the work queued so far for the next turn of the event loop has run.
bool passTurn()
{
    bool passed = false;
    QTimer::singleShot(0, [&passed] { passed = true; });
    return QTest::qWaitFor([&passed] { return passed; });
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
        switches.push_back(std::make_unique<FakeSwitch>(SwitchID::darkMode, SwitchKind::toggle, &m_journal));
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

    // Wherever the menu lies, over the panel or below its bottom edge, picking one of its
    // items leaves the panel open: the desktop reports the press to the panel's click
    // watcher after the menu has taken it and gone.
    void editMenuActsOnAPanelFieldWithThePanelOpen_data()
    {
        QTest::addColumn<bool>("nearBottom");
        QTest::newRow("menu over the panel") << false;
        QTest::newRow("item below the panel's edge") << true;
    }

    void editMenuActsOnAPanelFieldWithThePanelOpen()
    {
        QFETCH(bool, nearBottom);
        QQmlComponent component(m_panel->engine());
        component.setData(kField, QUrl(QStringLiteral("qrc:/tst_panelmenus/Field.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> made(component.create());
        auto *field = qobject_cast<QQuickItem *>(made.get());
        QVERIFY(field);
        field->setParentItem(m_panel->contentItem());
        if (nearBottom)
            field->setY(m_panel->height() - field->height() - 4);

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
        QCOMPARE(centreOf(menu, selectAll).y() > m_panel->geometry().bottom(), nearBottom);
        QVERIFY(clickAt(centreOf(menu, selectAll), 1));
        QTRY_COMPARE(field->property("selectedText").toString(), QStringLiteral("pasted code"));
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(passTurn());
        QVERIFY(passTurn());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(!m_controller->isHiding());
        QVERIFY(m_panel->isVisible());
    }

    // A press outside an open menu, on another control of the panel, or Escape closes the
    // menu and does nothing else: the control is not pressed and the panel stays open.
    void aPressOutsideAMenuOrEscapeOnlyClosesIt_data()
    {
        QTest::addColumn<QString>("menuKind");
        QTest::addColumn<bool>("escape");
        // Through the X server, where the menu grabs the pointer and the keyboard; or
        // handed to the panel's window, as a Wayland compositor does: it gives a client's
        // menu no grab over the client's own windows.
        QTest::addColumn<bool>("toThePanel");
        for (const bool toThePanel : {false, true}) {
            const char *how = toThePanel ? "handed to the panel" : "through the X server";
            for (const QString &kind : {QStringLiteral("duration"), QStringLiteral("edit")}) {
                QTest::addRow("%s menu, press on a tile, %s", qPrintable(kind), how) << kind << false << toThePanel;
                QTest::addRow("%s menu, Escape, %s", qPrintable(kind), how) << kind << true << toThePanel;
            }
        }
    }

    void aPressOutsideAMenuOrEscapeOnlyClosesIt()
    {
        QFETCH(QString, menuKind);
        QFETCH(bool, escape);
        QFETCH(bool, toThePanel);
        QQuickItem *darkMode = nullptr;
        for (QQuickItem *item : itemsUnder(m_panel->rootObject())) {
            if (item->objectName() != QLatin1String("tileTitle") ||
                item->property("text").toString() != QLatin1String("Dark Mode"))
                continue;
            for (QQuickItem *up = item; up && !darkMode; up = up->parentItem()) {
                if (up->objectName() == QLatin1String("tileButton"))
                    darkMode = up;
            }
        }
        QVERIFY(darkMode);
        // With no menu up, the same press does reach the switch.
        if (toThePanel)
            QTest::mouseClick(m_panel, Qt::LeftButton, {},
                              darkMode->mapToScene(QPointF(darkMode->width() / 2, darkMode->height() / 2)).toPoint());
        else
            QVERIFY(clickAt(centreOf(darkMode), 1));
        QTRY_VERIFY(!m_journal.isEmpty());
        QVERIFY(m_controller->presence().isVisible());

        QQmlComponent component(m_panel->engine());
        component.setData(kField, QUrl(QStringLiteral("qrc:/tst_panelmenus/Field.qml")));
        std::unique_ptr<QObject> made(component.create());
        auto *field = qobject_cast<QQuickItem *>(made.get());
        QVERIFY(field);
        field->setParentItem(m_panel->contentItem());

        std::function<bool()> menuShown;
        if (menuKind == QLatin1String("duration")) {
            QQuickItem *button = nullptr;
            QTRY_VERIFY((button = visibleItemNamed(m_panel->rootObject(), QStringLiteral("durationButton"))) &&
                        button->width() > 0);
            auto *popup = button->findChild<PopupMenu *>();
            QVERIFY(popup);
            QVERIFY(clickAt(centreOf(button), 1));
            QTRY_VERIFY(popup->isOpen());
            menuShown = [popup] { return popup->isOpen() && popup->menu() && popup->menu()->isVisible(); };
        } else {
            QVERIFY(clickAt(centreOf(field), 3));
            QMenu *menu = m_editMenu->menu();
            menuShown = [menu] { return menu->isVisible(); };
        }
        QTRY_VERIFY(menuShown());
        QVERIFY(passTurn());
        m_journal.clear();

        if (toThePanel && escape) {
            QTest::keyClick(m_panel, Qt::Key_Escape);
        } else if (toThePanel) {
            QTest::mouseClick(m_panel, Qt::LeftButton, {},
                              darkMode->mapToScene(QPointF(darkMode->width() / 2, darkMode->height() / 2)).toPoint());
        } else if (escape) {
            QProcess xdotool;
            xdotool.start(QStringLiteral("/usr/bin/xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            QVERIFY(xdotool.waitForFinished(5000) && xdotool.exitCode() == 0);
        } else {
            QVERIFY(clickAt(centreOf(darkMode), 1));
        }
        QTRY_VERIFY(!menuShown());
        // Long enough for a press that went through to reach the switch.
        QTest::qWait(400);
        QVERIFY2(m_journal.isEmpty(), qPrintable(m_journal.join(QLatin1Char(','))));
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(!m_controller->isHiding());
        QVERIFY(m_panel->isVisible());
    }

    // A text field of the panel has the keyboard again once its Edit menu closes, however it
    // closes: the keys typed next reach the field, and after Select All the next key
    // replaces what was selected.
    void aPanelFieldHasTheKeysOnceItsEditMenuCloses_data()
    {
        QTest::addColumn<QString>("closedBy");
        QTest::addColumn<QString>("typedInAll");
        QTest::newRow("Escape") << QStringLiteral("Escape") << QStringLiteral("abcd");
        QTest::newRow("a click elsewhere in the panel") << QStringLiteral("click") << QStringLiteral("abcd");
        QTest::newRow("Select All") << QStringLiteral("Select All") << QStringLiteral("cd");
    }

    void aPanelFieldHasTheKeysOnceItsEditMenuCloses()
    {
        QFETCH(QString, closedBy);
        QFETCH(QString, typedInAll);
        // The Codes tab's setup key field, as the user reaches it.
        m_codesViews.preferences.setBool(CodesTabState::firstRunSeenKey, true);
        m_singletons.preferences.setBool(CodesTabState::firstRunSeenKey, true);
        m_singletons.preferences.setBool(PanelTabState::codesEnabledKey, true);
        m_singletons.preferences.setString(PanelTabState::selectedTabKey, QStringLiteral("codes"));
        QTRY_COMPARE(m_codesViews.store.loadState(), CodesStore::LoadState::loaded);
        m_codesViews.flow.showManualEntry();
        QQuickItem *keyField = nullptr;
        QTRY_VERIFY((keyField = visibleItemNamed(m_panel->rootObject(), QStringLiteral("keyField"))));
        QQuickItem *field = keyField->findChild<QQuickItem *>(QStringLiteral("formFieldInput"));
        QVERIFY(field);
        // Its title above it, where a click reaches no control.
        QQuickItem *title = keyField->childItems().value(0);
        QVERIFY(title && title->property("text").toString() == QLatin1String("Setup key"));
        QTRY_VERIFY(field->isVisible() && field->width() > 0);

        // The tab row comes in above as the tab appears, and the panel grows to the screen:
        // the field is clicked once it stays where it is.
        QPoint lastSeen;
        QTRY_VERIFY(std::exchange(lastSeen, centreOf(field)) == centreOf(field) &&
                    m_panel->geometry().contains(centreOf(field)));
        QVERIFY(clickAt(centreOf(field), 1));
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(typeText(QStringLiteral("ab")));
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("ab"));

        QVERIFY(clickAt(centreOf(field), 3));
        QMenu *menu = m_editMenu->menu();
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(passTurn());
        if (closedBy == QLatin1String("Escape")) {
            QVERIFY(pressKey(QStringLiteral("Escape")));
        } else if (closedBy == QLatin1String("click")) {
            QVERIFY(clickAt(centreOf(title), 1));
        } else {
            QAction *picked = actionTitled(menu, closedBy);
            QVERIFY(picked && picked->isEnabled());
            QVERIFY(clickAt(centreOf(menu, picked), 1));
            QTRY_COMPARE(field->property("selectedText").toString(), QStringLiteral("ab"));
        }
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(typeText(QStringLiteral("cd")));
        QTRY_COMPARE(field->property("text").toString(), typedInAll);
        QVERIFY(field->hasActiveFocus());
        QVERIFY(m_controller->presence().isVisible());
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
