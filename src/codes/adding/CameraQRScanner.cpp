#include "codes/adding/CameraQRScanner.h"

#include "platform/CameraAccess.h"
#include "platform/CameraError.h"
#include "platform/CameraSession.h"

#include <QPointer>

CameraQRScanner::CameraQRScanner(CameraAccess &camera, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_camera(camera)
{
    // Called on the reader's thread; the payloads cross to this object's thread, and a
    // scanner gone meanwhile takes the queued call with it.
    m_reader = std::make_unique<FrameQRReader>(clock, [this](const QStringList &payloads) {
        QMetaObject::invokeMethod(
            this, [this, payloads] { deliver(payloads); }, Qt::QueuedConnection);
    });
    // Frames may arrive on the camera's own thread; the reader takes them from any.
    connect(
        &m_frames, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { m_reader->offer(frame); },
        Qt::DirectConnection);
    connect(&m_frames, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (m_preview)
            m_preview->setVideoFrame(frame);
    });
}

CameraQRScanner::~CameraQRScanner()
{
    // The camera stops before the reader goes, so no frame reaches a reader being torn down.
    m_session.reset();
    m_reader.reset();
}

void CameraQRScanner::setPreviewSink(QVideoSink *sink)
{
    m_preview = sink;
}

QCoro::Task<> CameraQRScanner::start()
{
    if (m_isRunning)
        co_return;
    QPointer<CameraQRScanner> self(this);
    QCoro::Task<> access = ensureAccess();
    co_await std::move(access);
    if (!self || m_isRunning)
        co_return;
    if (!m_session)
        configure();
    m_isRunning = true;
    m_session->start();
}

QCoro::Task<> CameraQRScanner::ensureAccess()
{
    switch (m_camera.authorization()) {
    case CameraAccess::Authorization::authorized:
    case CameraAccess::Authorization::noCamera: // opening reports the missing camera
        co_return;
    case CameraAccess::Authorization::notDetermined: {
        QCoro::Task<bool> asking = m_camera.requestAccess();
        const bool granted = co_await std::move(asking);
        if (granted)
            co_return;
        break;
    }
    case CameraAccess::Authorization::denied:
        break;
    }
    throw CameraError(CameraError::Kind::denied);
}

void CameraQRScanner::configure()
{
    std::unique_ptr<CameraSession> session;
    try {
        session = m_camera.open();
    } catch (const ::CameraError &error) {
        // A device this user may not open is a refusal; no device is unavailable, and so
        // is a device that failed for any other reason, which says why.
        switch (error.kind()) {
        case ::CameraError::Kind::refused:
            throw QRScanner::CameraError(QRScanner::CameraError::Kind::denied);
        case ::CameraError::Kind::noCamera:
            throw QRScanner::CameraError(QRScanner::CameraError::Kind::unavailable);
        case ::CameraError::Kind::cannotOpen:
            break;
        }
        throw QRScanner::CameraError(QRScanner::CameraError::Kind::unavailable, error.detail());
    }
    if (!session)
        throw QRScanner::CameraError(QRScanner::CameraError::Kind::unavailable);
    session->setVideoSink(&m_frames);
    // Most devices report a failure only once they try to run; a camera unplugged while
    // running is gone as if there were none.
    connect(session.get(), &CameraSession::failed, this, [this](const QString &detail) {
        if (m_isRunning)
            Q_EMIT failed(detail);
    });
    connect(session.get(), &CameraSession::deviceLost, this, [this] {
        if (m_isRunning)
            Q_EMIT failed(QString());
    });
    m_session = std::move(session);
}

void CameraQRScanner::stop()
{
    if (!m_isRunning)
        return;
    m_isRunning = false;
    m_session->stop();
}

void CameraQRScanner::deliver(const QStringList &payloads)
{
    for (const QString &payload : payloads) {
        // A frame read before stop() delivers nothing after it.
        if (!m_isRunning || !onPayload)
            return;
        onPayload(payload);
    }
}
