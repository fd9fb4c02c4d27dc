#include "app/AppIcon.h"
#include "app/PanelCodesViews.h"
#include "app/QmlCrashReportPresenter.h"
#include "app/StatusItem.h"
#include "app/StatusItemBar.h"
#include "app/StatusPanelController.h"
#include "core/ChangeNotifications.h"
#include "core/SwitchError.h"
#include "core/SwitchStore.h"
#include "panel/ViewSingletons.h"
#include "platform/Preferences.h"
#include "platform/TrayHosts.h"
#include "support/FakeEmbeddingTray.h"
#include "support/FakeSwitch.h"
#include "support/RealInput.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "support/XReplies.h"
#include "switches/CleanMacShieldController.h"
#include "switches/CleanMacSwitch.h"

#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

using XReplies::FreeDeleter;

constexpr quint32 kEveryDesktop = 0xFFFFFFFF;

// The part of a window manager that keeps virtual desktops, on a connection of its own, as
// rough as the real ones are with the app's windows: it publishes two desktops and the one
// the user is on, puts a window that maps without asking for a desktop on the current one
// and forgets it again when the window is withdrawn (counting each withdrawal), moves a
// window to the desktop it is asked to, and activates a window when asked, focusing it and,
// like a compositing desktop, switching the user to the window's desktop first when the
// window stands on another.
class FakeDesktopManager : public QObject
{
public:
    FakeDesktopManager()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const QList<quint32> supported{atom("_NET_ACTIVE_WINDOW"), atom("_NET_CURRENT_DESKTOP"),
                                       atom("_NET_NUMBER_OF_DESKTOPS"), atom("_NET_WM_DESKTOP")};
        setCardinals(m_root, "_NET_SUPPORTED", supported, XCB_ATOM_ATOM);
        setCardinals(m_root, "_NET_NUMBER_OF_DESKTOPS", {2});
        setCardinals(m_root, "_NET_CURRENT_DESKTOP", {0});
        xcb_flush(m_connection);
        m_events = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        connect(m_events.get(), &QSocketNotifier::activated, this, &FakeDesktopManager::handleEvents);
        // The connection reads events into its queue while it waits for a reply, and those
        // no longer wake the notifier.
        connect(&m_poll, &QTimer::timeout, this, &FakeDesktopManager::handleEvents);
        m_poll.start(10);
    }
    ~FakeDesktopManager() override
    {
        if (!xcb_connection_has_error(m_connection)) {
            for (const char *name : {"_NET_SUPPORTED", "_NET_NUMBER_OF_DESKTOPS", "_NET_CURRENT_DESKTOP"})
                xcb_delete_property(m_connection, m_root, atom(name));
            xcb_flush(m_connection);
        }
        m_events.reset();
        xcb_disconnect(m_connection);
    }

    [[nodiscard]] bool isValid() const { return xcb_connection_has_error(m_connection) == 0; }

    // The user goes to another desktop.
    void switchTo(quint32 desktop)
    {
        setCardinals(m_root, "_NET_CURRENT_DESKTOP", {desktop});
        xcb_flush(m_connection);
    }
    [[nodiscard]] std::optional<quint32> currentDesktop() const
    {
        return cardinals(m_root, "_NET_CURRENT_DESKTOP").value(0);
    }
    [[nodiscard]] std::optional<quint32> desktopOf(xcb_window_t window) const
    {
        const QList<quint32> values = cardinals(window, "_NET_WM_DESKTOP");
        return values.isEmpty() ? std::nullopt : std::optional<quint32>(values.first());
    }
    // Puts a window on a desktop, as the window manager keeps it.
    void putOn(xcb_window_t window, quint32 desktop)
    {
        setCardinals(window, "_NET_WM_DESKTOP", {desktop});
        xcb_flush(m_connection);
    }

    // How often `window` was withdrawn so far (the toolkit tells of it twice: the unmapping
    // itself, and again to the root window).
    [[nodiscard]] int withdrawals(xcb_window_t window) const { return m_withdrawals.value(window); }

    // The user clicks somewhere that is no window of the app's (the desktop's own
    // background): the window manager focuses a window of its own there.
    void focusElsewhere()
    {
        if (m_elsewhere == XCB_WINDOW_NONE) {
            m_elsewhere = xcb_generate_id(m_connection);
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_elsewhere, m_root, 0, 700, 50, 50, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(m_connection, m_elsewhere);
        }
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_elsewhere, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    [[nodiscard]] xcb_window_t focus() const
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return reply ? reply->focus : XCB_WINDOW_NONE;
    }
    [[nodiscard]] QList<quint32> cardinals(xcb_window_t window, const char *name) const
    {
        return XReplies::cardinals(m_connection, window, name);
    }
    // A text property of a window, as UTF-8.
    [[nodiscard]] QString text(xcb_window_t window, const char *name) const
    {
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr));
        if (!reply || reply->format != 8)
            return {};
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }
    [[nodiscard]] bool isMapped(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> reply(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    [[nodiscard]] xcb_atom_t atomNamed(const char *name) const { return atom(name); }

private:
    xcb_atom_t atom(const char *name) const { return XReplies::atom(m_connection, name); }
    void setCardinals(xcb_window_t window, const char *name, const QList<quint32> &values,
                      xcb_atom_t type = XCB_ATOM_CARDINAL)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32, uint32_t(values.size()),
                            values.constData());
    }

    void handleEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!mapped->override_redirect && mapped->window != m_elsewhere && !desktopOf(mapped->window))
                    putOn(mapped->window, currentDesktop().value_or(0));
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                // Withdrawn: the desktop it stood on is forgotten.
                const auto *unmapped = reinterpret_cast<xcb_unmap_notify_event_t *>(event);
                ++m_withdrawals[unmapped->window];
                xcb_delete_property(m_connection, unmapped->window, atom("_NET_WM_DESKTOP"));
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == atom("_NET_WM_DESKTOP")) {
                    putOn(message->window, message->data.data32[0]);
                    break;
                }
                if (message->type != atom("_NET_ACTIVE_WINDOW"))
                    break;
                const std::optional<quint32> desktop = desktopOf(message->window);
                if (desktop && *desktop != kEveryDesktop && *desktop != currentDesktop())
                    switchTo(*desktop);
                xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, message->window, XCB_CURRENT_TIME);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_elsewhere = XCB_WINDOW_NONE;
    QHash<xcb_window_t, int> m_withdrawals;
    std::unique_ptr<QSocketNotifier> m_events;
    QTimer m_poll;
};

