#include "app/StatusPanelController.h"

#include "app/Logging.h"
#include "app/PanelGeometry.h"
#include "app/StatusItem.h"
#include "app/StatusItemBar.h"
#include "core/ChangeNotifications.h"
#include "core/MenuBarIcon.h"
#include "core/SwitchStore.h"
#include "look/DarkScheme.h"
#include "look/SymbolIcons.h"
#include "panel/PanelTabState.h"
#include "platform/Preferences.h"
#include "platform/QmlSignalRelay.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>
#include <QScreen>
#include <QSurfaceFormat>
#include <QtMath>
#include <QtQml/qqmlextensionplugin.h>

#include <limits>
#include <utility>

// The panel's views and the mirror card they embed are linked in statically.
Q_IMPORT_QML_PLUGIN(Varnelo_CodesPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_CorePlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_LookPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_Switches_MirrorPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_Switches_NetworkPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_Switches_TimersPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_UsagePlugin)

namespace {

constexpr int kShowRetryMilliseconds = 150;
constexpr int kShrinkDelayMilliseconds = 500;
constexpr int kFadeInMilliseconds = 160;
constexpr int kFadeOutMilliseconds = 120;

const QUrl kPanelHostUrl(QStringLiteral("qrc:/varnelo/app/PanelHost.qml"));
// The card's ground (Theme.panelGround), for a window that cannot be transparent.
const QColor kPanelGround(18, 18, 18);

QEasingCurve cubicBezier(QPointF first, QPointF second)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

// A refresh failure is published by its own state object; opening the panel only
// needs the refresh to have ended.
QCoro::Task<> awaitQuietly(QCoro::Task<> task, const char *what)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        qCWarning(lcStatusPanel, "Refreshing the %s failed: %s", what, error.what());
    }
}

} // namespace

StatusPanelController::StatusPanelController(SwitchStore &store, Preferences &preferences, ChangeNotifications &changes,
                                             Sources sources, ShowSettings showSettings, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_preferences(preferences)
    , m_sources(std::move(sources))
    , m_showSettings(std::move(showSettings))
{
    // A tray utility: hiding or closing its last window must never end the process.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    if (!m_sources.showsPicker)
        m_sources.showsPicker = [this] { return PanelTabState::showsPicker(m_preferences); };
    m_shrinkTimer.setSingleShot(true);
    m_shrinkTimer.setInterval(kShrinkDelayMilliseconds);
    connect(&m_shrinkTimer, &QTimer::timeout, this, [this] {
        if (m_panel && m_panel->isVisible())
            layoutPanel(true);
    });

    // A panel open as the usable area comes to be known, or changes, moves inside it.
    m_usableArea = m_sources.makeUsableArea();
    connect(m_usableArea.get(), &UsableArea::changed, this, [this] {
        if (m_panel && m_panel->isVisible())
            layoutPanel(true);
    });
    m_usableArea->refresh();

    // The first answers are waited for (see trayAnswerWaitMilliseconds): a tray that is
    // there takes the item before the strip is ever shown.
    m_trayHosts = m_sources.makeTrayHosts();
    connect(m_trayHosts.get(), &TrayHosts::changed, this, [this] {
        // The trays answer once the session bus is reached, where the desktop's shell
        // answers too: asked now, the usable area is known before the panel first opens.
        m_usableArea->refresh();
        // A host that comes or goes may take the item this time.
        m_statusNotifierRefused = false;
        if (m_statusItem || m_trayHosts->known() || (m_trayWaitOver && !m_trayHosts->watcherAnswerAwaited()))
            followTrayHosts();
    });
    if (m_trayHosts->known())
        followTrayHosts();
    else
        // Counted from the event loop's first turn: the answers are heard only from then on,
        // and a launch under load spends seconds building its first windows before it.
        QTimer::singleShot(0, this, [this] {
            QTimer::singleShot(trayAnswerWaitMilliseconds, this, [this] {
                // A watcher the bus has found is waited for until it answers or its call
                // comes to nothing (see changed above).
                m_trayWaitOver = true;
                if (!m_statusItem && !m_trayHosts->watcherAnswerAwaited())
                    followTrayHosts();
            });
        });

    // A window of the panel's own (a menu, a dialog) that closes with the keyboard leaves it
    // with no window when nothing hands it on: an X server with no window manager, or a
    // compositor, which tells the toolkit of a menu's keyboard only after its Escape has
    // closed it. The panel takes the keyboard back, and stays open meanwhile. The keyboard
    // going elsewhere while that window is still up is the user's doing, and left alone.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (focus) {
            m_panelHadFocus = focus == m_panel.get() || belongsToPanel(focus);
            if (focus == m_panel.get())
                m_takingFocusBack = false;
            return;
        }
        constexpr qint64 kJustClosedMilliseconds = 1000;
        const bool ownJustClosed = m_ownWindowClosed.isValid() && m_ownWindowClosed.elapsed() < kJustClosedMilliseconds;
        if (std::exchange(m_panelHadFocus, false) && ownJustClosed && m_panel && m_panel->isVisible() && !m_isHiding) {
            m_takingFocusBack = true;
            m_panel->requestActivate();
        }
    });

    m_clickMonitor = m_sources.makeClickMonitor ? m_sources.makeClickMonitor() : nullptr;
    if (m_clickMonitor)
        connect(m_clickMonitor.get(), &GlobalClickMonitor::pressed, this, &StatusPanelController::clickedSomewhere);
    // The presses and the closings of the panel's own windows (see eventFilter).
    QCoreApplication::instance()->installEventFilter(this);

    connect(&m_preferences, &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == MenuBarIcons::preferenceKey)
            applyIcon();
    });
    // Deploy watching and usage have no state objects with typed signals yet; their
    // change notifications re-render the item until they do.
    connect(&changes, &ChangeNotifications::deploysDidChange, this, &StatusPanelController::applyIcon);
    connect(&changes, &ChangeNotifications::usageDidChange, this, &StatusPanelController::applyIcon);
}

