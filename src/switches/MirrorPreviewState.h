#pragma once

#include "platform/ProvidedSingleton.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class CameraAccess;

// Whether the camera mirror card is shown. One process-wide instance, built by its
// owner over the platform's cameras; tests build their own over a fake camera.
class MirrorPreviewState : public QObject, public ProvidedSingleton<MirrorPreviewState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)

public:
    explicit MirrorPreviewState(CameraAccess &camera, QObject *parent = nullptr);

    [[nodiscard]] bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);

    [[nodiscard]] CameraAccess &camera() const { return m_camera; }

    // Hides a shown card; otherwise makes sure of camera access and shows it.
    // Throws the mirror's SwitchError when access is refused; the card then stays hidden.
    QCoro::Task<void> toggle();

    // Asks the user for camera access; true when granted.
    QCoro::Task<bool> requestCameraAccess();

Q_SIGNALS:
    void isPresentedChanged();

private:
    QCoro::Task<void> ensureCameraAccess();

    CameraAccess &m_camera;
    bool m_isPresented = false;
};
