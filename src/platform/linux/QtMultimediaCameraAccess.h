#pragma once

#include "platform/CameraAccess.h"

// The cameras through Qt Multimedia. Linux has no camera permission to ask for:
// a camera whose device node the user may not open counts as refused, and no
// prompt is ever shown.
class QtMultimediaCameraAccess : public CameraAccess
{
public:
    [[nodiscard]] QStringList cameraNames() const override;
    [[nodiscard]] Authorization authorization() const override;
    [[nodiscard]] QString accessGroup() const override;
    QCoro::Task<bool> requestAccess() override;
    [[nodiscard]] std::unique_ptr<CameraSession> open() override;

    // The name of the group that owns the device node at `path` when the node lets that
    // group read and write it; empty otherwise, or when the node or group cannot be read.
    [[nodiscard]] static QString grantingGroup(const QByteArray &path);
};