StatusPanelController::~StatusPanelController()
{
    QCoreApplication::instance()->removeEventFilter(this);
    // The panel outlives the members its signals would reach while it is destroyed.
    if (m_panel)
        m_panel->disconnect(this);
    // A running fade reports its end while it is destroyed; nothing is left to act on then.
    if (m_fade) {
        m_fade->disconnect(this);
        delete m_fade.data();
    }
}

// The trays of a desktop session start, stop and start again while the app runs (a panel
// restarted, a shell extension turned off, a login that starts the app first). The item
// goes where they allow each time, and the log tells each move once.
void StatusPanelController::followTrayHosts()
{
    // Whether the strip stood in only because the trays had not answered by the end of the
    // first wait, or their bus had not by the launch; it still does while they have not.
    const bool answeringLate = m_trayAnswersLate;
    m_trayAnswersLate = (!m_trayHosts->known() || m_trayHosts->busAwaited()) && (answeringLate || !m_statusItem);
    TrayHosts::Kind home = m_trayHosts->available();
    // Qt's own icon would be a second StatusNotifier item, on a connection of its own,
    // beside the app's: where it would be one, the app's own item is the only one. Only
    // once the trays' bus is reached: before, the app's item would have no bus to be on,
    // and would be refused as if the tray had dropped it.
    if (home == TrayHosts::Kind::embedding && m_trayHosts->bus().isConnected() &&
        TrayHosts::toolkitIconIsStatusNotifierItem())
        home = TrayHosts::Kind::statusNotifier;
    if (home == TrayHosts::Kind::statusNotifier && m_statusNotifierRefused)
        home = TrayHosts::Kind::none;
    if (m_statusItem && home == m_statusItemHome)
        return;
    const bool first = !m_statusItem;
    const TrayHosts::Kind before = m_statusItemHome;
    // The panel hangs from the item it was opened from.
    if (m_statusItem)
        closeForMenu();
    m_statusItem.reset();
    switch (home) {
    case TrayHosts::Kind::statusNotifier:
        m_statusItem = std::make_unique<StatusItem>(m_trayHosts->bus());
        break;
    case TrayHosts::Kind::embedding:
        m_statusItem = std::make_unique<StatusItem>(StatusItem::Presentation::tray);
        break;
    case TrayHosts::Kind::none:
        m_statusItem = std::make_unique<StatusItem>(StatusItem::Presentation::bar);
        break;
    }
    m_statusItemHome = home;
    if (home == TrayHosts::Kind::none && m_statusNotifierRefused)
        qCWarning(lcStatusPanel, "The system tray didn't keep the status item; it is shown in its own window.");
    else if (home == TrayHosts::Kind::none && first && m_trayAnswersLate)
        qCInfo(lcStatusPanel, "No system tray has answered yet; the status item is shown in its own window.");
    else if (home == TrayHosts::Kind::none)
        qCInfo(lcStatusPanel, first ? "No system tray; the status item is shown in its own window."
                                    : "The system tray went away; the status item is shown in its own window.");
    else if (!first && before == TrayHosts::Kind::none)
        qCInfo(lcStatusPanel, answeringLate
                                  ? "A system tray answered; the status item moved there from its own window."
                                  : "A system tray appeared; the status item moved there from its own window.");
    // After the item has told it: the item goes with the move.
    connect(
        m_statusItem.get(), &StatusItem::trayRefused, this,
        [this, item = QPointer<StatusItem>(m_statusItem.get())] {
            if (!item || item != m_statusItem.get())
                return;
            m_statusNotifierRefused = true;
            followTrayHosts();
        },
        Qt::QueuedConnection);
    connect(m_statusItem.get(), &StatusItem::clicked, this, &StatusPanelController::togglePanel);
    connect(m_statusItem.get(), &StatusItem::openRequested, this, &StatusPanelController::showPanel);
    // The item's menu replaces the panel rather than opening behind it.
    connect(m_statusItem.get(), &StatusItem::menuOpening, this, &StatusPanelController::closeForMenu);
    applyIcon();
    m_statusItem->setHighlighted(m_presence.isVisible());
    Q_EMIT statusItemChanged();
}

