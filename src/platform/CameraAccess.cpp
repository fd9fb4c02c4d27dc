#include "platform/CameraAccess.h"

#include "platform/CameraError.h"

#if defined(Q_OS_LINUX)
#include "platform/linux/QtMultimediaCameraAccess.h"
#endif

namespace {

#if !defined(Q_OS_LINUX)
// Where no camera implementation is built, the machine has no camera to offer.
class MissingCameraAccess : public CameraAccess
{
public:
    [[nodiscard]] QStringList cameraNames() const override { return {}; }
    [[nodiscard]] Authorization authorization() const override { return Authorization::denied; }
    QCoro::Task<bool> requestAccess() override { co_return false; }
    [[nodiscard]] std::unique_ptr<CameraSession> open() override { throw CameraError(CameraError::Kind::noCamera); }
};
#endif

} // namespace

CameraAccess &CameraAccess::standard()
{
#if defined(Q_OS_LINUX)
    static QtMultimediaCameraAccess instance;
#else
    static MissingCameraAccess instance;
#endif
    return instance;
}