// The shown top-level window `wanted` picks; null while there is none.
QWindow *shownWindow(const std::function<bool(QWindow *)> &wanted)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && wanted(window))
            return window;
    }
    return nullptr;
}

// The question the first Clean Screen asks.
bool isCleanScreenQuestion(QWindow *window)
{
    return window->objectName() == QLatin1String("cleanMacConfirmation");
}

// The alert that asks whether to send last run's crash report.
bool isCrashReportQuestion(QWindow *window)
{
    const auto *view = qobject_cast<QQuickView *>(window);
    return view && view->rootObject() && view->rootObject()->property("informativeText").isValid();
}

// Asks whether to send last run's crash report and hands the alert, once shown, to
// `whileAsked`. The alert waits in its own event loop: `whileAsked` runs inside it, where
// the clicks must come from, and an alert a failed check left open is closed all the same,
// so the question ends. Returns the answer.
bool askAboutTheCrashReport(const std::function<void(QWindow *)> &whileAsked)
{
    QmlCrashReportPresenter presenter;
    QTimer::singleShot(0, [&whileAsked] {
        const auto closeAnyway = qScopeGuard([] {
            if (QWindow *window = shownWindow(isCrashReportQuestion))
                window->close();
        });
        QTRY_VERIFY(shownWindow(isCrashReportQuestion));
        whileAsked(shownWindow(isCrashReportQuestion));
    });
    QTemporaryDir home;
    return presenter.askToSend(home.filePath(QStringLiteral("report.crash")));
}

} // namespace

