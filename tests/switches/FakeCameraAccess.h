#pragma once

#include "platform/CameraAccess.h"
#include "platform/CameraError.h"

#include <QPointer>
#include <QVideoSink>

#include <optional>

// A camera session that records what it was told and lets a test pull the device
// away or break it.
class FakeCameraSession : public CameraSession
{
public:
    void setVideoSink(QVideoSink *sink) override { m_sink = sink; }
    void start() override
    {
        m_running = true;
        ++startCount;
    }
    void stop() override
    {
        m_running = false;
        ++stopCount;
    }
    [[nodiscard]] bool isRunning() const override { return m_running; }
    [[nodiscard]] QVideoSink *sink() const { return m_sink; }

    void loseDevice() { Q_EMIT deviceLost(); }
    void breakDown() { Q_EMIT failed(QStringLiteral("device I/O error")); }

    int startCount = 0;
    int stopCount = 0;

private:
    QPointer<QVideoSink> m_sink;
    bool m_running = false;
};

// Cameras as a test sets them up: which exist, whether access is granted, what a
// request answers and whether opening fails.
class FakeCameraAccess : public CameraAccess
{
public:
    [[nodiscard]] QStringList cameraNames() const override { return cameras; }
    [[nodiscard]] Authorization authorization() const override { return status; }
    [[nodiscard]] QString accessGroup() const override { return group; }
    QCoro::Task<bool> requestAccess() override
    {
        ++requestCount;
        if (grantOnRequest)
            status = Authorization::authorized;
        co_return grantOnRequest;
    }
    [[nodiscard]] std::unique_ptr<CameraSession> open() override
    {
        ++openCount;
        if (cameras.isEmpty())
            throw CameraError(CameraError::Kind::noCamera);
        if (openError)
            throw *openError;
        auto session = std::make_unique<FakeCameraSession>();
        lastSession = session.get();
        return session;
    }

    QStringList cameras{QStringLiteral("Integrated Camera")};
    Authorization status = Authorization::authorized;
    bool grantOnRequest = true;
    // The group the camera's device lets in; none known when empty.
    QString group;
    std::optional<CameraError> openError;
    int requestCount = 0;
    int openCount = 0;
    QPointer<FakeCameraSession> lastSession;
};
