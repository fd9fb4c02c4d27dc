#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class CameraAccess;
class QJSEngine;
class QQmlEngine;

// Whether the camera mirror card is shown. One process-wide instance, shared();
// tests build their own over a fake camera.
class MirrorPreviewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)

public:
    explicit MirrorPreviewState(CameraAccess &camera, QObject *parent = nullptr);

    // Created on first use over the platform's cameras; the application object owns it.
    static MirrorPreviewState &shared();
    // Hands shared() to a QML engine, which must not delete it.
    static MirrorPreviewState *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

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