void StatusPanelController::applyIcon()
{
    if (!m_statusItem)
        return;
    StatusItemState state;
    state.pomodoroRemainingSeconds = m_sources.pomodoroRemainingSeconds();
    state.deployPills = m_sources.deployPills();
    state.usageBadge = m_sources.usageBadge();
    state.menuBarIcon = m_preferences.stringValue(MenuBarIcons::preferenceKey);
    state.hasSymbol = [](const QString &name) { return !SymbolIcons::resourcePath(name).isEmpty(); };
    m_statusItem->setLook(StatusItemLook::choose(state));
}

void StatusPanelController::togglePanel()
{
    // A host that does not tell where its icon is leaves the press on the icon looking
    // like a press elsewhere: it closed the panel, and the click it sends next is the
    // click that closed it, not one to open it again.
    const bool placeUnknown = m_statusItem && !m_statusItem->screenRect();
    if (placeUnknown && !isShownToUser() && m_closedByPressElsewhere.isValid() &&
        m_closedByPressElsewhere.elapsed() < closingClickMilliseconds) {
        m_closedByPressElsewhere.invalidate();
        return;
    }
    m_closedByPressElsewhere.invalidate();
    if (isShownToUser())
        hidePanel();
    else
        openPanel();
}

void StatusPanelController::showPanel()
{
    openPanel();
}

bool StatusPanelController::isShownToUser() const
{
    return m_panel && m_panel->isVisible() && !m_isHiding && !DesktopWindows::standsOnAnotherDesktop(m_panel.get());
}

void StatusPanelController::openPanel()
{
    if (isShownToUser())
        return;
    // Left open on a desktop the user has since left: it opens afresh where the user is.
    if (m_panel && m_panel->isVisible() && !m_isHiding)
        m_panel->hide();
    if (!m_panel)
        makePanel();

    m_sources.codesNoteActivity();

    // Like any work started from here, the refresh begins once this opening is done.
    // An older refresh still running is cancelled with the tools it runs.
    const qint64 generation = ++m_refreshGeneration;
    m_refreshCancellation.cancel();
    m_refreshCancellation = CancellationSource();
    const CancellationToken cancellation = m_refreshCancellation.token();
    QMetaObject::invokeMethod(
        this, [this, generation, cancellation] { refreshAfterOpening(generation, cancellation); },
        Qt::QueuedConnection);

    m_shrinkTimer.stop();
    // The desktop's bars may have moved since the last opening.
    m_usableArea->refresh();
    // Where the compositor places windows, the panel belongs to the strip, which it places
    // it by; the status item may have become another since the last opening.
    if (!m_placesWindows && !m_panel->isVisible()) {
        StatusItemBar *strip = m_statusItem ? m_statusItem->barWindow() : nullptr;
        m_panel->setTransientParent(strip ? strip->windowHandle() : nullptr);
    }
    layoutPanel(true);
    m_presence.setVisible(true);
    fadeIn();
    if (m_statusItem)
        m_statusItem->setHighlighted(true);
    if (m_clickMonitor)
        m_clickMonitor->start();
}

