#include "app/PanelCodesViews.h"
#include "app/PanelGeometry.h"
#include "app/StatusItem.h"
#include "app/StatusItemBar.h"
#include "app/StatusPanelController.h"
#include "codes/adding/AddAccountFlow.h"
#include "codes/store/CodesPresentation.h"
#include "codes/store/CodesStoreFakes.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "codes/views/CodesTabState.h"
#include "codes/views/CodesViewContext.h"
#include "core/ChangeNotifications.h"
#include "core/SwitchStore.h"
#include "look/DarkScheme.h"
#include "panel/PanelTabState.h"
#include "panel/ViewSingletons.h"
#include "platform/Facilities.h"
#include "platform/ImageFilePicker.h"
#include "platform/Preferences.h"
#include "platform/QmlSignalRelay.h"
#include "platform/SessionBus.h"
#include "platform/StatusNotifierItem.h"
#include "platform/TrayHosts.h"
#include "platform/WindowCapture.h"
#include "platform/linux/DesktopTrayHosts.h"
#include "support/DesktopFonts.h"
#include "support/DrawnColour.h"
#include "support/FakeClock.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/FakeSwitch.h"
#include "support/FakeTrayHosts.h"
#include "support/ShownText.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QThread>
#include <QToolTip>
#include <QWindow>
#include <QtMath>

#include <chrono>
#include <memory>
#include <optional>

namespace {

// A menu entry as a host reads it from the item's published layout.
struct PublishedEntry {
    int id = 0;
    QVariantMap properties;
    QList<PublishedEntry> children;
};

// A click on a menu entry as a host sends it in a group.
struct MenuClick {
    int id = 0;
    QString eventId;
    // A variant on the bus holds a value.
    QDBusVariant data{QVariant(0)};
    uint timestamp = 0;
};

QDBusArgument &operator<<(QDBusArgument &argument, const MenuClick &click)
{
    argument.beginStructure();
    argument << click.id << click.eventId << click.data << click.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuClick &click)
{
    argument.beginStructure();
    argument >> click.id >> click.eventId >> click.data >> click.timestamp;
    argument.endStructure();
    return argument;
}

PublishedEntry readEntry(const QDBusArgument &argument)
{
    PublishedEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.append(readEntry(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

std::unique_ptr<SwitchStore> makeStore(Preferences &preferences)
{
    // Five of the first-run tiles, always available and off: four grid tiles and the
    // Localhost Tracker.
    std::vector<std::unique_ptr<SwitchToggle>> switches;
    for (SwitchID id :
         {SwitchID::darkMode, SwitchID::mirror, SwitchID::pomodoro, SwitchID::localhostTracker, SwitchID::keepAwake})
        switches.push_back(std::make_unique<FakeSwitch>(id));
    return std::make_unique<SwitchStore>(std::move(switches), preferences);
}

// The text a Qt tooltip draws for `text`: read as markup when it looks like markup.
QString shownAsToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The text the tooltip on screen draws; empty while none shows.
QString shownToolTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const auto *label = qobject_cast<QLabel *>(widget);
        if (label && widget->isVisible() && widget->inherits("QTipLabel"))
            return label->textFormat() == Qt::PlainText ? label->text() : shownAsToolTip(label->text());
    }
    return {};
}

// Returns once the work queued so far for the next turn of the event loop has run.
bool passTurn()
{
    bool passed = false;
    QTimer::singleShot(0, [&passed] { passed = true; });
    return QTest::qWaitFor([&passed] { return passed; });
}

// Shows `window` and gives it the focus, as a click in another window does; false when
// the focus never came.
bool showActive(QWindow &window)
{
    window.resize(100, 100);
    window.show();
    window.requestActivate();
    return QTest::qWaitFor([&window] { return window.isActive(); });
}

// Empty when a menu drawn inside the panel lies whole on its card and in the window;
// otherwise where it lies against the card.
QString menuOffTheCard(const QObject *menu, const QQuickItem *frame, const QQuickView *panel)
{
    const QRectF card(frame->mapToScene(QPointF(0, 0)), frame->size());
    const QRectF placed(frame->mapToScene(QPointF(menu->property("x").toReal(), menu->property("y").toReal())),
                        QSizeF(menu->property("width").toReal(), menu->property("height").toReal()));
    if (card.contains(placed) && QRectF(QPointF(0, 0), panel->size()).contains(placed))
        return {};
    return QStringLiteral("menu %1,%2 %3x%4 off the card %5,%6 %7x%8 or the window %9x%10")
        .arg(placed.x())
        .arg(placed.y())
        .arg(placed.width())
        .arg(placed.height())
        .arg(card.x())
        .arg(card.y())
        .arg(card.width())
        .arg(card.height())
        .arg(panel->width())
        .arg(panel->height());
}

// Five accounts of one user at five sites: enough for the Codes tab to show its search field.
QList<OTPAccount> fiveAccounts()
{
    QList<OTPAccount> accounts;
    for (const QString &issuer : {QStringLiteral("GitHub"), QStringLiteral("GitLab"), QStringLiteral("Google"),
                                  QStringLiteral("Dropbox"), QStringLiteral("Slack")}) {
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.secret = "12345678901234567890";
        account.issuer = issuer;
        account.accountName = QStringLiteral("ada");
        account.createdAt = OTPAccount::newCreationDate();
        accounts.append(account);
    }
    return accounts;
}

// The lines the status panel logs while one lives, in order.
class PanelLog
{
public:
    PanelLog()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(collect);
    }
    ~PanelLog() { qInstallMessageHandler(s_previous); }
    PanelLog(const PanelLog &) = delete;
    PanelLog &operator=(const PanelLog &) = delete;

    [[nodiscard]] static QStringList lines() { return s_lines; }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && qstrcmp(context.category, "Varnelo.StatusPanel") == 0)
            s_lines.append(message);
        s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

} // namespace

Q_DECLARE_METATYPE(MenuClick)

// Stands in for the desktop's click watcher: the test says where a press happened.

class FakeClickMonitor : public GlobalClickMonitor
{
public:
    void start() override { running = true; }
    void stop() override { running = false; }
    void press(const QPoint &position)
    {
        if (running)
            Q_EMIT pressed(position);
    }
    bool running = false;
};

// When a StatusNotifier host answers the app's first question: at once, a while later
// (a shell busy under load), after the app's first wait has ended, or never.
enum class Answer { atOnce, late, afterTheWait, never };

// KDE Plasma's shell on the private bus, as the usable area of each screen is asked of it:
// the area it answers for any screen, and the names it was asked about. One that holds its
// answers (a shell busy or hung) answers only when told to.
class FakePlasmaStruts : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell.StrutManager")

public:
    explicit FakePlasmaStruts(const QRect &area, bool holdsAnswers = false)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("plasmashell")))
        , m_area(area)
        , m_holdsAnswers(holdsAnswers)
    {
        m_bus.registerObject(QStringLiteral("/StrutManager"), this, QDBusConnection::ExportAllSlots);
    }
    ~FakePlasmaStruts() override
    {
        m_bus.unregisterService(QStringLiteral("org.kde.plasmashell"));
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    bool appear() { return m_bus.registerService(QStringLiteral("org.kde.plasmashell")); }
    // From now on holds its answers, or gives them at once.
    void holdAnswers(bool holds) { m_holdsAnswers = holds; }
    // Answers every question held so far.
    void answerHeld()
    {
        for (const QDBusMessage &question : std::as_const(m_held))
            m_bus.send(question.createReply(QVariant::fromValue(m_area)));
        m_held.clear();
    }

    QStringList asked;

public Q_SLOTS:
    // Answered in turn with the questions before it, and after their answers.
    void ping() {}
    QRect availableScreenRect(const QString &screenName)
    {
        asked.append(screenName);
        if (m_holdsAnswers) {
            setDelayedReply(true);
            m_held.append(message());
        }
        return m_area;
    }

private:
    QDBusConnection m_bus;
    QRect m_area;
    bool m_holdsAnswers = false;
    QList<QDBusMessage> m_held;
};

// Stands in for the Pomodoro countdown's typed change signal.
class FakeCountdown : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void remainingSecondsChanged();
};

class TestStatusPanel : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Lets a refresh that waits for the network go on.
    void networkAnswered();

private:
    // The panel opens on the Codes tab, its first visit's note already seen.
    void openOnTheCodesTab()
    {
        m_singletons.preferences.setBool(PanelTabState::codesEnabledKey, true);
        m_singletons.preferences.setString(PanelTabState::selectedTabKey, QStringLiteral("codes"));
        m_singletons.preferences.setBool(CodesTabState::firstRunSeenKey, true);
        m_codesViews.preferences.setBool(CodesTabState::firstRunSeenKey, true);
    }

    static inline const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");
    static inline const QString kMenu = QStringLiteral("com.canonical.dbusmenu");

    // The fixture's controller made again from `sources`.
    void remakeController(StatusPanelController::Sources sources)
    {
        m_clickMonitor = nullptr;
        m_controller.reset();
        m_controller = std::make_unique<StatusPanelController>(*m_store, *m_preferences, m_changes, std::move(sources),
                                                               [](const QString &) {});
    }

    // The fixture's controller made again on the trays `hosts` tell of (it takes them), with
    // no click watcher. Each place its status item takes, the one it has now first, is added
    // to `shown`: "strip" or "tray".
    void remakeControllerOnTrays(TrayHosts *hosts, QStringList &shown)
    {
        StatusPanelController::Sources sources;
        sources.makeClickMonitor = [] { return std::unique_ptr<GlobalClickMonitor>(); };
        sources.makeTrayHosts = [hosts] { return std::unique_ptr<TrayHosts>(hosts); };
        remakeController(std::move(sources));
        const auto note = [&shown, this] {
            shown.append(m_controller->statusItem()->barWindow() ? QStringLiteral("strip") : QStringLiteral("tray"));
        };
        connect(m_controller.get(), &StatusPanelController::statusItemChanged, this, note);
        if (m_controller->statusItem())
            note();
    }

    // The fixture's, with the trays a StatusNotifier host on the private bus offers, seen
    // from the app's own connection to it.
    StatusPanelController::Sources statusNotifierSources()
    {
        StatusPanelController::Sources sources = fixtureSources();
        sources.makeTrayHosts = [] {
            return TrayHosts::watch(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("app")),
                                    false);
        };
        return sources;
    }

    // Whether every question the app has asked Plasma's shell so far has reached it, and
    // every answer it has sent has reached the app: both go in the order they were sent,
    // so one more question's answer comes last.
    static bool answersHeard()
    {
        QDBusMessage ping =
            QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/StrutManager"),
                                           QStringLiteral("org.kde.PlasmaShell.StrutManager"), QStringLiteral("ping"));
        const QDBusPendingCall call = SessionBus::connection().asyncCall(ping);
        QDBusPendingCallWatcher watcher(call);
        QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
        return answered.wait(10'000) && !call.isError();
    }

    // What the fixture's controller reads: the test's own states and click watcher.
    StatusPanelController::Sources fixtureSources()
    {
        StatusPanelController::Sources sources;
        sources.windowsBlend = [this] { return m_windowsBlend; };
        sources.windowsFade = [this] { return m_windowsFade; };
        sources.placesWindows = [this] { return m_placesWindows; };
        sources.codesIsUnlocking = [this] { return m_unlocking; };
        sources.codesPresentationDepth = [this] { return m_presentationDepth; };
        sources.pomodoroRemainingSeconds = [this] { return m_remainingSeconds; };
        sources.deployPills = [this] { return m_pills; };
        sources.usageBadge = [this] { return m_badge; };
        sources.hideMirror = [this] { ++m_mirrorHidden; };
        sources.hideLocalhostList = [this] { ++m_localhostHidden; };
        sources.refreshNetwork = [this](CancellationToken cancellation) -> QCoro::Task<> {
            m_networkCancellations.append(cancellation);
            ++m_networkRefreshes;
            if (m_networkWaits)
                co_await qCoro(this, &TestStatusPanel::networkAnswered);
        };
        sources.refreshLocalhost = [this](CancellationToken) -> QCoro::Task<> {
            ++m_localhostRefreshes;
            co_return;
        };
        sources.makeClickMonitor = [this] {
            auto monitor = std::make_unique<FakeClickMonitor>();
            m_clickMonitor = monitor.get();
            return std::unique_ptr<GlobalClickMonitor>(std::move(monitor));
        };
        return sources;
    }

