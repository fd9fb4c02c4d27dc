#include "switches/MirrorPreviewState.h"

#include "core/SwitchError.h"
#include "platform/CameraAccess.h"

#include <QPointer>

namespace {

SwitchError cameraAccessError()
{
    return SwitchError(SwitchID::mirror, QStringLiteral("Varnelo doesn't have camera access."),
                       QStringLiteral("Allow camera access in the desktop's privacy settings, then try Mirror again."));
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
        // Awaited into a local: this compiler leaks the frame of a co_await written
        // inside a condition, and crashes resuming it when the task suspends.
        const bool granted = co_await requestCameraAccess();
        if (granted)
            co_return;
        throw cameraAccessError();
    }
    case CameraAccess::Authorization::denied:
        break;
    }
    throw cameraAccessError();
}

QCoro::Task<bool> MirrorPreviewState::requestCameraAccess()
{
    co_return co_await m_camera.requestAccess();
}