void StatusPanelController::hidePanel()
{
    if (!m_panel || !m_panel->isVisible() || m_isHiding)
        return;
    endPresence();
    fadeOut();
}

// Everything a closing ends, apart from the window itself.
void StatusPanelController::endPresence()
{
    m_takingFocusBack = false;
    ++m_refreshGeneration;
    m_refreshCancellation.cancel();
    m_presence.setVisible(false);
    m_sources.hideMirror();
    m_sources.hideLocalhostList();
    // The onboarding highlights show for one opening only.
    if (m_preferences.boolValue(highlightRowsKey).value_or(false))
        m_preferences.setBool(highlightRowsKey, false);
    if (m_statusItem)
        m_statusItem->setHighlighted(false);
    if (m_clickMonitor)
        m_clickMonitor->stop();
}

// The desktop hid the panel (a window manager closed it): it is gone already, and only the
// rest of the closing is left.
void StatusPanelController::panelVisibleChanged(bool visible)
{
    if (visible || !m_presence.isVisible())
        return;
    ++m_presentationGeneration;
    m_isHiding = false;
    if (m_fade)
        m_fade->stop();
    endPresence();
}

// The panel goes without its fade: a window closing while the menu is already open
// takes the menu with it.
void StatusPanelController::closeForMenu()
{
    hidePanel();
    if (m_fade)
        m_fade->stop();
}

void StatusPanelController::showPanelWhenReady(int retriesLeft)
{
    if (m_statusItem) {
        showPanel();
        return;
    }
    if (retriesLeft < 1)
        return;
    QTimer::singleShot(kShowRetryMilliseconds, this, [this, retriesLeft] { showPanelWhenReady(retriesLeft - 1); });
}

void StatusPanelController::showCamera(ImportReviewModel *model)
{
    if (!m_cameraWindow)
        m_cameraWindow = m_sources.makeCameraWindow();
    if (m_cameraWindow)
        m_cameraWindow->show(model);
}

void StatusPanelController::closeCamera()
{
    if (m_cameraWindow)
        m_cameraWindow->close();
}

