#include "platform/linux/QtMultimediaCameraAccess.h"

#include "platform/linux/Logging.h"

#include <QDir>
#include <QDirIterator>

#include "platform/CameraError.h"

#include <QCamera>
#include <QCameraDevice>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Cameras reach the media backend as V4L2 device nodes. Without any node there is no
// camera, and the backend, slow to start, is not woken just to say so. The names are
// compared as they are: a name filter would compile a pattern on every launch.
bool anyVideoDeviceNode()
{
    QDirIterator nodes(QStringLiteral("/dev"), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (nodes.hasNext()) {
        nodes.next();
        if (nodes.fileName().startsWith(QLatin1String("video")))
            return true;
    }
    return false;
}

// The system's default camera, else the first one listed; null without any.
QCameraDevice defaultCamera()
{
    if (!anyVideoDeviceNode())
        return {};
    const QCameraDevice preferred = QMediaDevices::defaultVideoInput();
    if (!preferred.isNull())
        return preferred;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    return inputs.isEmpty() ? QCameraDevice() : inputs.first();
}

// Whether the device node behind `camera` refuses this user. Backends name a V4L2
// camera by its node ("/dev/video0"); a camera named otherwise is left to the
// session to report.
bool deviceNodeRefusesAccess(const QCameraDevice &camera)
{
    const QByteArray id = camera.id();
    if (!id.startsWith('/'))
        return false;
    // Checked without opening the node, which on some cameras powers the sensor up.
    if (::access(id.constData(), R_OK | W_OK) == 0)
        return false;
    return errno == EACCES || errno == EPERM;
}

class QtMultimediaCameraSession : public CameraSession
{
public:
    explicit QtMultimediaCameraSession(const QCameraDevice &device)
        : m_device(device)
        , m_camera(new QCamera(device, this))
        , m_devices(new QMediaDevices(this))
    {
        m_capture.setCamera(m_camera);
        QObject::connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
            qCWarning(lcCamera) << "camera error:" << text;
            Q_EMIT failed(text);
        });
        // A camera that stops by itself while it should run was taken away or broke.
        QObject::connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
            if (active || !m_running)
                return;
            if (isDeviceGone())
                Q_EMIT deviceLost();
            else
                Q_EMIT failed(m_camera->errorString());
        });
        QObject::connect(m_devices, &QMediaDevices::videoInputsChanged, this, [this] {
            if (isDeviceGone()) {
                qCInfo(lcCamera) << "camera removed:" << m_device.description();
                Q_EMIT deviceLost();
            }
        });
    }

    ~QtMultimediaCameraSession() override { stop(); }

    [[nodiscard]] QString setupError() const
    {
        return m_camera->error() == QCamera::NoError ? QString() : m_camera->errorString();
    }

    void setVideoSink(QVideoSink *sink) override { m_capture.setVideoSink(sink); }

    void start() override
    {
        if (m_running)
            return;
        m_running = true;
        m_camera->start();
    }

    void stop() override
    {
        if (!m_running)
            return;
        m_running = false;
        m_camera->stop();
    }

    [[nodiscard]] bool isRunning() const override { return m_running; }

private:
    [[nodiscard]] bool isDeviceGone() const { return !QMediaDevices::videoInputs().contains(m_device); }

    QCameraDevice m_device;
    QMediaCaptureSession m_capture;
    QCamera *m_camera;
    QMediaDevices *m_devices;
    bool m_running = false;
};

} // namespace

QStringList QtMultimediaCameraAccess::cameraNames() const
{
    const QCameraDevice preferred = defaultCamera();
    QStringList names;
    if (preferred.isNull())
        return names;
    names.append(preferred.description());
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &device : inputs) {
        if (device != preferred)
            names.append(device.description());
    }
    return names;
}

CameraAccess::Authorization QtMultimediaCameraAccess::authorization() const
{
    const QCameraDevice camera = defaultCamera();
    if (camera.isNull())
        return Authorization::noCamera;
    if (deviceNodeRefusesAccess(camera))
        return Authorization::denied;
    return Authorization::authorized;
}

QString QtMultimediaCameraAccess::accessGroup() const
{
    const QCameraDevice camera = defaultCamera();
    return camera.isNull() ? QString() : grantingGroup(camera.id());
}

QString QtMultimediaCameraAccess::grantingGroup(const QByteArray &path)
{
    if (!path.startsWith('/'))
        return {};
    struct stat node = {};
    if (::stat(path.constData(), &node) != 0)
        return {};
    if ((node.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    const long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct group entry = {};
    struct group *found = nullptr;
    // A group with many members needs more room than the system suggests.
    while (::getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    return found ? QString::fromLocal8Bit(found->gr_name) : QString();
}

QCoro::Task<bool> QtMultimediaCameraAccess::requestAccess()
{
    // Nothing to ask: the answer is already fixed by the device node's permissions.
    co_return authorization() == Authorization::authorized;
}

std::unique_ptr<CameraSession> QtMultimediaCameraAccess::open()
{
    const QCameraDevice camera = defaultCamera();
    if (camera.isNull())
        throw CameraError(CameraError::Kind::noCamera);
    if (deviceNodeRefusesAccess(camera))
        throw CameraError(CameraError::Kind::refused, qt_error_string(EACCES));
    auto session = std::make_unique<QtMultimediaCameraSession>(camera);
    if (const QString error = session->setupError(); !error.isEmpty())
        throw CameraError(CameraError::Kind::cannotOpen, error);
    return session;
}