private Q_SLOTS:
    void init()
    {
        m_preferences = std::make_unique<Preferences>();
        m_store = makeStore(*m_preferences);
        m_unlocking = false;
        m_presentationDepth = 0;
        m_remainingSeconds = 0;
        m_pills = {};
        m_badge.reset();
        m_mirrorHidden = 0;
        m_localhostHidden = 0;
        m_networkRefreshes = 0;
        m_networkCancellations.clear();
        m_localhostRefreshes = 0;
        m_networkWaits = false;
        m_windowsBlend = true;
        m_windowsFade = true;
        m_placesWindows = true;

        StatusPanelController::Sources sources = fixtureSources();
        m_controller = std::make_unique<StatusPanelController>(*m_store, *m_preferences, m_changes, std::move(sources),
                                                               [](const QString &) {});
        m_controller->followIconChanges(&m_countdown, &FakeCountdown::remainingSecondsChanged);
        // Without a tray the strip window stands in once the tray has been looked for.
        QTRY_VERIFY(m_controller->statusItem());
        QCOMPARE(m_controller->statusItem()->presentation(), StatusItem::Presentation::bar);
    }

    void cleanup()
    {
        QGuiApplication::setFont(m_defaultFont);
        m_clickMonitor = nullptr;
        m_controller.reset();
        // The codes and the views' preferences outlive a test: back to the Controls tab
        // and an empty, locked store.
        for (const QString &key :
             {PanelTabState::codesEnabledKey, PanelTabState::selectedTabKey, CodesTabState::firstRunSeenKey})
            m_singletons.preferences.remove(key);
        m_codesViews.preferences.remove(CodesTabState::firstRunSeenKey);
        CodesStore &store = m_codesViews.store;
        store.setSearchText(QString());
        if (store.loadState() == CodesStore::LoadState::loaded) {
            // Their ids first: each removal changes the list.
            QList<QUuid> ids;
            for (const OTPAccount &account : store.accounts())
                ids.append(account.id);
            for (const QUuid &id : std::as_const(ids))
                store.remove(id);
        }
        store.lock();
        m_store.reset();
        m_preferences.reset();
    }

    // The status item follows the trays as they answer, come and go: the strip stands in
    // only once no tray answered within a moment of the launch or while none is there, and
    // the log tells each move between the strip and a tray once. A tray that is there
    // from the start takes the item before the strip is ever made.
    void theStatusItemFollowsTheTrays_data()
    {
        // -1: no answer yet; -2: none while the trays' bus, silent at launch, is waited for
        QTest::addColumn<int>("atStart");
        QTest::addColumn<QList<int>>("later");
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<QStringList>("lines");
        const QString noTray = QStringLiteral("No system tray; the status item is shown in its own window.");
        const QString moved =
            QStringLiteral("A system tray appeared; the status item moved there from its own window.");
        const QString gone = QStringLiteral("The system tray went away; the status item is shown in its own window.");
        const int none = int(TrayHosts::Kind::none);
        const int notifier = int(TrayHosts::Kind::statusNotifier);
        const int embedding = int(TrayHosts::Kind::embedding);
        const QString strip = QStringLiteral("strip");
        const QString tray = QStringLiteral("tray");
        QTest::newRow("a tray from the start") << embedding << QList<int>() << QStringList{tray} << QStringList();
        QTest::newRow("a tray answering a moment after the start")
            << -1 << QList<int>{notifier} << QStringList{tray} << QStringList();
        QTest::newRow("no tray") << none << QList<int>() << QStringList{strip} << QStringList{noTray};
        QTest::newRow("no answer")
            << -1 << QList<int>() << QStringList{strip}
            << QStringList{
                   QStringLiteral("No system tray has answered yet; the status item is shown in its own window.")};
        QTest::newRow("a tray later, gone, and back")
            << none << QList<int>{notifier, none, embedding} << QStringList{strip, tray, strip, tray}
            << QStringList{noTray, moved, gone, moved};
        QTest::newRow("one tray for another")
            << notifier << QList<int>{embedding, notifier} << QStringList{tray, tray, tray} << QStringList();
        QTest::newRow("a tray once the bus silent at launch answers")
            << -2 << QList<int>{notifier} << QStringList{strip, tray}
            << QStringList{
                   QStringLiteral("No system tray has answered yet; the status item is shown in its own window."),
                   QStringLiteral("A system tray answered; the status item moved there from its own window.")};
    }
    void theStatusItemFollowsTheTrays()
    {
        QFETCH(int, atStart);
        QFETCH(QList<int>, later);
        QFETCH(QStringList, places);
        QFETCH(QStringList, lines);
        m_controller.reset();
        const PanelLog log;
        // The StatusNotifier host the trays name, for the item to be listed by.
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        QVERIFY(host.appear());
        auto *hosts = new FakeTrayHosts;
        hosts->showItemsOn(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("app")));
        if (atStart >= 0)
            hosts->set(TrayHosts::Kind(atStart), true);
        else if (atStart == -2)
            hosts->set(TrayHosts::Kind::none, true, true);
        QStringList shown;
        remakeControllerOnTrays(hosts, shown);
        if (atStart == -1 && !later.isEmpty()) {
            QVERIFY(!m_controller->statusItem());
            hosts->set(TrayHosts::Kind(later.takeFirst()), true);
        }
        // Where no tray answers, after the whole wait.
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->statusItem(), StatusPanelController::trayAnswerWaitMilliseconds * 2);
        for (const int kind : std::as_const(later)) {
            hosts->set(TrayHosts::Kind(kind), true);
            QCOMPARE(m_controller->statusItem()->barWindow() == nullptr, kind != int(TrayHosts::Kind::none));
        }
        // The strip stands in after the wait at the latest.
        QTRY_COMPARE_WITH_TIMEOUT(shown, places, StatusPanelController::trayAnswerWaitMilliseconds * 4);
        QCOMPARE(log.lines(), lines);
    }

    // The first launch of a session under load reaches the session bus, and hears the
    // trays' answers, only a while after it started, and may build its first windows for
    // longer than the wait before its event loop turns at all: the item waits for them, so a
    // tray that is there takes it without the strip showing first, and the log says nothing
    // untrue. A watcher the bus says is there is waited for until it answers or its call
    // lapses; a bus not reached by the end of the wait, or a watcher that never answers,
    // leaves the strip standing in, said not to have answered rather than to be missing.
    void theFirstPlaceWaitsForTheTraysAnswers_data()
    {
        QTest::addColumn<bool>("hostThere");
        // Milliseconds after the launch; 0: on the event loop's first turn, as the app's own
        // attempt to reach it ends; -1: before the launch.
        QTest::addColumn<int>("busAfter");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("busyAtLaunch");
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<QStringList>("lines");
        const QString strip = QStringLiteral("strip");
        const QString tray = QStringLiteral("tray");
        const QString noTray = QStringLiteral("No system tray; the status item is shown in its own window.");
        const QString notYet =
            QStringLiteral("No system tray has answered yet; the status item is shown in its own window.");
        const QString answered =
            QStringLiteral("A system tray answered; the status item moved there from its own window.");
        // Well past the half second a launch that is not under load needs.
        const int late = 1500;
        const int afterTheWait = StatusPanelController::trayAnswerWaitMilliseconds + late;
        const int atOnce = int(Answer::atOnce);
        QTest::newRow("a host, the bus reached late")
            << true << late << atOnce << false << QStringList{tray} << QStringList();
        QTest::newRow("a host answering late")
            << true << -1 << int(Answer::late) << false << QStringList{tray} << QStringList();
        QTest::newRow("a host answering late on a bus reached late")
            << true << late << int(Answer::late) << false << QStringList{tray} << QStringList();
        QTest::newRow("a host answering after the wait")
            << true << -1 << int(Answer::afterTheWait) << false << QStringList{tray} << QStringList();
        QTest::newRow("the app busy for longer than the wait at launch")
            << true << 0 << atOnce << true << QStringList{tray} << QStringList();
        QTest::newRow("the app busy at launch, the host answering late")
            << true << late << int(Answer::late) << true << QStringList{tray} << QStringList();
        QTest::newRow("no host, the bus reached late")
            << false << late << atOnce << false << QStringList{strip} << QStringList{noTray};
        QTest::newRow("no host, the app busy at launch")
            << false << 0 << atOnce << true << QStringList{strip} << QStringList{noTray};
        QTest::newRow("a host on a bus reached after the wait")
            << true << afterTheWait << atOnce << false << QStringList{strip, tray} << QStringList{notYet, answered};
        QTest::newRow("a host that never answers")
            << true << -1 << int(Answer::never) << false << QStringList{strip} << QStringList{notYet};
    }
    void theFirstPlaceWaitsForTheTraysAnswers()
    {
        QFETCH(bool, hostThere);
        QFETCH(int, busAfter);
        QFETCH(int, answer);
        QFETCH(bool, busyAtLaunch);
        QFETCH(QStringList, places);
        QFETCH(QStringList, lines);
        constexpr int kLateMilliseconds = 1500;
        // Past the first wait, so a watcher that is waited for beyond it lapses in the test's time.
        constexpr int kReplyLimitMilliseconds = StatusPanelController::trayAnswerWaitMilliseconds + 3000;
        m_controller.reset();
        const PanelLog log;
        FakeStatusNotifierWatcherThread host(QStringLiteral("busy host"));
        if (hostThere)
            QVERIFY(host.run([](FakeStatusNotifierWatcher &watcher) { return watcher.appear(); }));
        if (Answer(answer) != Answer::atOnce)
            host.hold();
        if (Answer(answer) == Answer::late)
            QTimer::singleShot(kLateMilliseconds, this, [&host] { host.letGo(); });
        if (Answer(answer) == Answer::afterTheWait)
            QTimer::singleShot(StatusPanelController::trayAnswerWaitMilliseconds + kLateMilliseconds, this,
                               [&host] { host.letGo(); });
        const QDBusConnection app = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("app"));
        // The desktop's trays as the app follows them, reaching the session bus when the
        // row says.
        auto *hosts = new DesktopTrayHosts(false, true);
        hosts->setWatcherReplyLimit(kReplyLimitMilliseconds);
        if (busAfter >= 0)
            QTimer::singleShot(busAfter, hosts, [hosts, app] { hosts->watchBus(app); });
        else
            hosts->watchBus(app);
        QStringList shown;
        remakeControllerOnTrays(hosts, shown);
        // Gone before the host and the list it tells: the host going is a change it follows.
        const auto endController = qScopeGuard([this] { m_controller.reset(); });
        QVERIFY(!m_controller->statusItem());
        if (busyAtLaunch) {
            // The launch's own work (its first windows drawn on a loaded machine) holds the
            // event loop for longer than the wait, while the bus and the host answer.
            QDeadlineTimer busy(StatusPanelController::trayAnswerWaitMilliseconds + kLateMilliseconds);
            while (!busy.hasExpired())
                QThread::msleep(50);
        }
        const int limit = kReplyLimitMilliseconds + StatusPanelController::trayAnswerWaitMilliseconds;
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->statusItem(), limit);
        QTRY_COMPARE_WITH_TIMEOUT(shown, places, limit);
        if (places.last() == QLatin1String("tray")) {
            QTRY_VERIFY(m_controller->statusItem()->isHeld());
            QCOMPARE(host.run([](FakeStatusNotifierWatcher &watcher) { return watcher.registrants(); }),
                     QStringList{app.baseService()});
        }
        QCOMPARE(log.lines(), lines);
    }

    // A panel that shows StatusNotifier items, started before the app or after it, stopped
    // and started again: the item registers with it whenever it is there, and the strip
    // stands in while it is not.
    void theStatusItemFollowsAStatusNotifierHost_data()
    {
        QTest::addColumn<bool>("hostFirst");
        QTest::newRow("the host before the app") << true;
        QTest::newRow("the host after the app") << false;
    }
    void theStatusItemFollowsAStatusNotifierHost()
    {
        QFETCH(bool, hostFirst);
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        if (hostFirst)
            QVERIFY(host.appear());
        remakeController(statusNotifierSources());
        const auto inTray = [this] { return m_controller->statusItem() && !m_controller->statusItem()->barWindow(); };
        if (!hostFirst) {
            QTRY_VERIFY(m_controller->statusItem());
            QVERIFY(!inTray());
            QVERIFY(host.appear());
        }
        QTRY_VERIFY(inTray());
        QTRY_COMPARE(host.items().size(), 1);

        host.goAway();
        QTRY_VERIFY(m_controller->statusItem()->barWindow());
        QVERIFY(host.appear());
        QTRY_VERIFY(inTray());
        QTRY_COMPARE(host.items().size(), 1);
    }

    // A host that takes the item and drops it a second later (GNOME's extension, failing
    // to read it under load), telling the watcher's listeners or not: the item is handed
    // over once more and listed again, or, dropped again, gives way to the strip, which
    // the log tells once. The item counts as held by the tray only while it is listed.
    void aDroppedItemIsListedAgainOrGivesWayToTheStrip_data()
    {
        QTest::addColumn<int>("drops");
        QTest::addColumn<bool>("told");
        QTest::addColumn<int>("entries");
        const int busName = int(FakeStatusNotifierWatcher::Entries::busName);
        const int withPath = int(FakeStatusNotifierWatcher::Entries::withPath);
        const int connectionAndPath = int(FakeStatusNotifierWatcher::Entries::connectionAndPath);
        QTest::newRow("dropped once silently") << 1 << false << busName;
        QTest::newRow("dropped once, told, listed with its path") << 1 << true << withPath;
        QTest::newRow("dropped once silently, listed by its connection") << 1 << false << connectionAndPath;
        QTest::newRow("dropped twice silently") << 2 << false << busName;
        QTest::newRow("dropped twice, told, listed by its connection") << 2 << true << connectionAndPath;
    }
    void aDroppedItemIsListedAgainOrGivesWayToTheStrip()
    {
        QFETCH(int, drops);
        QFETCH(bool, told);
        QFETCH(int, entries);
        const PanelLog log;
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        host.listAs(FakeStatusNotifierWatcher::Entries(entries));
        host.dropNextRegistrations(drops, 1000, told);
        QVERIFY(host.appear());
        remakeController(statusNotifierSources());
        QTRY_VERIFY(m_controller->statusItem());
        StatusItem *item = m_controller->statusItem();
        QVERIFY(!item->barWindow());
        QList<bool> held;
        connect(item, &StatusItem::heldChanged, this, [&held, item] { held.append(item->isHeld()); });

        constexpr int kBarMilliseconds = 12000;
        const QString gaveWay =
            QStringLiteral("The system tray didn't keep the status item; it is shown in its own window.");
        if (drops == 1) {
            QTRY_COMPARE_WITH_TIMEOUT(host.registrants().size(), 2, kBarMilliseconds);
            QTRY_COMPARE_WITH_TIMEOUT(host.items().size(), 1, kBarMilliseconds);
            QTRY_VERIFY_WITH_TIMEOUT(item->isHeld(), kBarMilliseconds);
            QCOMPARE(m_controller->statusItem(), item);
            // Dropped (the tray no longer holds it), then listed again.
            QCOMPARE(held.mid(held.size() - 2), QList<bool>({false, true}));
            QVERIFY(!log.lines().contains(gaveWay));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_controller->statusItem() && m_controller->statusItem()->barWindow(),
                                     kBarMilliseconds);
            QCOMPARE(host.registrants().size(), 2);
            QVERIFY(host.items().isEmpty());
            QCOMPARE(log.lines().count(gaveWay), 1);
        }
        // Every hand-over came from the app's own item.
        const QString app = QDBusConnection(QStringLiteral("app")).baseService();
        QCOMPARE(host.registrants(), QStringList({app, app}));
    }

    // GNOME's extension drops an item it knows by a bus name of the item's own while it
    // reads it, the first launch of a session: the item is one it knows by its connection.
    void theFirstHostOfASessionKeepsTheItem()
    {
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        host.listAs(FakeStatusNotifierWatcher::Entries::connectionAndPath);
        host.dropItemsRegisteredByName();
        QVERIFY(host.appear());
        remakeController(statusNotifierSources());
        QTRY_VERIFY(m_controller->statusItem() && !m_controller->statusItem()->barWindow() &&
                    m_controller->statusItem()->isHeld());
        QCOMPARE(host.items().size(), 1);
    }

    // A host that stops drops its items before its watcher goes: that is the tray going,
    // not a tray that refuses the item, even for an item it dropped once before.
    void aHostThatStopsHasNotRefusedTheItem()
    {
        const PanelLog log;
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        host.dropNextRegistrations(1, 1000, true);
        QVERIFY(host.appear());
        remakeController(statusNotifierSources());
        QTRY_COMPARE_WITH_TIMEOUT(host.registrants().size(), 2, 12000);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->statusItem()->isHeld(), 12000);

        host.goAway(true);
        QTRY_VERIFY(m_controller->statusItem()->barWindow());
        QCOMPARE(
            log.lines().filter(QStringLiteral("status item")),
            QStringList({QStringLiteral("The system tray went away; the status item is shown in its own window.")}));
    }

    // The host's primary click opens and closes the panel; the app's menu, with Quit, is
    // the host's context menu. A host that draws the item's menu itself finds one there
    // that opens the panel and quits.
    void theHostsClicksReachThePanelAndTheMenu()
    {
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        QVERIFY(host.appear());
        m_windowsFade = false;
        remakeController(statusNotifierSources());
        QTRY_COMPARE(host.items().size(), 1);

        const QDBusPendingCall read =
            host.callItem(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {kItem});
        QTRY_VERIFY(read.isFinished());
        const QDBusPendingReply<QVariantMap> properties = read;
        QVERIFY2(!properties.isError(), qPrintable(properties.error().message()));
        QCOMPARE(properties.value().value(QStringLiteral("Id")).toString(), QStringLiteral("varnelo"));
        // Read by GNOME's extension with every icon change.
        for (const QString &name : {QStringLiteral("IconAccessibleDesc"), QStringLiteral("AttentionAccessibleDesc")})
            QCOMPARE(properties.value().value(name).toString(), QStringLiteral("Varnelo"));
        QVERIFY(!properties.value().value(QStringLiteral("ItemIsMenu")).toBool());
        const QString menuPath = properties.value().value(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QVERIFY(!menuPath.isEmpty());
        QVERIFY(menuPath != QStringLiteral("/NO_DBUSMENU"));

        for (const bool opens : {true, false, true}) {
            const QDBusPendingCall click = host.callItem(kItem, QStringLiteral("Activate"), {0, 0});
            QTRY_VERIFY(click.isFinished());
            QVERIFY(!click.isError());
            QCOMPARE(m_controller->presence().isVisible(), opens);
        }

        const QDBusPendingCall context = host.callItem(kItem, QStringLiteral("ContextMenu"), {40, 40});
        QMenu *menu = m_controller->statusItem()->menu();
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!m_controller->presence().isVisible());
        QCOMPARE(menu->actions().value(0)->text(), QStringLiteral("Quit Varnelo"));
        QTRY_VERIFY(context.isFinished());
        menu->close();

        // The menu the item publishes, for hosts that draw it themselves and open it on a
        // single primary click: its first entry opens the panel, its second quits.
        const QDBusPendingCall layoutCall =
            host.callItem(kMenu, QStringLiteral("GetLayout"), {0, -1, QStringList()}, menuPath);
        QTRY_VERIFY(layoutCall.isFinished());
        const QDBusMessage layoutReply = layoutCall.reply();
        QVERIFY2(layoutReply.type() == QDBusMessage::ReplyMessage, qPrintable(layoutReply.errorMessage()));
        QCOMPARE(layoutReply.signature(), QStringLiteral("u(ia{sv}av)"));
        const PublishedEntry root = readEntry(layoutReply.arguments().value(1).value<QDBusArgument>());
        QCOMPARE(root.id, 0);
        QCOMPARE(root.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
        QStringList labels;
        for (const PublishedEntry &entry : std::as_const(root.children)) {
            QVERIFY(entry.properties.value(QStringLiteral("visible"), true).toBool());
            QVERIFY(entry.properties.value(QStringLiteral("enabled"), true).toBool());
            labels.append(entry.properties.value(QStringLiteral("label")).toString());
        }
        QCOMPARE(labels, QStringList({QStringLiteral("Open Varnelo"), QStringLiteral("Quit Varnelo")}));

        // Hosts tell of a click one at a time (GNOME's extension) or in a group (the menu
        // library xfce's and KDE's trays draw with).
        qDBusRegisterMetaType<MenuClick>();
        qDBusRegisterMetaType<QList<MenuClick>>();
        const auto choose = [&](const PublishedEntry &entry, bool grouped) {
            const MenuClick click{entry.id, QStringLiteral("clicked"), QDBusVariant(0), 0};
            const QDBusPendingCall call =
                grouped ? host.callItem(kMenu, QStringLiteral("EventGroup"),
                                        {QVariant::fromValue(QList<MenuClick>{click})}, menuPath)
                        : host.callItem(kMenu, QStringLiteral("Event"),
                                        {click.id, click.eventId, QVariant::fromValue(click.data), click.timestamp},
                                        menuPath);
            return QTest::qWaitFor([&call] { return call.isFinished(); }) && !call.isError();
        };
        // Open Varnelo opens the panel, and leaves an open one open, however often chosen.
        QSignalSpy presenceChanges(&m_controller->presence(), &PanelPresence::isVisibleChanged);
        QVERIFY(choose(root.children.at(0), false));
        QTRY_VERIFY(m_controller->presence().isVisible());
        QVERIFY(choose(root.children.at(0), true));
        QVERIFY(choose(root.children.at(0), false));
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(m_controller->panel()->isVisible());
        QCOMPARE(presenceChanges.count(), 1);

        // The same quit as the app's own menu's.
        QSignalSpy quitChosen(menu->actions().value(0), &QAction::triggered);
        QVERIFY(choose(root.children.at(1), false));
        QTRY_COMPARE(quitChosen.count(), 1);
        QVERIFY(choose(root.children.at(1), true));
        QTRY_COMPARE(quitChosen.count(), 2);
    }

    // A host that tells where its icon was clicked (Plasma's tray, in Activate's, in
    // SecondaryActivate's or in ContextMenu's point): the panel opens at that point, below
    // it near the top of the screen and above it near the bottom (Plasma's default bar),
    // whole on the screen wherever the point is. A point of 0, 0 is none: the panel opens
    // at the top right, as for a host that never tells.
    void aHostsPointPlacesThePanel_data()
    {
        QTest::addColumn<QString>("method");
        // As a share of the usable area's width and height; -1 for the host's 0, 0.
        QTest::addColumn<QPointF>("share");
        QTest::addColumn<bool>("above");
        const QString activate = QStringLiteral("Activate");
        QTest::newRow("bottom right") << activate << QPointF(0.84, 0.97) << true;
        QTest::newRow("top left") << activate << QPointF(0.02, 0.02) << false;
        QTest::newRow("left edge") << activate << QPointF(0, 0.4) << false;
        QTest::newRow("right edge") << activate << QPointF(1, 0.6) << true;
        QTest::newRow("top edge") << activate << QPointF(0.5, 0) << false;
        QTest::newRow("bottom edge") << activate << QPointF(0.5, 1) << true;
        QTest::newRow("secondary click at the bottom right")
            << QStringLiteral("SecondaryActivate") << QPointF(0.84, 0.97) << true;
        QTest::newRow("context menu at the bottom left, then the panel opened")
            << QStringLiteral("ContextMenu") << QPointF(0.05, 0.97) << true;
        QTest::newRow("no point") << activate << QPointF(-1, -1) << false;
    }
    void aHostsPointPlacesThePanel()
    {
        QFETCH(QString, method);
        QFETCH(QPointF, share);
        QFETCH(bool, above);
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        QVERIFY(host.appear());
        m_windowsFade = false;
        remakeController(statusNotifierSources());
        QTRY_COMPARE(host.items().size(), 1);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The last pixel of an edge is still on the screen.
        const bool givesPoint = share.x() >= 0;
        const QPoint point = givesPoint ? QPoint(available.left() + qRound(share.x() * (available.width() - 1)),
                                                 available.top() + qRound(share.y() * (available.height() - 1)))
                                        : QPoint(0, 0);
        // A panel of the app's first opened elsewhere: the point told now counts.
        const QDBusPendingCall first = host.callItem(kItem, QStringLiteral("Activate"), {7, 9});
        QTRY_VERIFY(first.isFinished());
        m_controller->hidePanel();

        const QDBusPendingCall call = host.callItem(kItem, method, {point.x(), point.y()});
        QTRY_VERIFY(call.isFinished());
        QVERIFY(!call.isError());
        if (method == QLatin1String("ContextMenu")) {
            QMenu *menu = m_controller->statusItem()->menu();
            QTRY_VERIFY(menu->isVisible());
            menu->close();
            m_controller->showPanel();
        }
        QVERIFY(m_controller->presence().isVisible());
        const QRect panel = m_controller->panel()->geometry();
        QVERIFY2(
            available.contains(panel),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(panel.x()).arg(panel.y()).arg(panel.width()).arg(panel.height())));
        if (!givesPoint) {
            QCOMPARE(panel.top(), available.top());
            QCOMPARE(panel.right(), available.right());
            return;
        }
        // Whole on the screen, the panel is as near the point as it may be: from it or to it
        // where the panel fits between the point and the screen's edge, else at that edge.
        if (above)
            QCOMPARE(panel.bottom() + 1, std::max(point.y(), available.top() + panel.height()));
        else
            QCOMPARE(panel.top(), std::min(point.y(), available.bottom() + 1 - panel.height()));
        // The card is centred on the point where the screen leaves it room.
        const QVariant cardX = m_controller->panel()->rootObject()->property("cardX");
        const qreal cardCentre = panel.left() + cardX.toReal() + PanelGeometry::cardWidth / 2;
        const qreal inset = PanelGeometry::screenInset + PanelGeometry::cardWidth / 2;
        QCOMPARE(qRound(cardCentre),
                 qRound(std::clamp(qreal(point.x()), available.left() + inset, available.right() + 1 - inset)));
    }

    // Where Qt knows no more than the whole screen (natively on Wayland), the panel opened
    // at a point in Plasma's bar keeps clear of the bar as Plasma's shell tells it: above a
    // bar at the bottom however low on the icon the click was, below one at the top. With
    // no shell to tell, it hangs from the point itself.
    //
    // An area that cannot hold the panel (narrower than its card with the insets, shorter
    // than the panel is ever cut to, empty or negative) is no usable area: the panel goes as
    // where no shell tells. One just large enough holds it.
    void thePanelKeepsClearOfTheBarsPlasmasShellTells_data()
    {
        QTest::addColumn<bool>("shellTells");
        QTest::addColumn<bool>("barAtTheBottom");
        // The size of the area the shell tells, at the foot of the screen less the bar;
        // none: the screen less the bar.
        QTest::addColumn<QSize>("toldSize");
        QTest::addColumn<bool>("taken");
        const QSize smallest(qCeil(PanelGeometry::cardWidth + 2 * PanelGeometry::screenInset),
                             qCeil(PanelGeometry::minimumHeightCap));
        QTest::newRow("bar at the bottom") << true << true << QSize() << true;
        QTest::newRow("bar at the top") << true << false << QSize() << true;
        QTest::newRow("no shell") << false << true << QSize() << false;
        QTest::newRow("an area just large enough") << true << true << smallest << true;
        QTest::newRow("an area a point too narrow") << true << true << smallest - QSize(1, 0) << false;
        QTest::newRow("an area a point too short") << true << true << smallest - QSize(0, 1) << false;
        QTest::newRow("a tiny area") << true << true << QSize(2, 2) << false;
        QTest::newRow("an empty area") << true << true << QSize(0, 0) << false;
        QTest::newRow("a negative area") << true << true << QSize(-400, -300) << false;
    }
    void thePanelKeepsClearOfTheBarsPlasmasShellTells()
    {
        QFETCH(bool, shellTells);
        QFETCH(bool, barAtTheBottom);
        QFETCH(QSize, toldSize);
        QFETCH(bool, taken);
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect whole = screen->geometry();
        QCOMPARE(screen->availableGeometry(), whole);
        const int bar = 48;
        const QRect lessTheBar = whole.adjusted(0, barAtTheBottom ? 0 : bar, 0, barAtTheBottom ? -bar : 0);
        const QRect usable =
            toldSize == QSize()
                ? lessTheBar
                : QRect(lessTheBar.bottomRight() + QPoint(1, 1) - QPoint(toldSize.width(), toldSize.height()),
                        toldSize);
        // Low on the icon in a bar at the bottom, high on it in one at the top.
        const QPoint point(whole.left() + whole.width() * 5 / 6, barAtTheBottom ? whole.bottom() - 4 : whole.top() + 4);
        FakePlasmaStruts shell(usable);
        if (shellTells)
            QVERIFY(shell.appear());
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        QVERIFY(host.appear());
        m_windowsFade = false;
        StatusPanelController::Sources sources = statusNotifierSources();
        sources.makeUsableArea = [] { return std::make_unique<UsableArea>(); };
        remakeController(std::move(sources));
        QTRY_COMPARE(host.items().size(), 1);

        const QDBusPendingCall call = host.callItem(kItem, QStringLiteral("Activate"), {point.x(), point.y()});
        QTRY_VERIFY(call.isFinished());
        QVERIFY(!call.isError());
        QVERIFY(m_controller->presence().isVisible());
        if (!shellTells)
            QVERIFY(shell.asked.isEmpty());
        else
            // Asked about the screen by the name Plasma's shell knows it by.
            QTRY_VERIFY(shell.asked.contains(screen->name()));
        if (!taken) {
            if (shellTells)
                QVERIFY(answersHeard());
            const QRect panel = m_controller->panel()->geometry();
            QCOMPARE(barAtTheBottom ? panel.bottom() + 1 : panel.top(), point.y());
            return;
        }
        if (barAtTheBottom)
            QTRY_COMPARE(m_controller->panel()->geometry().bottom(), usable.bottom());
        else
            QTRY_COMPARE(m_controller->panel()->geometry().top(), usable.top());
        QVERIFY(usable.contains(m_controller->panel()->geometry()));
    }

    // Plasma's shell is asked about a screen once until it answers, however often the panel
    // opens meanwhile, and what it answers after the panel opened still moves the panel clear
    // of the bar. One that does not answer within the limit every call to Plasma's services
    // keeps (3 s, not D-Bus's 25 s) is asked again at a later opening; what it told before
    // stands meanwhile, as a slow shell's bars are still there.
    void plasmasShellIsAskedOneQuestionAtATime_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("the shell answers late") << Answer::late;
        QTest::newRow("the shell does not answer") << Answer::never;
        QTest::newRow("the shell answers, then no more") << Answer::atOnce;
    }
    void plasmasShellIsAskedOneQuestionAtATime()
    {
        QFETCH(Answer, answer);
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect whole = screen->geometry();
        QCOMPARE(screen->availableGeometry(), whole);
        const QRect usable = whole.adjusted(0, 0, 0, -48);
        const QPoint point(whole.left() + whole.width() * 5 / 6, whole.bottom() - 4);
        FakePlasmaStruts shell(usable, answer != Answer::atOnce);
        QVERIFY(shell.appear());
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        QVERIFY(host.appear());
        m_windowsFade = false;
        StatusPanelController::Sources sources = statusNotifierSources();
        // Where the shell answers late, the app waits as long as the test may take, so
        // however slow the machine the openings below come while the question is out.
        sources.makeUsableArea = [answer] {
            return answer == Answer::late ? std::make_unique<UsableArea>(std::chrono::minutes(5))
                                          : std::make_unique<UsableArea>();
        };
        remakeController(std::move(sources));
        QTRY_COMPARE(host.items().size(), 1);
        const auto open = [&] {
            if (m_controller->presence().isVisible())
                m_controller->hidePanel();
            const QDBusPendingCall call = host.callItem(kItem, QStringLiteral("Activate"), {point.x(), point.y()});
            return QTest::qWaitFor([&call] { return call.isFinished(); }) && !call.isError() &&
                   m_controller->presence().isVisible();
        };
        // Where the shell has told nothing, the panel hangs from the point as on the whole
        // screen; where it has, it stands above the bar.
        const auto hangsFromThePoint = [&] { return m_controller->panel()->geometry().bottom() + 1 == point.y(); };
        const auto clearOfTheBar = [&] { return m_controller->panel()->geometry().bottom() == usable.bottom(); };

        QVERIFY(open());
        if (answer == Answer::atOnce)
            QTRY_VERIFY(clearOfTheBar());
        else
            QTRY_COMPARE(shell.asked, QStringList{screen->name()});
        if (answer == Answer::late) {
            for (int again = 0; again < 3; ++again) {
                QVERIFY(open());
                QVERIFY(answersHeard());
                QCOMPARE(shell.asked.size(), 1);
                QVERIFY(hangsFromThePoint());
            }
            shell.answerHeld();
            QTRY_VERIFY(clearOfTheBar());
            QVERIFY(usable.contains(m_controller->panel()->geometry()));
            return;
        }
        // Every question so far answered, the next one is held.
        qsizetype asked = shell.asked.size();
        if (answer == Answer::atOnce) {
            QVERIFY(answersHeard());
            asked = shell.asked.size();
            shell.holdAnswers(true);
            QVERIFY(open());
            ++asked;
            QTRY_COMPARE(shell.asked.size(), asked);
        }
        // Opened again and again, the panel stays where what the shell last told puts it,
        // until the question's time is up and an opening asks anew (long before D-Bus's 25 s).
        QDeadlineTimer deadline(15'000);
        while (shell.asked.size() == asked && !deadline.hasExpired()) {
            QVERIFY(open());
            QVERIFY(answersHeard());
            QVERIFY(answer == Answer::atOnce ? clearOfTheBar() : hangsFromThePoint());
            QTest::qWait(200);
        }
        QCOMPARE(shell.asked, QStringList(asked + 1, screen->name()));
        QVERIFY(answer == Answer::atOnce ? clearOfTheBar() : hangsFromThePoint());
    }

    // A host that does not tell where its icon is: the press on the icon reaches the app as
    // a press elsewhere and closes the panel, and the click the host sends next is that
    // same click, which leaves the panel closed. The next one opens it again.
    void aSecondClickOnAnIconOfUnknownPlaceClosesThePanel_data()
    {
        QTest::addColumn<bool>("pressSeen");
        QTest::newRow("the press seen before the click") << true;
        QTest::newRow("the click alone") << false;
    }
    void aSecondClickOnAnIconOfUnknownPlaceClosesThePanel()
    {
        QFETCH(bool, pressSeen);
        FakeStatusNotifierWatcher host(QStringLiteral("host"));
        QVERIFY(host.appear());
        m_windowsFade = false;
        remakeController(statusNotifierSources());
        QTRY_COMPARE(host.items().size(), 1);
        const auto click = [&host] {
            const QDBusPendingCall call = host.callItem(kItem, QStringLiteral("Activate"), {0, 0});
            return QTest::qWaitFor([&call] { return call.isFinished(); }) && !call.isError();
        };
        QVERIFY(click());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(m_clickMonitor);
        if (pressSeen) {
            m_clickMonitor->press(QPoint(5, 5));
            QVERIFY(!m_controller->presence().isVisible());
        }
        QVERIFY(click());
        QVERIFY(!m_controller->presence().isVisible());
        QVERIFY(click());
        QVERIFY(m_controller->presence().isVisible());
    }

    void toggleOpensAndClosesThePanel()
    {
        QVERIFY(!m_controller->presence().isVisible());
        m_controller->togglePanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(panel->rootObject());
        // Under the strip at the top right of the 800 x 600 screen: the card ends 8
        // points from the right edge, and the window at the edge, so nothing drawn in it
        // is off screen; five rows minus Localhost make two tile rows, under the tab
        // picker (every tab is enabled while the preferences are empty), with the room the
        // font's lines of text need.
        const QRect item = m_controller->statusItem()->barWindow()->geometry();
        const int text = qRound(PanelGeometry::textAllowance(QGuiApplication::font(), true));
        QCOMPARE(panel->geometry(), QRect(800 - 8 - 360 - 22, item.bottom() + 1, 390, 2 * 62 + 160 + text + 55 + 36));
        QCOMPARE(panel->rootObject()->property("cardX").toReal(), 22.0);

        m_controller->togglePanel();
        QVERIFY(!m_controller->presence().isVisible());
        QVERIFY(m_controller->isHiding());
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(!m_controller->isHiding());
        QCOMPARE(panel->opacity(), 1.0);

        m_controller->togglePanel();
        QCOMPARE(m_controller->panel(), panel);
        QVERIFY(panel->isVisible());
        QVERIFY(m_controller->presence().isVisible());
    }

    void reshowWhileFadingOutStaysVisible()
    {
        QSignalSpy presenceChanges(&m_controller->presence(), &PanelPresence::isVisibleChanged);
        m_controller->togglePanel();
        QQuickView *panel = m_controller->panel();
        m_controller->togglePanel();
        QVERIFY(m_controller->isHiding());
        m_controller->togglePanel();

        QVERIFY(!m_controller->isHiding());
        QTRY_COMPARE(panel->opacity(), 1.0);
        QVERIFY(panel->isVisible());
        QVERIFY(m_controller->presence().isVisible());
        QCOMPARE(presenceChanges.count(), 3);
    }

    void hidingTurnsThingsOff()
    {
        m_preferences->setBool(StatusPanelController::highlightRowsKey, true);
        m_controller->showPanel();
        QCOMPARE(m_preferences->boolValue(StatusPanelController::highlightRowsKey), true);
        m_controller->hidePanel();
        QCOMPARE(m_preferences->boolValue(StatusPanelController::highlightRowsKey), false);
        QCOMPARE(m_mirrorHidden, 1);
        QCOMPARE(m_localhostHidden, 1);

        // A second hide while fading out does nothing more.
        m_controller->hidePanel();
        QCOMPARE(m_mirrorHidden, 1);
        // Without the highlight preference nothing is written.
        QTRY_VERIFY(!m_controller->panel()->isVisible());
        m_preferences->remove(StatusPanelController::highlightRowsKey);
        m_controller->showPanel();
        m_controller->hidePanel();
        QVERIFY(!m_preferences->contains(StatusPanelController::highlightRowsKey));
    }

    void losingActivation_data()
    {
        QTest::addColumn<bool>("unlocking");
        QTest::addColumn<int>("presentationDepth");
        QTest::addColumn<bool>("childOfPanel");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("click elsewhere closes") << false << 0 << false << false;
        QTest::newRow("codes unlocking keeps it open") << true << 0 << false << true;
        QTest::newRow("picker over the panel keeps it open") << false << 1 << false << true;
        QTest::newRow("child window of the panel keeps it open") << false << 0 << true << true;
    }

    void losingActivation()
    {
        QFETCH(bool, unlocking);
        QFETCH(int, presentationDepth);
        QFETCH(bool, childOfPanel);
        m_unlocking = unlocking;
        m_presentationDepth = presentationDepth;

        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        QTRY_VERIFY(panel->isActive());

        QWindow other;
        if (childOfPanel)
            other.setTransientParent(panel);
        QVERIFY(showActive(other));
        if (!childOfPanel)
            QVERIFY(!panel->isActive());
        // The decision is taken on the next turn.
        QVERIFY(passTurn());

        QFETCH(bool, staysOpen);
        QCOMPARE(m_controller->presence().isVisible(), staysOpen);
        QCOMPARE(m_controller->isHiding(), !staysOpen);
    }

    void clickElsewhere_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("unlocking");
        QTest::addColumn<int>("presentationDepth");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("another application closes") << "elsewhere" << false << 0 << false;
        QTest::newRow("inside the panel") << "panel" << false << 0 << true;
        QTest::newRow("on the status item, which toggles by itself") << "item" << false << 0 << true;
        QTest::newRow("codes unlocking keeps it open") << "elsewhere" << true << 0 << true;
        QTest::newRow("picker over the panel keeps it open") << "elsewhere" << false << 1 << true;
    }

    void clickElsewhere()
    {
        QFETCH(QString, where);
        QFETCH(bool, unlocking);
        QFETCH(int, presentationDepth);
        QFETCH(bool, staysOpen);
        m_unlocking = unlocking;
        m_presentationDepth = presentationDepth;
        QVERIFY(m_clickMonitor);
        QVERIFY(!m_clickMonitor->running);

        m_controller->showPanel();
        QVERIFY(m_clickMonitor->running);
        const QPoint point = where == QLatin1String("panel") ? m_controller->panel()->geometry().center()
                             : where == QLatin1String("item")
                                 ? m_controller->statusItem()->barWindow()->geometry().center()
                                 : QPoint(20, 500);
        m_clickMonitor->press(point);

        QCOMPARE(m_controller->presence().isVisible(), staysOpen);
        // Watching stops with the panel.
        QCOMPARE(m_clickMonitor->running, staysOpen);
    }

    void contentHeightGrowsAtOnceAndShrinksLater()
    {
        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        // The panel view reports its own measurements once it is laid out; let them all
        // arrive first, so the heights below are the only ones. Its content is below 400.
        QObject *root = panel->rootObject();
        QSignalSpy measured(QmlSignalRelay::forSignal(root, "contentHeightReported(double)"),
                            &QmlSignalRelay::relayedDouble);
        QTRY_VERIFY(!measured.isEmpty() && measured.last().at(0).toReal() == root->property("measuredHeight").toReal());
        QVERIFY(root->property("measuredHeight").toReal() < 400);

        // The panel view's own report reaches the controller.
        QVERIFY(QMetaObject::invokeMethod(root, "contentHeightReported", Q_ARG(double, 400)));
        QCOMPARE(panel->height(), 436);

        m_controller->contentHeightDidChange(300);
        QCOMPARE(panel->height(), 436);
        QVERIFY(m_controller->isShrinkPending());
        QTRY_COMPARE(panel->height(), 336);

        // A report larger than the one before but still smaller than the window, as a
        // tab's content gives on its way in, keeps the shrink the window needs.
        m_controller->contentHeightDidChange(400);
        QCOMPARE(panel->height(), 436);
        m_controller->contentHeightDidChange(250);
        m_controller->contentHeightDidChange(300);
        QVERIFY(m_controller->isShrinkPending());
        QTRY_COMPARE(panel->height(), 336);

        // Growing again drops the pending shrink.
        m_controller->contentHeightDidChange(250);
        QVERIFY(m_controller->isShrinkPending());
        m_controller->contentHeightDidChange(500);
        QVERIFY(!m_controller->isShrinkPending());
        QCOMPARE(panel->height(), 536);

        // Heights of 0 and below are ignored.
        m_controller->contentHeightDidChange(0);
        m_controller->contentHeightDidChange(-5);
        QVERIFY(!m_controller->isShrinkPending());
        QCOMPARE(panel->height(), 536);

        // Showing again drops a pending shrink; a reopened panel keeps its last size.
        m_controller->contentHeightDidChange(400);
        QVERIFY(m_controller->isShrinkPending());
        m_controller->hidePanel();
        m_controller->showPanel();
        QVERIFY(!m_controller->isShrinkPending());
        QCOMPARE(panel->height(), 436);
    }

    void openingRefreshesLocalhostOnlyWhenItsTileShows_data()
    {
        QTest::addColumn<bool>("localhostShown");
        QTest::newRow("tile shown") << true;
        QTest::newRow("tile hidden") << false;
    }

    void openingRefreshesLocalhostOnlyWhenItsTileShows()
    {
        QFETCH(bool, localhostShown);
        if (!localhostShown)
            m_store->setEnabled(false, SwitchID::localhostTracker);
        m_networkWaits = true;
        m_controller->showPanel();
        QTRY_COMPARE(m_networkRefreshes, 1);
        Q_EMIT networkAnswered();
        QVERIFY(passTurn());
        QCOMPARE(m_localhostRefreshes, localhostShown ? 1 : 0);
    }

    void newerOpeningCancelsTheOlderRefresh()
    {
        m_networkWaits = true;
        m_controller->showPanel();
        QTRY_COMPARE(m_networkRefreshes, 1);
        QVERIFY(!m_networkCancellations.at(0).isCancelled());
        m_controller->hidePanel();
        QVERIFY(m_networkCancellations.at(0).isCancelled());
        m_controller->showPanel();
        QTRY_COMPARE(m_networkRefreshes, 2);
        QVERIFY(!m_networkCancellations.at(1).isCancelled());
        Q_EMIT networkAnswered();
        QVERIFY(passTurn());
        QCOMPARE(m_localhostRefreshes, 1);

        // Closing the panel cancels the refresh of that opening too.
        m_controller->hidePanel();
        QTRY_VERIFY(!m_controller->panel()->isVisible());
        m_controller->showPanel();
        QTRY_COMPARE(m_networkRefreshes, 3);
        QVERIFY(m_networkCancellations.at(1).isCancelled());
        QVERIFY(!m_networkCancellations.at(2).isCancelled());
        m_controller->hidePanel();
        QVERIFY(m_networkCancellations.at(2).isCancelled());
        Q_EMIT networkAnswered();
        QVERIFY(passTurn());
        QCOMPARE(m_localhostRefreshes, 1);
    }

    void statusItemFollowsNotificationsAndChoice()
    {
        StatusItem *item = m_controller->statusItem();
        QWidget *bar = item->barWindow();
        QCOMPARE(item->look().symbolName, QStringLiteral("slider.horizontal.2.square"));
        QCOMPARE(bar->width(), 28);

        m_preferences->setString(QStringLiteral("menuBarIcon"), QStringLiteral("bolt"));
        QCOMPARE(item->look().symbolName, QStringLiteral("bolt.fill"));

        m_remainingSeconds = 59;
        Q_EMIT m_countdown.remainingSecondsChanged();
        QCOMPARE(item->look().kind, StatusItemLook::Kind::pomodoro);
        QCOMPARE(item->look().title, QStringLiteral(" 00:59"));
        QCOMPARE(bar->width(), 92);
        QCOMPARE(bar->toolTip(), QStringLiteral("Pomodoro 00:59"));
        // The strip keeps its right edge where it was.
        QCOMPARE(bar->geometry().right(), 800 - 8 - 1);

        // A new choice while the countdown shows changes nothing visible.
        m_preferences->setString(QStringLiteral("menuBarIcon"), QStringLiteral("sparkles"));
        QCOMPARE(item->look().kind, StatusItemLook::Kind::pomodoro);

        m_remainingSeconds = 0;
        m_badge = UsageBadge{87, QStringLiteral("Codex"), false};
        Q_EMIT m_countdown.remainingSecondsChanged();
        QCOMPARE(item->look().kind, StatusItemLook::Kind::usageBadge);
        QCOMPARE(item->look().symbolName, QStringLiteral("sparkles"));
        QCOMPARE(bar->toolTip(), QStringLiteral("Codex is at 87% of its limit"));

        QImage pills(50, 18, QImage::Format_ARGB32_Premultiplied);
        pills.fill(Qt::blue);
        m_pills = DeployPills{1, QStringLiteral("web building"), pills};
        m_changes.postDeploysDidChange();
        QCOMPARE(item->look().kind, StatusItemLook::Kind::deployPills);
        QCOMPARE(bar->width(), 58);
        // The pills' spoken sentence is both the tooltip and what a screen reader says.
        QCOMPARE(bar->toolTip(), QStringLiteral("web building"));
        QCOMPARE(bar->accessibleName(), QStringLiteral("web building"));

        m_pills = {};
        m_badge.reset();
        m_changes.postUsageDidChange(nullptr);
        QCOMPARE(item->look().kind, StatusItemLook::Kind::symbol);
        QCOMPARE(bar->width(), 28);
    }

    void clickingTheStripTogglesThePanel()
    {
        QWidget *bar = m_controller->statusItem()->barWindow();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(m_controller->presence().isVisible());
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!m_controller->presence().isVisible());
    }

    void escapeClosesThePanel()
    {
        m_controller->togglePanel();
        QQuickView *panel = m_controller->panel();
        QTRY_VERIFY(panel->rootObject()->hasActiveFocus());
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(!m_controller->presence().isVisible());
    }

    // The item's menu takes the panel's place instead of opening behind it.
    void theItemsMenuClosesThePanel()
    {
        QWidget *bar = m_controller->statusItem()->barWindow();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(m_controller->presence().isVisible());
        QTest::mouseClick(bar, Qt::RightButton, {}, QPoint(10, 10));
        QMenu *menu = m_controller->statusItem()->menu();
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!m_controller->presence().isVisible());
        QCOMPARE(menu->palette().color(QPalette::Window), DarkScheme::palette().color(QPalette::Window));
        QVERIFY(menu->palette().color(QPalette::Window).lightness() < 64);
        menu->close();
    }

    // The strip is never the active window; its tooltip shows all the same, and shows
    // an account's label (a profile folder's name) as the text it is.
    void theStripShowsItsTooltip_data()
    {
        QTest::addColumn<qint64>("remainingSeconds");
        QTest::addColumn<QString>("badgeLabel");
        QTest::addColumn<QString>("expected");
        QTest::newRow("symbol") << qint64(0) << QString() << QStringLiteral("Varnelo");
        QTest::newRow("Pomodoro") << qint64(24 * 60 + 58) << QString() << QStringLiteral("Pomodoro 24:58");
        QTest::newRow("markup in a label") << qint64(0) << QStringLiteral(".claude-<b>work<img src=x>")
                                           << QStringLiteral(".claude-<b>work<img src=x> is at 87% of its limit");
    }

    void theStripShowsItsTooltip()
    {
        QFETCH(qint64, remainingSeconds);
        QFETCH(QString, badgeLabel);
        m_remainingSeconds = remainingSeconds;
        if (!badgeLabel.isEmpty())
            m_badge = UsageBadge{87, badgeLabel, false};
        Q_EMIT m_countdown.remainingSecondsChanged();
        QWidget *bar = m_controller->statusItem()->barWindow();
        QVERIFY(!bar->isActiveWindow());
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), bar->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(bar, &hover);
        QFETCH(QString, expected);
        QTRY_COMPARE(shownToolTip(), expected);
        QToolTip::hideText();
        // A screen reader is given the plain text too.
        QCOMPARE(bar->accessibleName(), expected);
    }

    // A tray icon drawn by Qt's own embedded tray widget shows its tooltip through a
    // widget that reads markup, and first hands the icon the tooltip event; a
    // StatusNotifierItem host never does, and is given the plain text as the title.
    void theTrayShowsALabelAsItsText()
    {
        const QString label = QStringLiteral(".claude-<b>work<img src=x>");
        const QString expected = label + QStringLiteral(" is at 87% of its limit");
        StatusItem item(StatusItem::Presentation::tray);
        StatusItemState state;
        state.usageBadge = UsageBadge{87, label, false};
        item.setLook(StatusItemLook::choose(state));
        auto *tray = item.findChild<QSystemTrayIcon *>();
        QVERIFY(tray);
        QCOMPARE(tray->toolTip(), expected);

        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(tray, &hover);
        QCOMPARE(shownAsToolTip(tray->toolTip()), expected);
        state.usageBadge = UsageBadge{96, QStringLiteral("<i>w</i> & co"), true};
        item.setLook(StatusItemLook::choose(state));
        QCOMPARE(shownAsToolTip(tray->toolTip()), QStringLiteral("<i>w</i> & co is at 96% of its limit"));
    }

    // A tile's tooltip shows in a window of its own over the tile alone, so it covers
    // none of its neighbours and lets every click through; it is dark like the panel,
    // and goes when the pointer leaves the tile.
    void aTilesTooltipCoversOnlyTheTile()
    {
        m_windowsFade = false;
        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QQuickItem *tileButton = nullptr;
        QTRY_VERIFY(itemNamed(panel->rootObject(), QStringLiteral("tileTitle")));
        for (QQuickItem *item : itemsUnder(panel->rootObject())) {
            if (item->objectName() != QLatin1String("tileTitle") ||
                item->property("text").toString() != QLatin1String("Dark Mode"))
                continue;
            for (QQuickItem *up = item; up && !tileButton; up = up->parentItem()) {
                if (up->objectName() == QLatin1String("tileButton"))
                    tileButton = up;
            }
        }
        QVERIFY(tileButton);
        auto *tip = panel->rootObject()->findChild<QQuickWindow *>(QStringLiteral("toolTipWindow"));
        QVERIFY(tip);

        QTest::mouseMove(panel, tileButton->mapToScene(QPointF(tileButton->width() / 2, 8)).toPoint());
        QTRY_VERIFY(tip->isVisible());
        QCOMPARE(tip->findChild<QQuickItem *>(QStringLiteral("toolTipText"))->property("text").toString(),
                 QStringLiteral("Dark Mode"));
        QVERIFY(tip->flags().testFlag(Qt::WindowTransparentForInput));
        const QRect tile(tileButton->mapToGlobal(QPointF(0, 0)).toPoint(),
                         QSize(int(tileButton->width()), int(tileButton->height())));
        QVERIFY2(tile.contains(tip->geometry()),
                 qPrintable(QStringLiteral("tip %1,%2 %3x%4 outside the tile %5,%6 %7x%8")
                                .arg(tip->x())
                                .arg(tip->y())
                                .arg(tip->width())
                                .arg(tip->height())
                                .arg(tile.x())
                                .arg(tile.y())
                                .arg(tile.width())
                                .arg(tile.height())));
        const QImage picture = tip->grabWindow();
        QVERIFY(isDarkGround(picture.pixelColor(3, picture.height() / 2)));

        QTest::mouseMove(panel, tileButton->mapToScene(QPointF(tileButton->width() / 2, -30)).toPoint());
        QTRY_VERIFY(!tip->isVisible());
    }

