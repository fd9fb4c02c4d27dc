#pragma once

#include <QObject>

class QVideoSink;

// One opened camera, owned by whoever shows its picture. Frames go to the video
// sink while the session runs; the camera is released when the session is
// stopped or destroyed.
class CameraSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CameraSession() override = default;

    // Where frames go; none drops them. May change while the session runs.
    virtual void setVideoSink(QVideoSink *sink) = 0;
    // Both return at once; the camera starts and stops in the background.
    virtual void start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;

Q_SIGNALS:
    // The camera went away (unplugged, or its driver removed it) while the session had it.
    void deviceLost();
    // The camera stopped with an error of its own.
    void failed(const QString &detail);
};
