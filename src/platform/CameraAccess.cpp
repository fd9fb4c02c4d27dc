#include "platform/CameraAccess.h"

#include "platform/CameraError.h"

#if defined(Q_OS_LINUX)
#include "platform/linux/QtMultimediaCameraAccess.h"
#endif

namespace {

// A machine without a camera, as a test run sees it: nothing to allow or refuse, and
// opening reports the missing camera, as the platform's own access does on such a machine.
class CameralessAccess : public CameraAccess
{
public:
    [[nodiscard]] QStringList cameraNames() const override { return {}; }
    [[nodiscard]] Authorization authorization() const override { return Authorization::noCamera; }
    QCoro::Task<bool> requestAccess() override { co_return false; }
    [[nodiscard]] std::unique_ptr<CameraSession> open() override { throw CameraError(CameraError::Kind::noCamera); }
};

#if !defined(Q_OS_LINUX)
// Where no camera implementation is built, the machine has no camera to offer.
class MissingCameraAccess : public CameraAccess
{
public:
    [[nodiscard]] QStringList cameraNames() const override { return {}; }
    [[nodiscard]] Authorization authorization() const override { return Authorization::noCamera; }
    QCoro::Task<bool> requestAccess() override { co_return false; }
    [[nodiscard]] std::unique_ptr<CameraSession> open() override { throw CameraError(CameraError::Kind::noCamera); }
};
#endif

} // namespace

std::unique_ptr<CameraAccess> makeCameraAccess(Facilities facilities)
{
    if (facilities == Facilities::inMemory)
        return std::make_unique<CameralessAccess>();
#if defined(Q_OS_LINUX)
    return std::make_unique<QtMultimediaCameraAccess>();
#else
    return std::make_unique<MissingCameraAccess>();
#endif
}
