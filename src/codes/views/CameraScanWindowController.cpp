#include "codes/views/CameraScanWindowController.h"

#include "codes/adding/AddAccountFlow.h"
#include "codes/adding/CameraQRScanner.h"
#include "codes/model/ImportReviewModel.h"
#include "codes/views/CameraScanState.h"
#include "look/DarkScheme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QVideoSink>

namespace {

const QUrl kWindowUrl(QStringLiteral("qrc:/qt-project.org/imports/Varnelo/Codes/CameraScanWindow.qml"));

// Starts the camera and records how that went. It holds the scanner and the state
// itself, so a window closed meanwhile leaves both alive until the start has returned;
// `isCurrent` then says whether the scanner still belongs to an open window.
QCoro::Task<> startCamera(std::shared_ptr<CameraQRScanner> scanner, std::shared_ptr<CameraScanState> state,
                          std::function<bool(const CameraQRScanner *)> isCurrent)
{
    CameraScanState::Camera outcome = CameraScanState::Camera::running;
    QString detail;
    try {
        QCoro::Task<> starting = scanner->start();
        co_await std::move(starting);
    } catch (const QRScanner::CameraError &error) {
        outcome = error.kind() == QRScanner::CameraError::Kind::denied ? CameraScanState::Camera::denied
                                                                       : CameraScanState::Camera::unavailable;
        detail = error.detail();
    } catch (const std::exception &) {
        outcome = CameraScanState::Camera::unavailable;
    }
    // A failure reported while it started is not undone by the start returning.
    if (state->camera() == CameraScanState::Camera::starting || outcome != CameraScanState::Camera::running)
        state->setCamera(outcome, detail);
    if (!isCurrent(scanner.get()))
        scanner->stop();
}

} // namespace

CameraScanWindowController::CameraScanWindowController(AddAccountFlow &flow, CameraAccess &camera, Clock &clock,
                                                       QUrl settingsUrl, QObject *parent)
    : QObject(parent)
    , m_flow(flow)
    , m_camera(camera)
    , m_clock(clock)
    , m_settingsUrl(std::move(settingsUrl))
{}

CameraScanWindowController::~CameraScanWindowController()
{
    if (m_scanner)
        m_scanner->stop();
    delete m_window.data();
    delete m_closedWindow.data();
}

void CameraScanWindowController::show(ImportReviewModel *model)
{
    if (m_window && m_scanner) {
        m_window->setProperty("model", QVariant::fromValue<QObject *>(model));
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
        return;
    }

    auto scanner = std::make_shared<CameraQRScanner>(m_camera, m_clock);
    auto state = std::make_shared<CameraScanState>(m_settingsUrl);
    // A camera that fails once running shows why instead of a black picture.
    connect(scanner.get(), &CameraQRScanner::failed, state.get(), [state = state.get()](const QString &detail) {
        state->setCamera(CameraScanState::Camera::unavailable, detail);
    });
    QPointer<AddAccountFlow> flow(&m_flow);
    scanner->onPayload = [flow](const QString &payload) {
        if (flow)
            flow->scanned(payload);
    };

    if (!m_engine)
        m_engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(m_engine.get(), kWindowUrl);
    QObject *object = component.createWithInitialProperties({
        {QStringLiteral("model"), QVariant::fromValue<QObject *>(model)},
        {QStringLiteral("scanState"), QVariant::fromValue<QObject *>(state.get())},
    });
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qWarning("The camera window failed to load: %s", qPrintable(component.errorString()));
        delete object;
        return;
    }
    DarkScheme::apply(window);
    if (auto *preview = window->findChild<QObject *>(QStringLiteral("cameraPreview")))
        scanner->setPreviewSink(preview->property("videoSink").value<QVideoSink *>());

    m_scanner = scanner;
    m_state = state;
    m_window = window;
    // Its close button and close() both hide it first.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            windowClosed();
    });
    // Centred on the screen the pointer is on (else the primary one); left alone, a
    // window without a window manager opens in the corner.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->raise();
    window->requestActivate();

    QPointer<CameraScanWindowController> self(this);
    startCamera(scanner, state,
                [self](const CameraQRScanner *started) { return self && self->m_scanner.get() == started; });
}

void CameraScanWindowController::close()
{
    if (m_window)
        m_window->close();
}

void CameraScanWindowController::windowClosed()
{
    if (!m_window)
        return;
    if (m_scanner) {
        m_scanner->stop();
        m_scanner->setPreviewSink(nullptr);
    }
    m_scanner.reset();
    QQuickWindow *window = m_window;
    m_window = nullptr;
    window->disconnect(this);
    window->hide();
    // The screen reads the state until the window is gone, whatever the next opening does.
    connect(window, &QObject::destroyed, [keep = m_state] {});
    m_closedWindow = window;
    window->deleteLater();
    m_flow.cameraClosed();
}
