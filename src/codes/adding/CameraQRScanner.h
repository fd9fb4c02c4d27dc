#pragma once

#include "codes/adding/FrameQRReader.h"
#include "codes/adding/QRScanner.h"

#include <QObject>
#include <QPointer>
#include <QVideoSink>

#include <memory>

class CameraAccess;
class CameraSession;
class Clock;

// The camera QR scanner on the machine's default camera. Its frames go to the frame
// reader, which reads at most five a second off the main thread, and to the preview
// sink the camera window shows. The session stays set up after stop(), so a stopped
// scanner starts again without setting up anew.
class CameraQRScanner : public QObject, public QRScanner
{
    Q_OBJECT

public:
    // `camera` and `clock` must outlive the scanner; `clock` must answer from any thread.
    CameraQRScanner(CameraAccess &camera, Clock &clock, QObject *parent = nullptr);
    ~CameraQRScanner() override;

    QCoro::Task<> start() override;
    void stop() override;

    [[nodiscard]] bool isConfigured() const { return m_session != nullptr; }
    [[nodiscard]] bool isRunning() const { return m_isRunning; }

    // Where the live picture goes; none shows nothing.
    void setPreviewSink(QVideoSink *sink);
    [[nodiscard]] QVideoSink *previewSink() const { return m_preview; }

    [[nodiscard]] FrameQRReader &frameReader() { return *m_reader; }

Q_SIGNALS:
    // The running camera stopped by itself: `detail` is the device's error, empty when
    // the camera went away.
    void failed(const QString &detail);

private:
    QCoro::Task<> ensureAccess();
    void configure();
    void deliver(const QStringList &payloads);

    CameraAccess &m_camera;
    QVideoSink m_frames;
    QPointer<QVideoSink> m_preview;
    std::unique_ptr<CameraSession> m_session;
    bool m_isRunning = false;
    // Last, so it is gone (its reads finished) before anything it reports to.
    std::unique_ptr<FrameQRReader> m_reader;
};
