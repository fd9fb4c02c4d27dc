#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the camera window's preview area shows, set by the window's controller: black
// while the camera starts, the picture while it runs, or why there is none. Where the
// desktop has a camera privacy page, `settingsUrl` names it; otherwise it is empty and
// the screen offers no button.
class CameraScanState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the camera window's controller")
    Q_PROPERTY(Camera camera READ camera NOTIFY cameraChanged)
    // The camera state by name, for the views: "starting", "running", "denied" or "unavailable".
    Q_PROPERTY(QString cameraName READ cameraName NOTIFY cameraChanged)
    // While unavailable: the device's own error where a camera was there but failed,
    // else empty (no camera at all).
    Q_PROPERTY(QString detail READ detail NOTIFY cameraChanged)
    Q_PROPERTY(QUrl settingsUrl READ settingsUrl CONSTANT)
    // Whether there is such a page to offer.
    Q_PROPERTY(bool hasSettings READ hasSettings CONSTANT)

public:
    enum class Camera { starting, running, denied, unavailable };
    Q_ENUM(Camera)

    explicit CameraScanState(QUrl settingsUrl, QObject *parent = nullptr)
        : QObject(parent)
        , m_settingsUrl(std::move(settingsUrl))
    {}

    // The longest device error shown; the rest is cut.
    static constexpr qsizetype detailLimit = 200;

    [[nodiscard]] Camera camera() const { return m_camera; }
    [[nodiscard]] const QString &detail() const { return m_detail; }
    void setCamera(Camera camera, const QString &detail = {})
    {
        const QString shown = camera == Camera::unavailable ? detail.trimmed().left(detailLimit) : QString();
        if (m_camera == camera && m_detail == shown)
            return;
        m_camera = camera;
        m_detail = shown;
        Q_EMIT cameraChanged();
    }
    [[nodiscard]] QString cameraName() const
    {
        switch (m_camera) {
        case Camera::starting:
            return QStringLiteral("starting");
        case Camera::running:
            return QStringLiteral("running");
        case Camera::denied:
            return QStringLiteral("denied");
        case Camera::unavailable:
            return QStringLiteral("unavailable");
        }
        return {};
    }
    [[nodiscard]] const QUrl &settingsUrl() const { return m_settingsUrl; }
    [[nodiscard]] bool hasSettings() const { return m_settingsUrl.isValid(); }

Q_SIGNALS:
    void cameraChanged();

private:
    Camera m_camera = Camera::starting;
    QString m_detail;
    QUrl m_settingsUrl;
};