QQuickView *StatusPanelController::makePanel()
{
    m_panel = std::make_unique<QQuickView>();
    QQuickView *view = m_panel.get();
    m_sources.prepareEngine(*view->engine());
    DarkScheme::apply(view);
    view->setTitle(QStringLiteral("Varnelo"));
    m_placesWindows = m_sources.placesWindows();
    // Where the compositor places windows (Wayland) the panel is a window of its own, not
    // a popup: a compositor ends a popup chain, or gives it no keyboard, when a window of
    // the app (the password prompt, a file dialog, the camera window) opens over it, and
    // does not keep a growing popup on screen. It then stands among the app's windows as
    // any other, so theirs open above it.
    view->setFlags(m_placesWindows ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                   : Qt::Tool | Qt::FramelessWindowHint);
    // Transparent around the card where a compositor blends windows. Where none does,
    // a transparent pixel shows black: the window is then the card alone, on its ground.
    m_hasMargins = m_sources.windowsBlend();
    if (m_hasMargins) {
        QSurfaceFormat format = view->format();
        format.setAlphaBufferSize(8);
        view->setFormat(format);
        view->setColor(Qt::transparent);
    } else {
        view->setColor(kPanelGround);
    }
    // The window grows with its content, a step on every frame of an expansion. On X the
    // strip a step adds shows whatever was on screen there, black on a bare server, until
    // the panel has drawn its next frame, which under load takes a while: the desktop
    // fills it with the ground instead (or leaves it clear around a blended card).
    // A utility window of its own to the window manager, hung from no window the user never
    // sees; before the native window exists, which the next call makes.
    DesktopWindows::standAlone(view, DesktopWindows::StandingKind::utility);
    DesktopWindows::fillUndrawnWith(view, m_hasMargins ? QColor(Qt::transparent) : kPanelGround);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{QStringLiteral("presence"), QVariant::fromValue<QObject *>(&m_presence)},
                                {QStringLiteral("switchStore"), QVariant::fromValue<QObject *>(&m_store)},
                                {QStringLiteral("hasMargins"), m_hasMargins},
                                {QStringLiteral("deploys"), QVariant::fromValue<QObject *>(m_sources.deploys)}});
    view->setSource(kPanelHostUrl);
    if (view->status() == QQuickView::Error) {
        for (const QQmlError &error : view->errors())
            qCCritical(lcStatusPanel, "The panel view failed to load: %s", qPrintable(error.toString()));
    }

    if (QQuickItem *root = view->rootObject()) {
        // Signals declared in QML reach the controller through relays.
        if (auto *relay = QmlSignalRelay::forSignal(root, "contentHeightReported(double)"))
            connect(relay, &QmlSignalRelay::relayedDouble, this, &StatusPanelController::onContentHeightReported);
        if (auto *relay = QmlSignalRelay::forSignal(root, "closeRequested()"))
            connect(relay, &QmlSignalRelay::relayed, this, &StatusPanelController::onCloseRequested);
        if (auto *relay = QmlSignalRelay::forSignal(root, "settingsRequested(QString)"))
            connect(relay, &QmlSignalRelay::relayedString, this, &StatusPanelController::onSettingsRequested);
        if (auto *relay = QmlSignalRelay::forSignal(root, "updateCheckRequested()"))
            connect(relay, &QmlSignalRelay::relayed, this, &StatusPanelController::onUpdateCheckRequested);
        if (auto *relay = QmlSignalRelay::forSignal(root, "codesTabLeft()"))
            connect(relay, &QmlSignalRelay::relayed, this, &StatusPanelController::onCodesTabLeft);
        // Quitting leaves the panel as it is.
        if (auto *relay = QmlSignalRelay::forSignal(root, "quitRequested()"))
            connect(relay, &QmlSignalRelay::relayed, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    connect(view, &QWindow::activeChanged, this, &StatusPanelController::panelActiveChanged);
    connect(view, &QWindow::visibleChanged, this, &StatusPanelController::panelVisibleChanged);

    // The controller alone sizes the window.
    if (m_hasMargins)
        view->resize(qRound(PanelGeometry::panelWidth),
                     qRound(contentHeight() + PanelGeometry::topAllowance + PanelGeometry::bottomAllowance));
    else
        view->resize(qRound(PanelGeometry::cardWidth), qRound(contentHeight()));
    return view;
}

void StatusPanelController::onContentHeightReported(double height)
{
    contentHeightDidChange(height);
}

void StatusPanelController::onUpdateCheckRequested()
{
    m_sources.checkForUpdates();
}

void StatusPanelController::onCodesTabLeft()
{
    m_sources.codesTabLeft();
}

void StatusPanelController::onCloseRequested()
{
    hidePanel();
}

void StatusPanelController::onSettingsRequested(const QString &settingsTab)
{
    if (m_showSettings)
        m_showSettings(settingsTab);
}

void StatusPanelController::layoutPanel(bool allowShrink)
{
    if (!m_panel)
        return;
    const std::optional<QRectF> item = anchor();
    if (!item)
        return;
    QScreen *screen = QGuiApplication::screenAt(item->center().toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();

    PanelGeometry::Input input;
    input.statusItem = item;
    if (screen)
        input.availableGeometry = usableArea(screen);
    // Where the compositor places windows only the size is ours: still measured from the
    // strip and the screen, so the panel is never taller than the screen holds.
    input.contentHeight = contentHeight();
    input.currentHeight = m_panel->height();
    input.allowShrink = allowShrink || !m_placesWindows;
    input.hasMargins = m_hasMargins;
    const std::optional<QRect> frame = PanelGeometry::frame(input);
    if (!frame)
        return;
    // A compositor places a window once, as it opens, and leaves it where it is as it grows,
    // off the screen's edge if need be. Where it places the panel, the window is as tall from
    // the start as the screen lets the panel grow, the card grows inside it, and only the
    // card's part takes input: below it clicks reach what is beneath.
    QRect window = *frame;
    if (!m_placesWindows && input.availableGeometry) {
        PanelGeometry::Input tallest = input;
        tallest.contentHeight = std::numeric_limits<int>::max();
        window = PanelGeometry::frame(tallest).value_or(*frame);
        m_panel->setMask(QRegion(0, 0, window.width(), std::min(frame->height(), window.height())));
    }
    // Opened at the point a tray host told, the panel is put there by a compositor that
    // takes a position (KWin); the card's top where it is, so a panel above the point
    // moves up as it grows. Elsewhere the compositor places it as it likes.
    if (!m_placesWindows) {
        const bool atHostPoint = !m_statusItem->screenRect() && m_statusItem->hostPoint();
        DesktopWindows::askPosition(
            m_panel.get(), atHostPoint ? std::optional<QPoint>(QPoint(window.left(), frame->top())) : std::nullopt);
    }
    // Margins cut at a screen edge move the card within the window; content taller than
    // the screen allows scrolls inside the card.
    if (QQuickItem *root = m_panel->rootObject()) {
        root->setProperty("cardX", *PanelGeometry::cardLeft(input) - window.left());
        const qreal allowances = m_hasMargins ? PanelGeometry::topAllowance + PanelGeometry::bottomAllowance : 0;
        const qreal cardRoom = qreal(window.height()) - allowances;
        root->setProperty("maximumCardHeight", cardRoom < contentHeight() ? cardRoom : qInf());
    }
    if (window != m_panel->geometry())
        m_panel->setGeometry(window);
}

QRect StatusPanelController::roomBelowTabs() const
{
    QQuickItem *root = m_panel ? m_panel->rootObject() : nullptr;
    if (!root)
        return {};
    // The tab's content and the footer under it: the card but for its tab row.
    QRectF room;
    for (const QString &name : {QStringLiteral("tabContent"), QStringLiteral("footer")}) {
        const auto *item = root->findChild<QQuickItem *>(name);
        if (item && item->isVisible())
            room |= item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    if (room.isEmpty())
        return {};
    return room.toAlignedRect().translated(m_panel->position()) & m_panel->geometry();
}

// The status item's place; where it is not known, the point the tray host said its icon
// was clicked at (Plasma's tray tells it), inside the usable area of that point's screen;
// where the host told none either, the top right of the usable area of the screen the
// pointer was last on: where desktops keep their trays. Never the pointer's own position,
// which under Xwayland is stale after a click on the compositor's own bar.
std::optional<QRectF> StatusPanelController::anchor() const
{
    if (!m_statusItem)
        return std::nullopt;
    if (const std::optional<QRectF> item = m_statusItem->screenRect())
        return item;
    if (const std::optional<QPoint> point = m_statusItem->hostPoint()) {
        QScreen *pointScreen = QGuiApplication::screenAt(*point);
        if (!pointScreen)
            pointScreen = QGuiApplication::primaryScreen();
        if (pointScreen)
            return PanelGeometry::pointAnchor(QPointF(*point), usableArea(pointScreen));
    }
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return PanelGeometry::topRightAnchor(usableArea(screen));
}

QRectF StatusPanelController::usableArea(QScreen *screen) const
{
    // The smallest the panel is: its card with the inset kept from either edge, and as tall
    // as a screen too short for its content cuts it to. A usable area told smaller cannot
    // hold it, and the panel goes by the screen instead.
    const QSize smallestPanel(qCeil(PanelGeometry::cardWidth + 2 * PanelGeometry::screenInset),
                              qCeil(PanelGeometry::minimumHeightCap));
    return QRectF(m_usableArea->of(screen, smallestPanel));
}

qreal StatusPanelController::contentHeight() const
{
    return m_measuredContentHeight > 0 ? m_measuredContentHeight : fallbackPanelHeight();
}

qreal StatusPanelController::fallbackPanelHeight() const
{
    QList<SwitchID> visible;
    for (const SwitchRowModel &row : m_store.visibleRows())
        visible.append(row.id);
    const bool showsPicker = m_sources.showsPicker();
    // The views draw their text in the application's font.
    return PanelGeometry::fallbackContentHeight(visible, m_sources.mirrorIsPresented(), showsPicker,
                                                PanelGeometry::textAllowance(QGuiApplication::font(), showsPicker));
}

void StatusPanelController::fadeIn()
{
    ++m_presentationGeneration;
    m_isHiding = false;
    const bool fades = m_sources.windowsFade();
    if (!m_panel->isVisible()) {
        if (fades)
            m_panel->setOpacity(0);
        // Hanging from the strip, which stands on every desktop: shown where the user is,
        // so activating it never takes the user back to the desktop it was first shown on,
        // and the windows asked over it follow it there.
        DesktopWindows::standOnEveryDesktop(m_panel.get());
        // Opened from the tray or the strip, as a tray icon's window: in no task list.
        DesktopWindows::keepOutOfTaskList(m_panel.get());
        m_panel->show();
        DesktopWindows::standOnEveryDesktop(m_panel.get());
        DesktopWindows::keepOutOfTaskList(m_panel.get());
    }
    m_panel->show();
    m_panel->raise();
    m_panel->requestActivate();
    if (fades)
        startFade(1, kFadeInMilliseconds, cubicBezier({0, 0}, {0.58, 1}), {});
}

void StatusPanelController::fadeOut()
{
    const qint64 generation = ++m_presentationGeneration;
    if (!m_sources.windowsFade()) {
        if (m_fade)
            m_fade->stop();
        m_isHiding = false;
        m_panel->hide();
        return;
    }
    m_isHiding = true;
    startFade(0, kFadeOutMilliseconds, cubicBezier({0.42, 0}, {1, 1}), [this, generation] {
        // Shown again meanwhile: that later fade owns the window now.
        if (generation != m_presentationGeneration)
            return;
        m_isHiding = false;
        m_panel->hide();
        m_panel->setOpacity(1);
    });
}

// A new fade takes over the window's opacity from the one running; the one replaced
// still reports its end, and its completion decides by its generation what to do.
void StatusPanelController::startFade(qreal opacity, int milliseconds, const QEasingCurve &curve,
                                      std::function<void()> completion)
{
    if (m_fade)
        m_fade->stop();
    auto *animation = new QPropertyAnimation(m_panel.get(), "opacity", this);
    animation->setEndValue(opacity);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    connect(animation, &QAbstractAnimation::stateChanged, this,
            [animation, completion = std::move(completion)](QAbstractAnimation::State state) {
                if (state != QAbstractAnimation::Stopped)
                    return;
                animation->deleteLater();
                if (completion)
                    completion();
            });
    m_fade = animation;
    animation->start();
}

void StatusPanelController::contentHeightDidChange(qreal height)
{
    if (!(height > 0) || height == m_measuredContentHeight)
        return;
    m_measuredContentHeight = height;
    if (!m_panel || !m_panel->isVisible())
        return;
    // A window the compositor places keeps its size: only the part that takes input follows.
    if (!m_placesWindows) {
        layoutPanel(true);
        return;
    }
    // Judged against the room the window gives the card now, not against the last
    // report: a tab switch reports its content on its way in (smaller, then its own
    // height), and a report that is only larger than the one before must not cancel the
    // shrink the window still needs. Without a compositor the extra room would show
    // below the card.
    const qreal allowances = m_hasMargins ? PanelGeometry::topAllowance + PanelGeometry::bottomAllowance : 0;
    const qreal room = qreal(m_panel->height()) - allowances;
    if (height > room) {
        m_shrinkTimer.stop();
        layoutPanel(false);
    } else if (height < room) {
        scheduleShrink();
    } else {
        m_shrinkTimer.stop();
    }
}

void StatusPanelController::scheduleShrink()
{
    m_shrinkTimer.start();
}

bool StatusPanelController::shouldSuppressDismissal() const
{
    if (m_sources.codesIsUnlocking())
        return true;
    if (m_sources.codesPresentationDepth() >= 1)
        return true;
    // A dialog or child window of the panel took the focus.
    return belongsToPanel(QGuiApplication::focusWindow());
}

bool StatusPanelController::belongsToPanel(const QWindow *window) const
{
    if (!m_panel)
        return false;
    for (; window && window != m_panel.get(); window = window->parent(QWindow::IncludeTransients)) {
        if (window->parent(QWindow::IncludeTransients) == m_panel.get())
            return true;
    }
    return false;
}

// Losing the activation is the click elsewhere. It is judged on the next turn, once
// the window that took the focus is known.
void StatusPanelController::panelActiveChanged()
{
    if (!m_panel || m_panel->isActive())
        return;
    QTimer::singleShot(0, this, [this] {
        if (!m_panel || m_panel->isActive() || !m_panel->isVisible() || m_isHiding || m_takingFocusBack)
            return;
        // A click on the status item itself is not a click elsewhere: the item's own
        // click toggles the panel.
        if (m_statusItem && m_statusItem->containsCursor())
            return;
        if (!shouldSuppressDismissal())
            closeAfterPressElsewhere();
    });
}

bool StatusPanelController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && m_panel && m_panel->isVisible()) {
        if (auto *window = qobject_cast<QWindow *>(watched); window != m_panel.get() && belongsToPanel(window))
            m_ownWindowClosed.start();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress || !m_clickMonitor || !m_panel || !m_panel->isVisible())
        return false;
    // Each press is looked at once, where it reaches a window: the panel or one it owns
    // (a menu, a dialog), however deep.
    for (auto *window = qobject_cast<QWindow *>(watched); window; window = window->transientParent()) {
        if (window == m_panel.get()) {
            m_ownPressPosition = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            m_ownPressTime.start();
            break;
        }
    }
    return false;
}

// A press anywhere outside the panel, its own windows and the status item (whose click
// toggles the panel by itself) closes the panel, unless the codes need it to stay.
void StatusPanelController::clickedSomewhere(const QPoint &globalPosition)
{
    if (!m_panel || !m_panel->isVisible() || m_isHiding)
        return;
    if (m_panel->geometry().contains(globalPosition))
        return;
    // The desktop reports a press to its watchers and to the window under it together,
    // and the window may have acted on it first: a menu item picked below the panel's
    // edge has closed its menu by now.
    constexpr qint64 kSamePressMilliseconds = 1000;
    if (m_ownPressTime.isValid() && m_ownPressTime.elapsed() < kSamePressMilliseconds &&
        (m_ownPressPosition - globalPosition).manhattanLength() <= 2) {
        m_ownPressTime.invalidate();
        return;
    }
    if (const std::optional<QRectF> item = m_statusItem ? m_statusItem->screenRect() : std::nullopt;
        item && item->contains(globalPosition))
        return;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->transientParent() == m_panel.get() &&
            window->geometry().contains(globalPosition))
            return;
    }
    if (m_sources.codesIsUnlocking() || m_sources.codesPresentationDepth() >= 1)
        return;
    closeAfterPressElsewhere();
}

