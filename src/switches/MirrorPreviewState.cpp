#include "switches/MirrorPreviewState.h"

#include "core/SwitchError.h"
#include "platform/CameraAccess.h"

#include <QPointer>

namespace {

// Here the camera's device file decides, through its owner, group and mode: no privacy
// setting of the desktop changes it. Membership of the group that owns the device does,
// from the next sign-in.
SwitchError cameraAccessError(const QString &group)
{
    return SwitchError(
        SwitchID::mirror, QStringLiteral("Varnelo doesn't have camera access."),
        group.isEmpty()
            ? QStringLiteral("Give your account read and write access to the camera's device, then try Mirror again.")
            : QStringLiteral("Add your account to the %1 group, which owns the camera, then sign in again and try "
                             "Mirror again.")
                  .arg(group));
}

} // namespace

MirrorPreviewState::MirrorPreviewState(CameraAccess &camera, QObject *parent)
    : QObject(parent)
    , m_camera(camera)
{}

void MirrorPreviewState::setPresented(bool presented)
{
    if (m_isPresented == presented)
        return;
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}

QCoro::Task<void> MirrorPreviewState::toggle()
{
    if (m_isPresented) {
        setPresented(false);
        co_return;
    }
    QPointer<MirrorPreviewState> self(this);
    co_await ensureCameraAccess();
    if (!self)
        co_return;
    setPresented(true);
}

QCoro::Task<void> MirrorPreviewState::ensureCameraAccess()
{
    switch (m_camera.authorization()) {
    case CameraAccess::Authorization::authorized:
    case CameraAccess::Authorization::noCamera: // the preview shows the missing camera
        co_return;
    case CameraAccess::Authorization::notDetermined: {
        // Read before the wait: this object may be gone after it.
        const QString group = m_camera.accessGroup();
        // Awaited into a local: this compiler leaks the frame of a co_await written
        // inside a condition, and crashes resuming it when the task suspends.
        const bool granted = co_await requestCameraAccess();
        if (granted)
            co_return;
        throw cameraAccessError(group);
    }
    case CameraAccess::Authorization::denied:
        break;
    }
    throw cameraAccessError(m_camera.accessGroup());
}

QCoro::Task<bool> MirrorPreviewState::requestCameraAccess()
{
    co_return co_await m_camera.requestAccess();
}
