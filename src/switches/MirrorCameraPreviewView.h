#pragma once

#include "switches/MirrorPreviewState.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CameraSession;

// The camera behind one mirror card. Each card makes its own: the camera is opened
// and started when the card is created and released when it goes away, so it runs
// only while the card is on screen, and it stops as soon as the mirror is turned
// off, even while the card is still fading out. When there is no picture to show,
// errorText says why, and the card shows it instead of a black frame.
class MirrorCameraPreviewView : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Whose cameras it opens and whose hiding stops it; QML sets it to the MirrorPreviewState singleton.
    Q_PROPERTY(MirrorPreviewState *previewState READ previewState WRITE setPreviewState NOTIFY previewStateChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    // QML creates it this way, sets previewState and starts it once the card is complete.
    explicit MirrorCameraPreviewView(QObject *parent = nullptr);
    // Over `state` and its cameras, which must outlive the view; nothing runs until start().
    explicit MirrorCameraPreviewView(MirrorPreviewState &state, QObject *parent = nullptr);
    ~MirrorCameraPreviewView() override;

    [[nodiscard]] MirrorPreviewState *previewState() const { return m_state; }
    // The cameras are the state's at the first start(); a later state only decides when it stops.
    void setPreviewState(MirrorPreviewState *state);

    [[nodiscard]] QVideoSink *videoSink() const { return m_videoSink; }
    void setVideoSink(QVideoSink *sink);
    // Empty while the picture can be shown.
    [[nodiscard]] QString errorText() const { return m_errorText; }
    [[nodiscard]] bool isRunning() const { return m_isRunning; }

    // Opens the camera on first call and starts it; a failure (or no previewState) only sets errorText.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void previewStateChanged();
    void videoSinkChanged();
    void errorTextChanged();
    void isRunningChanged();

private:
    void fail(const QString &text);
    void setRunning(bool running);

    QPointer<MirrorPreviewState> m_state;
    QMetaObject::Connection m_hidingStops;
    std::unique_ptr<CameraSession> m_session;
    QPointer<QVideoSink> m_videoSink;
    QString m_errorText;
    bool m_isRunning = false;
    bool m_opened = false;
};