void StatusPanelController::closeAfterPressElsewhere()
{
    hidePanel();
    m_closedByPressElsewhere.start();
}

QCoro::Task<> StatusPanelController::refreshAfterOpening(qint64 generation, CancellationToken cancellation)
{
    QPointer<StatusPanelController> self(this);
    if (generation != m_refreshGeneration)
        co_return;

    // Both start at once; the store and the network state run side by side.
    QCoro::Task<> states = awaitQuietly(m_store.refreshStates(cancellation), "switch states");
    QCoro::Task<> network = awaitQuietly(m_sources.refreshNetwork(cancellation), "network state");
    co_await states;
    co_await network;
    if (!self || generation != m_refreshGeneration)
        co_return;

    const QList<SwitchRowModel> rows = m_store.visibleRows();
    const bool tracksLocalhost = std::any_of(
        rows.cbegin(), rows.cend(), [](const SwitchRowModel &row) { return row.id == SwitchID::localhostTracker; });
    if (tracksLocalhost) {
        co_await awaitQuietly(m_sources.refreshLocalhost(cancellation), "localhost servers");
        if (!self || generation != m_refreshGeneration)
            co_return;
    }

    // Only growth here; shrinking goes through the delayed shrink.
    if (m_panel && m_panel->isVisible())
        layoutPanel(false);
}