private:
    // Opens the panel and rests the pointer on its footer button `name` until the tip
    // reads `text`. The pointer comes from elsewhere in the panel: a row before may have
    // left it on the button. Check QTest::currentTestFailed() after.
    void hoverFooterButton(const QString &name, const QString &text, QQuickItem *&button, QQuickWindow *&tip)
    {
        m_windowsFade = false;
        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTRY_VERIFY((button = itemNamed(panel->rootObject(), name)) && button->width() > 0);
        tip = panel->rootObject()->findChild<QQuickWindow *>(QStringLiteral("toolTipWindow"));
        QVERIFY(tip);
        QTest::mouseMove(panel, QPoint(panel->width() / 2, 2));
        QTest::mouseMove(panel, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(tip->isVisible());
        QCOMPARE(tip->findChild<QQuickItem *>(QStringLiteral("toolTipText"))->property("text").toString(), text);
    }

private Q_SLOTS:
    // A tip shows only while its control and the control's window do: whatever hides
    // either takes the tip along, and the tip's own window does not stay behind on the
    // desktop.
    void aTipLeavesWithItsControlOrWindow_data()
    {
        QTest::addColumn<QString>("hiding");
        QTest::newRow("Escape closes the panel") << QStringLiteral("escape");
        QTest::newRow("the Settings button closes the panel") << QStringLiteral("settings");
        QTest::newRow("the panel is closed") << QStringLiteral("close");
        QTest::newRow("the control is hidden") << QStringLiteral("control");
    }

    void aTipLeavesWithItsControlOrWindow()
    {
        QFETCH(QString, hiding);
        QQuickItem *button = nullptr;
        QQuickWindow *tip = nullptr;
        hoverFooterButton(QStringLiteral("settingsButton"), QStringLiteral("Settings"), button, tip);
        if (QTest::currentTestFailed())
            return;
        QQuickView *panel = m_controller->panel();

        if (hiding == QLatin1String("escape"))
            QTest::keyClick(panel, Qt::Key_Escape);
        else if (hiding == QLatin1String("settings"))
            QTest::mouseClick(panel, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        else if (hiding == QLatin1String("close"))
            m_controller->hidePanel();
        else
            button->setVisible(false);
        if (hiding != QLatin1String("control"))
            QTRY_VERIFY(!panel->isVisible());
        QTRY_VERIFY(!tip->isVisible());
        // Not merely late: it stays gone.
        QTest::qWait(300);
        QVERIFY(!tip->isVisible());
    }

    // A tip is whole on the screen, even for a control at its edge: the last footer button
    // of a panel at the screen's right edge.
    void aTipIsWholeOnTheScreen()
    {
        QQuickItem *button = nullptr;
        QQuickWindow *tip = nullptr;
        hoverFooterButton(QStringLiteral("modeIcon"), QStringLiteral("Quit Varnelo"), button, tip);
        if (QTest::currentTestFailed())
            return;
        QQuickView *panel = m_controller->panel();
        const QRect screen = panel->screen()->availableGeometry();
        const QRect control(button->mapToGlobal(QPointF(0, 0)).toPoint(), button->size().toSize());
        // Centred under the button, the tip would run past the screen's edge.
        QVERIFY(control.center().x() + tip->width() / 2 > screen.right());
        QVERIFY2(screen.contains(tip->geometry()), qPrintable(QStringLiteral("tip %1,%2 %3x%4 on a screen %5x%6")
                                                                  .arg(tip->x())
                                                                  .arg(tip->y())
                                                                  .arg(tip->width())
                                                                  .arg(tip->height())
                                                                  .arg(screen.width())
                                                                  .arg(screen.height())));
        // Still by the button it names, clear of it.
        QVERIFY(tip->geometry().adjusted(-4, -4, 4, 4).intersects(control));
        QVERIFY(!tip->geometry().intersects(control));
    }

    // A menu the panel's views open inside the window (the usage card's, the code row's)
    // is drawn whole on the card, wherever it is opened: moved in from the card's edges,
    // not into the transparent margins, where the window's edge would cut it.
    void aMenuInThePanelStaysOnTheCard_data()
    {
        QTest::addColumn<bool>("blends");
        QTest::addColumn<QPointF>("corner");
        QTest::newRow("near the right edge") << true << QPointF(1, 0.3);
        QTest::newRow("near the bottom edge") << true << QPointF(0.3, 1);
        QTest::newRow("bottom right corner") << true << QPointF(1, 1);
        QTest::newRow("bottom right corner, no margins") << false << QPointF(1, 1);
    }

    void aMenuInThePanelStaysOnTheCard()
    {
        QFETCH(bool, blends);
        QFETCH(QPointF, corner);
        m_windowsFade = false;
        m_windowsBlend = blends;
        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QQuickItem *frame = nullptr;
        QTRY_VERIFY((frame = itemNamed(panel->rootObject(), QStringLiteral("panelFrame"))) && frame->height() > 200);
        QTRY_COMPARE(panel->height(),
                     qRound(panel->rootObject()->property("measuredHeight").toReal() + (blends ? 36 : 0)));

        QQmlComponent component(panel->engine());
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Varnelo.Look

            BoundedMenu {
                MenuItem { text: "Refresh" }
                MenuItem { text: "Sign in again" }
                MenuSeparator {}
                MenuItem { text: "Disconnect" }
            }
        )",
                          QUrl(QStringLiteral("qrc:/tst_statuspanel/Menu.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> menu(
            component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue<QObject *>(frame)}}));
        QVERIFY(menu);
        // Where a click near that corner of the card opens it.
        const QPointF at(frame->width() * corner.x() - 4, frame->height() * corner.y() - 4);
        menu->setProperty("x", at.x());
        menu->setProperty("y", at.y());
        QVERIFY(QMetaObject::invokeMethod(menu.get(), "open"));
        QTRY_VERIFY(menu->property("opened").toBool());

        QVERIFY(menu->property("width").toReal() > 100 && menu->property("height").toReal() > 80);
        const QString off = menuOffTheCard(menu.get(), frame, panel);
        QVERIFY2(off.isEmpty(), qPrintable(off));
        QVERIFY(QMetaObject::invokeMethod(menu.get(), "close"));
    }

    // A menu taller than the card is whole all the same: the card grows to hold it while
    // it is open, and goes back to its content's height once the menu has gone.
    void aMenuTallerThanTheCardIsWhole_data()
    {
        QTest::addColumn<bool>("blends");
        QTest::newRow("margins") << true;
        QTest::newRow("no margins") << false;
    }

    void aMenuTallerThanTheCardIsWhole()
    {
        QFETCH(bool, blends);
        m_windowsFade = false;
        m_windowsBlend = blends;
        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QQuickItem *frame = nullptr;
        QTRY_VERIFY((frame = itemNamed(panel->rootObject(), QStringLiteral("panelFrame"))) && frame->height() > 200);
        const qreal allowances = blends ? 36 : 0;
        QTRY_COMPARE(panel->height(), qRound(panel->rootObject()->property("measuredHeight").toReal() + allowances));

        QQmlComponent component(panel->engine());
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Varnelo.Look

            BoundedMenu {
                Repeater {
                    model: 14
                    MenuItem { text: "Choice " + index }
                }
            }
        )",
                          QUrl(QStringLiteral("qrc:/tst_statuspanel/TallMenu.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> menu(
            component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue<QObject *>(frame)}}));
        QVERIFY(menu);
        const qreal wanted = menu->property("implicitHeight").toReal();
        QVERIFY2(wanted > frame->height(), qPrintable(QStringLiteral("%1 on %2").arg(wanted).arg(frame->height())));
        menu->setProperty("x", 40);
        menu->setProperty("y", 20);
        QVERIFY(QMetaObject::invokeMethod(menu.get(), "open"));
        QTRY_VERIFY(menu->property("opened").toBool());
        QTRY_VERIFY(frame->height() >= wanted);
        QTRY_COMPARE(panel->height(), qRound(frame->height() + allowances));
        QTRY_VERIFY(menu->property("height").toReal() >= wanted);
        const QString off = menuOffTheCard(menu.get(), frame, panel);
        QVERIFY2(off.isEmpty(), qPrintable(off));

        QVERIFY(QMetaObject::invokeMethod(menu.get(), "close"));
        QTRY_COMPARE(panel->height(), qRound(panel->rootObject()->property("measuredHeight").toReal() + allowances));
    }

    // A dialog asked in the panel (a delete's confirmation, a switch's error) dims the card
    // alone: the transparent margins around it, over the windows behind the panel, stay as
    // they were drawn, its shadow and all.
    void aDialogDimsTheCardAlone_data()
    {
        QTest::addColumn<QByteArray>("dialog");
        QTest::newRow("delete confirmation") << QByteArray(R"(
            import Varnelo.Codes
            DeleteConfirmation { text: "Delete this account?" }
        )");
        QTest::newRow("switch error") << QByteArray(R"(
            import Varnelo.Panel
            SwitchErrorAlert { error: ({ id: 7, message: "Dark Mode could not be changed." }) }
        )");
    }
    void aDialogDimsTheCardAlone()
    {
        QFETCH(QByteArray, dialog);
        m_windowsFade = false;
        m_windowsBlend = true;
        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QQuickItem *frame = nullptr;
        QTRY_VERIFY((frame = itemNamed(panel->rootObject(), QStringLiteral("panelFrame"))) && frame->height() > 200);
        QTRY_COMPARE(panel->height(), qRound(panel->rootObject()->property("measuredHeight").toReal() + 36));
        const QRectF card = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        QVERIFY2(card.left() > 8 && panel->height() - card.bottom() > 16,
                 qPrintable(QStringLiteral("card %1,%2 %3x%4 in a window of %5x%6")
                                .arg(card.x())
                                .arg(card.y())
                                .arg(card.width())
                                .arg(card.height())
                                .arg(panel->width())
                                .arg(panel->height())));
        const QList<QPoint> margins{
            QPoint(4, qRound(card.center().y())),
            QPoint(panel->width() - 4, qRound(card.center().y())),
            QPoint(qRound(card.center().x()), panel->height() - 4),
            QPoint(qRound(card.left()) + 4, qRound(card.bottom()) + 12),
        };
        const QPoint onCard(qRound(card.left()) + 12, qRound(card.top()) + 12);
        // The window's content as it would be blended over what lies behind it, its
        // transparency kept (a grab of the window itself has none off screen).
        const auto drawn = [panel] {
            QSharedPointer<QQuickItemGrabResult> grab = panel->contentItem()->grabToImage();
            if (!grab)
                return QImage();
            QSignalSpy ready(grab.get(), &QQuickItemGrabResult::ready);
            if (!ready.wait())
                return QImage();
            return grab->image();
        };
        const QImage before = drawn();
        QVERIFY(before.hasAlphaChannel());
        for (const QPoint &point : margins)
            QVERIFY(before.pixelColor(point).alpha() < 255);

        QQmlComponent component(panel->engine());
        component.setData("import QtQuick\n" + dialog, QUrl(QStringLiteral("qrc:/tst_statuspanel/Dialog.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> shown(
            component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue<QObject *>(frame)}}));
        QVERIFY(shown);
        QVERIFY(QMetaObject::invokeMethod(shown.get(), "open"));
        QTRY_VERIFY(shown->property("opened").toBool());

        // The card is dimmed …
        QImage after;
        QTRY_VERIFY((after = drawn()).pixelColor(onCard).lightness() < before.pixelColor(onCard).lightness() - 4);
        // … and nothing beside it.
        for (const QPoint &point : margins) {
            QVERIFY2(after.pixelColor(point) == before.pixelColor(point),
                     qPrintable(QStringLiteral("%1,%2: %3 became %4")
                                    .arg(point.x())
                                    .arg(point.y())
                                    .arg(before.pixelColor(point).name(QColor::HexArgb),
                                         after.pixelColor(point).name(QColor::HexArgb))));
        }
        QVERIFY(QMetaObject::invokeMethod(shown.get(), "close"));
    }

    // The codes locked while a control of theirs had the keyboard focus (the lock button
    // itself, which goes dim, or the search field, which goes with the list) leave the
    // focus in the panel: Escape still closes it.
    void escapeClosesThePanelOnceTheCodesLock_data()
    {
        QTest::addColumn<bool>("byLockButton");
        QTest::newRow("the lock button") << true;
        QTest::newRow("locked from the search field") << false;
    }
    void escapeClosesThePanelOnceTheCodesLock()
    {
        QFETCH(bool, byLockButton);
        m_windowsFade = false;
        openOnTheCodesTab();
        CodesStore &store = m_codesViews.store;
        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTRY_VERIFY(panel->isActive());
        QTRY_COMPARE(store.loadState(), CodesStore::LoadState::loaded);
        store.add(fiveAccounts());
        QTRY_VERIFY(itemNamed(panel->rootObject(), QStringLiteral("codeRow")));
        // Settled at the list's height, the footer where it stays.
        QTRY_COMPARE(panel->height(), qRound(panel->rootObject()->property("measuredHeight").toReal() + 36));
        QQuickItem *frame = itemNamed(panel->rootObject(), QStringLiteral("panelFrame"));
        QVERIFY(frame);
        QTRY_COMPARE(frame->height(), frame->property("targetHeight").toReal());

        if (byLockButton) {
            QQuickItem *lockButton = nullptr;
            QTRY_VERIFY((lockButton = itemNamed(panel->rootObject(), QStringLiteral("modeIcon"))) &&
                        lockButton->isEnabled() && lockButton->width() > 0);
            QTest::mouseClick(
                panel, Qt::LeftButton, {},
                lockButton->mapToScene(QPointF(lockButton->width() / 2, lockButton->height() / 2)).toPoint());

        } else {
            QQuickItem *search = nullptr;
            QTRY_VERIFY((search = itemNamed(panel->rootObject(), QStringLiteral("searchInput"))) &&
                        search->isVisible());
            QTest::keyClick(panel, Qt::Key_F, Qt::ControlModifier);
            QTRY_VERIFY(search->hasActiveFocus());
            store.lock();
        }
        QTRY_COMPARE(store.loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_controller->presence().isVisible());
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(!m_controller->presence().isVisible());
    }

    // A code row's menu is whole inside the panel, even where a search leaves a single row
    // and the card is shorter than the menu: the panel makes room for it rather than the
    // menu being cut at the card's bottom edge, its last choice half hidden.
    void aCodeRowsMenuIsWholeWithASingleMatch_data()
    {
        QTest::addColumn<bool>("blends");
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("right click") << true << false;
        QTest::newRow("Menu key") << true << true;
        QTest::newRow("right click, no margins") << false << false;
    }

    void aCodeRowsMenuIsWholeWithASingleMatch()
    {
        QFETCH(bool, blends);
        QFETCH(bool, byKeyboard);
        m_windowsFade = false;
        m_windowsBlend = blends;
        openOnTheCodesTab();
        CodesStore &store = m_codesViews.store;
        m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTRY_COMPARE(store.loadState(), CodesStore::LoadState::loaded);
        // Enough accounts for the search field; the search leaves one.
        store.add(fiveAccounts());
        store.setSearchText(QStringLiteral("Dropbox"));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = itemNamed(panel->rootObject(), QStringLiteral("codeRow"))) && row->height() > 0);
        QQuickItem *frame = itemNamed(panel->rootObject(), QStringLiteral("panelFrame"));
        QVERIFY(frame);
        // Settled at the one row's height.
        QTRY_COMPARE(panel->height(),
                     qRound(panel->rootObject()->property("measuredHeight").toReal() + (blends ? 36 : 0)));
        if (byKeyboard) {
            row->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(panel, Qt::Key_Menu);
        } else {
            QTest::mouseClick(panel, Qt::RightButton, {},
                              row->mapToScene(QPointF(row->width() / 2, row->height() - 8)).toPoint());
        }
        QObject *menu = nullptr;
        QTRY_VERIFY((menu = row->findChild<QObject *>(QStringLiteral("rowMenu"))) && menu->property("opened").toBool());
        // Whatever the panel does to make room, it has done once the frame has settled.
        QTRY_COMPARE(frame->height(), frame->property("targetHeight").toReal());
        QTRY_COMPARE(panel->height(), qRound(frame->height() + (blends ? 36 : 0)));

        auto *menuItem = qobject_cast<QQuickItem *>(menu->property("contentItem").value<QObject *>());
        QVERIFY(menuItem);
        const QRectF card(frame->mapToScene(QPointF(0, 0)), frame->size());
        const QRectF drawn(menuItem->parentItem()->mapToScene(QPointF(0, 0)),
                           QSizeF(menu->property("width").toReal(), menu->property("height").toReal()));
        const QString where = QStringLiteral("menu %1,%2 %3x%4 (wants %5 high) on a card %6,%7 %8x%9")
                                  .arg(drawn.x())
                                  .arg(drawn.y())
                                  .arg(drawn.width())
                                  .arg(drawn.height())
                                  .arg(menu->property("implicitHeight").toReal())
                                  .arg(card.x())
                                  .arg(card.y())
                                  .arg(card.width())
                                  .arg(card.height());
        // Whole: as tall as its choices need, none cut off, on the card and in the window.
        QVERIFY2(drawn.height() >= menu->property("implicitHeight").toReal(), qPrintable(where));
        QVERIFY2(card.contains(drawn), qPrintable(where));
        QVERIFY2(QRectF(QPointF(0, 0), panel->size()).contains(drawn), qPrintable(where));
        QQuickItem *deleteItem = itemNamed(panel->contentItem(), QStringLiteral("menuDelete"));
        QVERIFY(deleteItem);
        const QRectF deleteRect(deleteItem->mapToScene(QPointF(0, 0)), deleteItem->size());
        QVERIFY2(card.contains(deleteRect), qPrintable(where));

        QVERIFY(QMetaObject::invokeMethod(menu, "close"));
        // The panel goes back to the one row's height once the menu has gone.
        QTRY_COMPARE(panel->height(),
                     qRound(panel->rootObject()->property("measuredHeight").toReal() + (blends ? 36 : 0)));
    }

    // Until the panel has measured itself, the window takes the estimate: with each of the
    // desktops' usual fonts it holds the whole card, so the panel never opens cut off at
    // its foot, and the room left over goes once the measurement is in.
    void theFirstHeightHoldsThePanelWithEachDesktopFont_data()
    {
        QTest::addColumn<QString>("family");
        for (const QString &family : DesktopFonts::families())
            QTest::newRow(qPrintable(family)) << family;
    }
    void theFirstHeightHoldsThePanelWithEachDesktopFont()
    {
        QFETCH(QString, family);
        USE_DESKTOP_FONT(family);
        m_controller->togglePanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(panel);
        const int first = panel->height();
        QObject *root = panel->rootObject();
        QTRY_VERIFY(root->property("measuredHeight").toReal() > 0);
        QTRY_COMPARE(panel->height(), qRound(root->property("measuredHeight").toReal()) + 36);
        const qreal measured = root->property("measuredHeight").toReal();
        QVERIFY2(first >= measured + 36,
                 qPrintable(QStringLiteral("opened %1 high for a card of %2").arg(first - 36).arg(measured)));
    }

    // Without a compositor transparent pixels show black: the window is the card alone,
    // opaque to its edges.
    void withoutACompositorThePanelHasNoTransparentMargins()
    {
        m_windowsBlend = false;
        m_controller->togglePanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(panel);
        QCOMPARE(panel->width(), 360);
        QCOMPARE(panel->geometry().left(), 800 - 8 - 360);
        QCOMPARE(panel->rootObject()->property("cardX").toReal(), 0.0);
        // The card's own height once measured: no room of the estimate is left below it.
        QObject *root = panel->rootObject();
        QTRY_VERIFY(root->property("measuredHeight").toReal() > 0);
        QVERIFY(root->property("measuredHeight").toReal() < m_controller->fallbackPanelHeight());
        QTRY_COMPARE(panel->height(), qRound(root->property("measuredHeight").toReal()));
        const QImage picture = panel->grabWindow();
        QVERIFY(!picture.isNull());
        for (const QPoint corner : {QPoint(0, 0), QPoint(picture.width() - 1, 0), QPoint(0, picture.height() - 1),
                                    QPoint(picture.width() - 1, picture.height() - 1)}) {
            const QColor colour = picture.pixelColor(corner);
            QCOMPARE(colour.alpha(), 255);
            QVERIFY2(colour.lightness() > 0, qPrintable(colour.name()));
        }
    }

    // Where a window's opacity cannot change (Wayland), no fade is attempted: the panel
    // appears and goes at once, its opacity never touched.
    void withoutFadesThePanelAppearsAndGoesAtOnce()
    {
        m_windowsFade = false;
        m_controller->togglePanel();
        QQuickView *panel = m_controller->panel();
        QSignalSpy opacityChanges(panel, &QWindow::opacityChanged);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->opacity(), 1.0);
        m_controller->togglePanel();
        QVERIFY(!panel->isVisible());
        QVERIFY(!m_controller->isHiding());
        QVERIFY(!m_controller->presence().isVisible());
        m_controller->togglePanel();
        QVERIFY(panel->isVisible());
        QVERIFY(m_controller->presence().isVisible());
        QVERIFY(passTurn());
        QCOMPARE(opacityChanges.count(), 0);
        QCOMPARE(panel->opacity(), 1.0);
    }

    // Where the compositor places windows itself, the panel is a window of its own that
    // belongs to the strip, however it is opened: as a popup it lost keys to the app's own
    // prompt and dialogs and grew off screen. It stands among the app's windows as any
    // other, so theirs open above it; it is never taller than the screen; it is named apart
    // from the strip; and it closes when it loses the focus.
    void whereTheDesktopPlacesWindowsThePanelIsAWindowOfTheStrips_data()
    {
        QTest::addColumn<bool>("byTheStripsClick");
        QTest::newRow("the strip's click") << true;
        QTest::newRow("a later launch") << false;
    }
    void whereTheDesktopPlacesWindowsThePanelIsAWindowOfTheStrips()
    {
        QFETCH(bool, byTheStripsClick);
        m_placesWindows = false;
        m_windowsFade = false;
        if (byTheStripsClick)
            m_controller->togglePanel();
        else
            m_controller->showPanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->type(), Qt::Tool);
        QVERIFY(panel->flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!panel->flags().testFlag(Qt::WindowStaysOnTopHint));
        QWindow *strip = m_controller->statusItem()->barWindow()->windowHandle();
        QCOMPARE(panel->transientParent(), strip);
        QVERIFY(panel->title() != strip->title());
        QTRY_VERIFY(panel->isActive());

        // The compositor places the window once, as it opens, and would leave a growing one
        // hanging off the screen: it is as tall as the panel may grow from the start, never
        // taller than the screen, and takes input only where the card is.
        const QRect opened = panel->geometry();
        const int screenHeight = panel->screen()->availableGeometry().height();
        QVERIFY2(opened.height() <= screenHeight, qPrintable(QString::number(opened.height())));
        const int small = panel->mask().boundingRect().height();
        QVERIFY2(small > 0 && small < opened.height() / 2, qPrintable(QString::number(small)));
        QCOMPARE(panel->mask().boundingRect().top(), 0);
        m_controller->contentHeightDidChange(300);
        const int card = panel->mask().boundingRect().height();
        m_controller->contentHeightDidChange(500);
        QCOMPARE(panel->geometry(), opened);
        QCOMPARE(panel->mask().boundingRect().height(), card + 200);
        m_controller->contentHeightDidChange(screenHeight * 2);
        QCOMPARE(panel->geometry(), opened);
        QCOMPARE(panel->mask().boundingRect().height(), opened.height());

        QWindow other;
        QVERIFY(showActive(other));
        QVERIFY(passTurn());
        QVERIFY(!m_controller->presence().isVisible());
        QVERIFY(!panel->isVisible());
    }

    // A window manager may close the panel itself; the panel is then closed all the way, and the next click on the item
    // opens it again.
    void aPanelTheDesktopHidesIsClosed()
    {
        m_windowsFade = false;
        m_placesWindows = false;
        m_preferences->setBool(StatusPanelController::highlightRowsKey, true);
        m_controller->togglePanel();
        QQuickView *panel = m_controller->panel();
        QVERIFY(m_controller->presence().isVisible());
        panel->close();
        QVERIFY(!panel->isVisible());
        QVERIFY(!m_controller->presence().isVisible());
        QCOMPARE(m_mirrorHidden, 1);
        QCOMPARE(m_preferences->boolValue(StatusPanelController::highlightRowsKey), false);
        m_controller->togglePanel();
        QVERIFY(panel->isVisible());
        QVERIFY(m_controller->presence().isVisible());
    }

    // A tray host that tells no place for its icon leaves the item's place unknown; the
    // pointer's position at the click is never taken for it. On X11 a pointer still where
    // the icon was clicked is on the icon; under Xwayland the pointer stands still over
    // Wayland windows, so it never counts as on the icon.
    void aTrayIconWithoutAPlaceHasNone_data()
    {
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<bool>("stillOnTheIcon");
        QTest::newRow("X11") << QByteArray() << true;
        QTest::newRow("Xwayland") << QByteArray("wayland-0") << false;
    }
    void aTrayIconWithoutAPlaceHasNone()
    {
        QFETCH(QByteArray, waylandDisplay);
        const QByteArray savedSession = qgetenv("XDG_SESSION_TYPE");
        const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_TYPE", "");
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
        StatusItem item{QDBusConnection(QString())};
        qputenv("XDG_SESSION_TYPE", savedSession);
        qputenv("WAYLAND_DISPLAY", savedWayland);
        auto *notifier = item.findChild<StatusNotifierItem *>();
        QVERIFY(notifier);
        QSignalSpy clicked(&item, &StatusItem::clicked);
        QCursor::setPos(300, 300);
        Q_EMIT notifier->activated(QPoint());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(item.screenRect(), std::nullopt);
        QTEST(item.containsCursor(), "stillOnTheIcon");
        QCursor::setPos(600, 300);
        QVERIFY(!item.containsCursor());
    }

private:
    // Before any engine: what the views' singletons hand out.
    ViewSingletons m_singletons;
    // The font the application started with; a test that measures with another puts it back.
    const QFont m_defaultFont = QGuiApplication::font();
    PanelCodesViews m_codesViews;
    std::unique_ptr<Preferences> m_preferences;
    ChangeNotifications m_changes;
    std::unique_ptr<SwitchStore> m_store;
    FakeCountdown m_countdown;
    std::unique_ptr<StatusPanelController> m_controller;
    bool m_unlocking = false;
    int m_presentationDepth = 0;
    qint64 m_remainingSeconds = 0;
    DeployPills m_pills;
    std::optional<UsageBadge> m_badge;
    int m_mirrorHidden = 0;
    int m_localhostHidden = 0;
    int m_networkRefreshes = 0;
    QList<CancellationToken> m_networkCancellations;
    int m_localhostRefreshes = 0;
    bool m_networkWaits = false;
    bool m_windowsBlend = true;
    bool m_windowsFade = true;
    bool m_placesWindows = true;
    FakeClickMonitor *m_clickMonitor = nullptr;
};

VARNELO_TEST_MAIN(TestStatusPanel)
#include "tst_statuspanel.moc"
