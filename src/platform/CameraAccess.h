#pragma once

#include "platform/CameraSession.h"
#include "platform/Facilities.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>

// The machine's cameras, as the mirror preview needs them: whether there is one,
// whether the application may use it, and a session on the default one.
class CameraAccess
{
public:
    // `noCamera`: there is no video input device, so there is nothing to allow or refuse.
    enum class Authorization { authorized, notDetermined, denied, noCamera };

    virtual ~CameraAccess() = default;

    // Names of the video input devices, the default one first; empty without a camera.
    [[nodiscard]] virtual QStringList cameraNames() const = 0;
    [[nodiscard]] bool hasCamera() const { return !cameraNames().isEmpty(); }

    [[nodiscard]] virtual Authorization authorization() const = 0;
    // The group whose members may use the default camera, for the advice to a user it
    // refuses; empty where no group is known to grant it.
    [[nodiscard]] virtual QString accessGroup() const { return {}; }
    // Asks the user for access while the answer is not determined; true when granted.
    virtual QCoro::Task<bool> requestAccess() = 0;

    // A configured, not yet started session on the default camera. Throws CameraError.
    [[nodiscard]] virtual std::unique_ptr<CameraSession> open() = 0;
};

// The platform's cameras; under the test harness a machine without one, so a test run
// never opens the user's camera.
[[nodiscard]] std::unique_ptr<CameraAccess> makeCameraAccess(Facilities facilities);
