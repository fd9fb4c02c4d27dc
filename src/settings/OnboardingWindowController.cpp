#include "settings/OnboardingWindowController.h"

#include "core/SwitchID.h"
#include "core/SwitchStore.h"
#include "look/DarkScheme.h"
#include "platform/DesktopWindows.h"
#include "platform/Preferences.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QVariantMap>

#include <algorithm>

namespace OnboardingState {

QSet<SwitchID> highlightedSwitches()
{
    return {SwitchID::keepAwake, SwitchID::mirror, SwitchID::pomodoro};
}

QList<SwitchID> starterSwitches()
{
    return {SwitchID::keepAwake,   SwitchID::mirror,           SwitchID::pomodoro, SwitchID::darkMode,
            SwitchID::screenSaver, SwitchID::localhostTracker, SwitchID::cleanMac};
}

} // namespace OnboardingState

OnboardingFlow::OnboardingFlow(SwitchStore &store, CameraAccess &camera, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_camera(camera)
    , m_callbacks(std::move(callbacks))
    , m_cameraStatus(camera.authorization())
{
    connect(&store, &SwitchStore::visibleRowsChanged, this, &OnboardingFlow::starterSwitchesChanged);
}

bool OnboardingFlow::cameraBlocked() const
{
    return m_cameraStatus == CameraAccess::Authorization::denied;
}

QString OnboardingFlow::cameraSubtitle() const
{
    switch (m_cameraStatus) {
    case CameraAccess::Authorization::notDetermined:
        return QStringLiteral("Preview your camera before a meeting.");
    case CameraAccess::Authorization::denied:
        return QStringLiteral(
            "Camera access is blocked by the camera's permissions or the desktop's privacy settings.");
    case CameraAccess::Authorization::authorized:
        return QStringLiteral("Camera access is ready.");
    case CameraAccess::Authorization::noCamera:
        return QStringLiteral("No camera found.");
    }
    return QStringLiteral("Camera access needs attention.");
}

QString OnboardingFlow::cameraButtonTitle() const
{
    return cameraBlocked() ? QStringLiteral("Open") : QStringLiteral("Try");
}

bool OnboardingFlow::hasCameraAction() const
{
    if (m_cameraStatus == CameraAccess::Authorization::noCamera)
        return false;
    // Blocked access is mended in the desktop's settings; without a settings app to open
    // there is no button that could do anything.
    return !cameraBlocked() || bool(m_callbacks.openCameraSettings);
}

bool OnboardingFlow::canOpenDoNotDisturbSetup() const
{
    return bool(m_callbacks.openDoNotDisturbSetup);
}

QVariantList OnboardingFlow::starterSwitches() const
{
    QVariantList shown;
    if (!m_store)
        return shown;
    const QList<SwitchRowModel> rows = m_store->visibleRows();
    for (const SwitchID id : OnboardingState::starterSwitches()) {
        const bool inPanel =
            std::any_of(rows.cbegin(), rows.cend(), [id](const SwitchRowModel &row) { return row.id == id; });
        if (inPanel)
            shown.append(QVariantMap{{QStringLiteral("title"), SwitchIDs::title(id)},
                                     {QStringLiteral("symbol"), SwitchIDs::systemImage(id)}});
    }
    return shown;
}

void OnboardingFlow::refreshCameraStatus()
{
    const CameraAccess::Authorization status = m_camera.authorization();
    if (status == m_cameraStatus)
        return;
    m_cameraStatus = status;
    Q_EMIT cameraStatusChanged();
}

void OnboardingFlow::handleCameraAction()
{
    if (!hasCameraAction())
        return;
    if (cameraBlocked()) {
        if (m_callbacks.openCameraSettings)
            m_callbacks.openCameraSettings();
        return;
    }
    // Runs on by itself; the finishing rule ignores its end when onboarding already ended.
    tryMirror();
}

QCoro::Task<> OnboardingFlow::tryMirror()
{
    QPointer<OnboardingFlow> self(this);
    if (m_store) {
        auto setting = m_store->set(SwitchID::mirror, true);
        co_await setting;
    }
    if (!self)
        co_return;
    refreshCameraStatus();
    if (m_callbacks.finish)
        m_callbacks.finish({OnboardingFinishAction::OpenPanel{}});
}

void OnboardingFlow::openDoNotDisturbSetup()
{
    if (m_callbacks.openDoNotDisturbSetup)
        m_callbacks.openDoNotDisturbSetup();
}

void OnboardingFlow::finish(const QString &action)
{
    if (!m_callbacks.finish)
        return;
    if (action == QLatin1String("openPanel")) {
        m_callbacks.finish({OnboardingFinishAction::OpenPanel{}});
        return;
    }
    if (const std::optional<SettingsTab> tab = SettingsTabs::fromRawValue(action))
        m_callbacks.finish({*tab});
}

OnboardingWindowController::OnboardingWindowController(SwitchStore &store, CameraAccess &camera,
                                                       Preferences &preferences, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_callbacks(std::move(callbacks))
{
    QPointer<OnboardingWindowController> self(this);
    OnboardingFlow::Callbacks flowCallbacks;
    flowCallbacks.finish = [self](const OnboardingFinishAction &action) {
        if (self)
            self->finish(action);
    };
    flowCallbacks.openCameraSettings = m_callbacks.openCameraSettings;
    flowCallbacks.openDoNotDisturbSetup = m_callbacks.openDoNotDisturbSetup;
    m_flow = std::make_unique<OnboardingFlow>(store, camera, std::move(flowCallbacks));

    m_window = std::make_unique<QQuickView>();
    m_window->setTitle(QStringLiteral("Welcome to Varnelo"));
    m_window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    m_window->setColor(QColor(0x1c, 0x1c, 0x1e));
    DarkScheme::apply(m_window.get());
    m_window->resize(width, initialHeight);
    // The page is 500 wide and as tall as its content; the window takes the page's size,
    // or as much of its height as the screen has room for, and the page follows the window.
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->setInitialProperties({{QStringLiteral("flow"), QVariant::fromValue<QObject *>(m_flow.get())}});
    m_window->setSource(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Varnelo/Settings/OnboardingView.qml")));
    if (QQuickItem *page = m_window->rootObject()) {
        connect(page, &QQuickItem::implicitWidthChanged, this, &OnboardingWindowController::fitWindowToPage);
        connect(page, &QQuickItem::implicitHeightChanged, this, &OnboardingWindowController::fitWindowToPage);
    }
    // Whatever size a configure carries, the window goes back to its own.
    connect(m_window.get(), &QWindow::widthChanged, this, &OnboardingWindowController::fitWindowToPage);
    connect(m_window.get(), &QWindow::heightChanged, this, &OnboardingWindowController::fitWindowToPage);
    connect(m_window.get(), &QWindow::screenChanged, this, &OnboardingWindowController::followScreen);
    followScreen(m_window->screen());
    m_window->installEventFilter(this);
}

OnboardingWindowController::~OnboardingWindowController()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void OnboardingWindowController::showWindow()
{
    if (!m_window->isVisible()) {
        fitWindowToPage();
        placeOnScreen(true);
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void OnboardingWindowController::writeCompleted()
{
    m_preferences.setBool(OnboardingState::completedKey, true);
    m_preferences.setBool(OnboardingState::highlightRowsKey, true);
}

void OnboardingWindowController::finish(const OnboardingFinishAction &action)
{
    if (m_didFinish)
        return;
    m_didFinish = true;
    writeCompleted();
    m_window->close();
    if (std::holds_alternative<OnboardingFinishAction::OpenPanel>(action.target)) {
        if (m_callbacks.openPanel)
            m_callbacks.openPanel();
    } else if (m_callbacks.showSettings) {
        m_callbacks.showSettings(std::get<SettingsTab>(action.target));
    }
}

void OnboardingWindowController::windowWillClose()
{
    if (m_didFinish)
        return;
    m_didFinish = true;
    writeCompleted();
}

QSize OnboardingWindowController::fittedSize(QSize natural, const QRect &available, const QMargins &frame)
{
    if (available.isEmpty())
        return natural;
    const int room = available.height() - std::max(frame.top() + frame.bottom(), frameAllowance);
    return {natural.width(), std::max(1, std::min(natural.height(), room))};
}

void OnboardingWindowController::followScreen(QScreen *screen)
{
    if (screen)
        connect(screen, &QScreen::availableGeometryChanged, this, &OnboardingWindowController::fitWindowToPage,
                Qt::UniqueConnection);
    fitWindowToPage();
}

void OnboardingWindowController::fitWindowToPage()
{
    const QQuickItem *page = m_window->rootObject();
    const QSize natural = page ? QSizeF(page->implicitWidth(), page->implicitHeight()).toSize() : QSize();
    if (natural.isEmpty())
        return;
    const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QSize size = fittedSize(natural, screen ? screen->availableGeometry() : QRect(), m_window->frameMargins());
    // The page can grow after the window is on screen (a switch turns out to be there and
    // the chips wrap to a second row). A compositor may then configure the window with the
    // size it had before (KWin on Wayland does when it activates the window), and a window
    // free to take any size takes that one, cutting the buttons off. Fixed at the page's
    // size, the window tells the window manager so, and Qt holds it there whatever size a
    // configure carries. The wider bound moves first, so the window is never squeezed
    // between an old and a new bound on the way.
    if (size.width() > m_window->maximumWidth() || size.height() > m_window->maximumHeight()) {
        m_window->setMaximumSize(size);
        m_window->setMinimumSize(size);
    } else {
        m_window->setMinimumSize(size);
        m_window->setMaximumSize(size);
    }
    if (m_window->size() != size)
        m_window->resize(size);
    // Grown on screen, it stays whole there.
    if (m_window->isVisible())
        placeOnScreen(false);
}

void OnboardingWindowController::placeOnScreen(bool centre)
{
    const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen || !DesktopWindows::placesOwnWindows())
        return;
    const QRect available = screen->availableGeometry();
    // The frame's top holds the title bar, given the allowance while the frame is not known.
    const QMargins frame = m_window->frameMargins();
    const QMargins framing(frame.left(), std::max(frame.top(), frameAllowance - frame.bottom()), frame.right(),
                           frame.bottom());
    const QRect framed = m_window->geometry().marginsAdded(framing);
    const QPoint corner = DesktopWindows::centredWithin(framed.size(), centre ? available : framed, available);
    const QPoint position = corner + QPoint(framing.left(), framing.top());
    if (position != m_window->position())
        m_window->setPosition(position);
}

bool OnboardingWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}