// The panel and the strip's menu on an X server with virtual desktops and a window manager
// that activates windows as desktops do: where they show, where they leave the user, and
// what closes the menu.
class TestPanelDesktops : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X server (the test runs under xvfb-run).");
        // As the app starts.
        AppIcon::apply();
    }

    void init()
    {
        m_desktops = std::make_unique<FakeDesktopManager>();
        QVERIFY(m_desktops->isValid());
        QTRY_COMPARE(m_desktops->currentDesktop(), std::optional<quint32>(0));
        m_preferences = std::make_unique<Preferences>();
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        switches.push_back(std::make_unique<FakeSwitch>(SwitchID::darkMode, SwitchKind::toggle, &m_journal));
        m_store = std::make_unique<SwitchStore>(std::move(switches), *m_preferences);
        StatusPanelController::Sources sources;
        sources.windowsFade = [] { return false; };
        m_controller = std::make_unique<StatusPanelController>(*m_store, *m_preferences, m_changes, std::move(sources),
                                                               [](const QString &) {});
        QTRY_VERIFY(m_controller->statusItem());
        StatusItemBar *strip = m_controller->statusItem()->barWindow();
        QVERIFY(strip);
        QVERIFY(QTest::qWaitForWindowExposed(strip));
    }

    void cleanup()
    {
        m_controller.reset();
        m_store.reset();
        m_preferences.reset();
        m_desktops.reset();
    }

    // A click on the strip opens the panel on the desktop the user is on, whichever that
    // is, and leaves the user there. A panel left open stays in view across a switch, and
    // the click closes it; one a window manager left on the desktop the user has since
    // left opens again where the user now is, rather than the click only closing it out
    // of sight.
    void theStripsClickOpensThePanelWhereTheUserIs_data()
    {
        QTest::addColumn<bool>("openBeforeTheSwitch");
        QTest::addColumn<bool>("leftBehind");
        QTest::newRow("opened after a switch") << false << false;
        QTest::newRow("left open across a switch") << true << false;
        QTest::newRow("left open on the desktop the user left") << true << true;
    }
    void theStripsClickOpensThePanelWhereTheUserIs()
    {
        QFETCH(bool, openBeforeTheSwitch);
        QFETCH(bool, leftBehind);
        StatusItemBar *strip = m_controller->statusItem()->barWindow();
        const QPoint onStrip = strip->geometry().center();
        QSignalSpy clicks(m_controller->statusItem(), &StatusItem::clicked);
        const auto shownWhereTheUserIs = [this] {
            QQuickView *panel = m_controller->panel();
            const std::optional<quint32> desktop = m_desktops->desktopOf(xcb_window_t(panel->winId()));
            return panel->isVisible() && (desktop == kEveryDesktop || desktop == m_desktops->currentDesktop());
        };
        if (openBeforeTheSwitch) {
            QVERIFY(clickAt(onStrip, 1));
            QTRY_COMPARE(clicks.size(), 1);
            QVERIFY(m_controller->presence().isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(m_controller->panel()));
            clicks.clear();
        }
        m_desktops->switchTo(1);
        if (openBeforeTheSwitch && !leftBehind) {
            QVERIFY(shownWhereTheUserIs());
        } else {
            if (leftBehind)
                m_desktops->putOn(xcb_window_t(m_controller->panel()->winId()), 0);
            QVERIFY(clickAt(onStrip, 1));
            QTRY_COMPARE(clicks.size(), 1);
            clicks.clear();
            QVERIFY(m_controller->presence().isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(m_controller->panel()));
            QTRY_VERIFY(m_controller->panel()->isActive());
            QTRY_VERIFY(shownWhereTheUserIs());
            // The window manager has had the activation and left the user where they were.
            QTest::qWait(200);
            QVERIFY(shownWhereTheUserIs());
        }
        QCOMPARE(m_desktops->currentDesktop(), std::optional<quint32>(1));

        // Shown to the user now: the next click closes it.
        QVERIFY(clickAt(onStrip, 1));
        QTRY_COMPARE(clicks.size(), 1);
        QVERIFY(!m_controller->presence().isVisible());
        QTRY_VERIFY(!m_controller->panel()->isVisible());
        QCOMPARE(m_desktops->currentDesktop(), std::optional<quint32>(1));
    }

    // A question the app asks in a window of its own (the first Clean Screen, last run's
    // crash report), left open on the desktop the user has since left, blocks nothing
    // there: a click on the strip still opens the panel where the user is.
    void aQuestionLeftOpenElsewhereLetsTheStripAnswer_data()
    {
        QTest::addColumn<QString>("question");
        QTest::newRow("Clean Screen") << QStringLiteral("clean screen");
        QTest::newRow("crash report") << QStringLiteral("crash report");
    }
    void aQuestionLeftOpenElsewhereLetsTheStripAnswer()
    {
        QFETCH(QString, question);
        StatusItemBar *strip = m_controller->statusItem()->barWindow();
        const QPoint onStrip = strip->geometry().center();
        QSignalSpy clicks(m_controller->statusItem(), &StatusItem::clicked);
        bool checked = false;
        const auto whileAsked = [&](QWindow *window) {
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const auto id = xcb_window_t(window->winId());
            QTRY_COMPARE(m_desktops->desktopOf(id), std::optional<quint32>(0));
            m_desktops->switchTo(1);

            QVERIFY(clickAt(onStrip, 1));
            QTRY_COMPARE(clicks.size(), 1);
            QVERIFY(m_controller->presence().isVisible());
            QQuickView *panel = m_controller->panel();
            QVERIFY(QTest::qWaitForWindowExposed(panel));
            QTRY_VERIFY(panel->isActive());
            const std::optional<quint32> desktop = m_desktops->desktopOf(xcb_window_t(panel->winId()));
            QVERIFY(desktop == kEveryDesktop || desktop == std::optional<quint32>(1));
            QCOMPARE(m_desktops->currentDesktop(), std::optional<quint32>(1));
            // The question is still there, where it was asked.
            QVERIFY(window->isVisible());
            QCOMPARE(m_desktops->desktopOf(id), std::optional<quint32>(0));
            checked = true;
        };

        if (question == QLatin1String("clean screen")) {
            CleanMacShieldController shield;
            CleanMacSwitch toggle(shield, *m_preferences);
            auto asked = startTask(toggle.setOn(true));
            QTRY_VERIFY(shownWindow(isCleanScreenQuestion));
            QWindow *window = shownWindow(isCleanScreenQuestion);
            whileAsked(window);
            // Asked again from the panel, the question comes to where the user is now, and
            // the user stays there. It is moved, never withdrawn and shown anew: a window
            // manager places a window shown anew by rules of its own, on a desktop of its
            // choosing.
            const auto id = xcb_window_t(window->winId());
            const int withdrawals = m_desktops->withdrawals(id);
            auto again = startTask(toggle.setOn(true));
            QTRY_VERIFY(again->finished);
            QVERIFY2(again->errorAs<SwitchNoopError>(), again->errorText());
            QTRY_COMPARE(m_desktops->desktopOf(id), std::optional<quint32>(1));
            QVERIFY(window->isVisible());
            QCOMPARE(m_desktops->currentDesktop(), std::optional<quint32>(1));
            QCOMPARE(m_desktops->withdrawals(id), withdrawals);
            window->close();
            QTRY_VERIFY(asked->finished);
            QVERIFY(!shield.isUp());
        } else {
            QVERIFY(!askAboutTheCrashReport(whileAsked));
        }
        QVERIFY(checked);
    }

    // Each window stands as a tray utility's does on a desktop: the strip and the panel in no
    // task list, pager or window switcher, the questions in them; each carries the app's icon and a title of
    // its own; none is transient for a window that is not mapped, which a window manager
    // rejects (GNOME's logs it).
    void eachWindowStandsAsTheDesktopExpects_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("inTaskList");
        QTest::newRow("strip") << QStringLiteral("strip") << QStringLiteral("Varnelo Status Item") << false;
        QTest::newRow("panel") << QStringLiteral("panel") << QStringLiteral("Varnelo") << false;
        QTest::newRow("Clean Screen") << QStringLiteral("clean screen") << QStringLiteral("Clean Screen") << true;
        QTest::newRow("crash report") << QStringLiteral("crash report") << QStringLiteral("Varnelo") << true;
    }
    void eachWindowStandsAsTheDesktopExpects()
    {
        QFETCH(QString, window);
        QFETCH(QString, title);
        QFETCH(bool, inTaskList);
        bool checked = false;
        const auto check = [&](QWindow *shown) {
            QVERIFY(shown);
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            const auto id = xcb_window_t(shown->winId());
            QCOMPARE(m_desktops->text(id, "_NET_WM_NAME"), title);
            const QList<quint32> icon = m_desktops->cardinals(id, "_NET_WM_ICON");
            QVERIFY2(icon.size() >= 2 && icon.at(0) > 0 && icon.at(1) > 0, "no icon");
            const QList<quint32> parent = m_desktops->cardinals(id, "WM_TRANSIENT_FOR");
            QVERIFY2(parent.isEmpty() || m_desktops->isMapped(parent.first()),
                     qPrintable(QStringLiteral("transient for the unmapped window %1").arg(parent.value(0))));
            const QList<quint32> states = m_desktops->cardinals(id, "_NET_WM_STATE");
            QCOMPARE(states.contains(m_desktops->atomNamed("_NET_WM_STATE_SKIP_TASKBAR")), !inTaskList);
            QCOMPARE(states.contains(m_desktops->atomNamed("_NET_WM_STATE_SKIP_PAGER")), !inTaskList);
            QCOMPARE(states.contains(m_desktops->atomNamed("_KDE_NET_WM_STATE_SKIP_SWITCHER")), !inTaskList);
            checked = true;
        };

        if (window == QLatin1String("strip")) {
            check(m_controller->statusItem()->barWindow()->windowHandle());
        } else if (window == QLatin1String("panel")) {
            m_controller->togglePanel();
            check(m_controller->panel());
            m_controller->hidePanel();
        } else if (window == QLatin1String("clean screen")) {
            CleanMacShieldController shield;
            CleanMacSwitch toggle(shield, *m_preferences);
            auto asked = startTask(toggle.setOn(true));
            QTRY_VERIFY(shownWindow(isCleanScreenQuestion));
            check(shownWindow(isCleanScreenQuestion));
            shownWindow(isCleanScreenQuestion)->close();
            QTRY_VERIFY(asked->finished);
        } else {
            QVERIFY(!askAboutTheCrashReport(check));
        }
        QVERIFY(checked);
    }

    // The strip's menu holds the app's focus while it is open, so the keys reach it and a
    // click that takes the focus elsewhere (on the desktop, in another app) closes it; once
    // it is closed, the strip takes no focus again. It belongs to the strip, not to the
    // toolkit's hidden leader window.
    void theStripsMenuClosesOnEscapeOrAClickElsewhere_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("a click elsewhere") << false;
    }
    void theStripsMenuClosesOnEscapeOrAClickElsewhere()
    {
        QFETCH(bool, escape);
        StatusItemBar *strip = m_controller->statusItem()->barWindow();
        QMenu *menu = m_controller->statusItem()->menu();
        const auto stripWindow = xcb_window_t(strip->winId());
        QVERIFY(clickAt(strip->geometry().center(), 3));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(m_desktops->cardinals(xcb_window_t(menu->winId()), "WM_TRANSIENT_FOR"), QList<quint32>{stripWindow});
        QTRY_COMPARE(m_desktops->focus(), stripWindow);
        QTRY_VERIFY(QGuiApplication::focusWindow());

        if (escape)
            QVERIFY(pressKey(QStringLiteral("Escape")));
        else
            m_desktops->focusElsewhere();
        QTRY_VERIFY(!menu->isVisible());
        // Its input hint says no again: a later click on it leaves the focus where it is.
        const QList<quint32> hints = m_desktops->cardinals(stripWindow, "WM_HINTS");
        QVERIFY(hints.size() >= 2);
        QVERIFY(hints.at(0) & 1);
        QCOMPARE(hints.at(1), 0u);
    }

    // An embedding tray started after the app, stopped and started again: the icon docks in
    // it whenever it is there and the strip stands in while it is not. The panel hangs
    // below the tray's bar, not from the icon a little shorter than the bar, over its edge.
    void theStatusItemFollowsAnEmbeddingTray()
    {
        m_controller.reset();
        StatusPanelController::Sources sources;
        sources.windowsFade = [] { return false; };
        sources.makeTrayHosts = [] { return TrayHosts::watch(std::nullopt, true); };
        m_controller = std::make_unique<StatusPanelController>(*m_store, *m_preferences, m_changes, std::move(sources),
                                                               [](const QString &) {});
        QTRY_VERIFY(m_controller->statusItem());
        QVERIFY(m_controller->statusItem()->barWindow());
        FakeEmbeddingTray tray;
        QVERIFY(tray.isValid());
        // A bar of many icons, then a tray that holds only this one and is as tall as wide.
        const QRect icon(3, 3, 24, 24);
        for (const QRect &bar : {QRect(700, 0, 400, 30), QRect(1000, 0, 30, 30)}) {
            QVERIFY(tray.appear(bar));
            QTRY_VERIFY(!m_controller->statusItem()->barWindow());
            QVERIFY(QTest::qWaitFor([&tray, icon] { return tray.embedAskingIcon(icon); }));
            QTRY_VERIFY(m_controller->statusItem()->screenRect());
            QTRY_COMPARE(m_controller->statusItem()->screenRect()->left(), qreal(bar.left() + icon.left()));
            m_controller->togglePanel();
            QQuickView *panel = m_controller->panel();
            QVERIFY(panel && panel->isVisible());
            QVERIFY2(panel->geometry().top() >= bar.bottom() + 1,
                     qPrintable(QStringLiteral("the panel's top %1 is over the bar").arg(panel->geometry().top())));
            m_controller->hidePanel();
            tray.goAway();
            QTRY_VERIFY(m_controller->statusItem()->barWindow());
        }
    }

private:
    ViewSingletons m_singletons;
    PanelCodesViews m_codesViews;
    QStringList m_journal;
    std::unique_ptr<FakeDesktopManager> m_desktops;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<SwitchStore> m_store;
    ChangeNotifications m_changes;
    std::unique_ptr<StatusPanelController> m_controller;
};

VARNELO_TEST_MAIN(TestPanelDesktops)
#include "tst_paneldesktops.moc"
