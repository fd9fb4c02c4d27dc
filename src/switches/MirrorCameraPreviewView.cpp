/*
 * Runs the camera session behind one mirror card. The first start() opens a session from the
 * preview state's cameras, and later calls only restart it. stop() pauses the session, while
 * fail() releases it and puts a sentence in errorText. After a failed open or a lost device, the
 * view never opens another session. Hiding the preview state stops the session.
 */
#include "switches/MirrorCameraPreviewView.h"

#include "platform/CameraAccess.h"
#include "platform/CameraError.h"
#include "switches/Logging.h"
#include "switches/MirrorPreviewError.h"
#include "switches/MirrorPreviewState.h"

MirrorCameraPreviewView::MirrorCameraPreviewView(QObject *parent)
    : QObject(parent)
{}

MirrorCameraPreviewView::MirrorCameraPreviewView(MirrorPreviewState &state, QObject *parent)
    : QObject(parent)
{
    setPreviewState(&state);
}

MirrorCameraPreviewView::~MirrorCameraPreviewView()
{
    stop();
}

void MirrorCameraPreviewView::setPreviewState(MirrorPreviewState *state)
{
    if (m_state == state)
        return;
    // The old state's hiding watch is dropped before the new state is watched, so only the current
    // state's hiding stops this view.
    disconnect(m_hidingStops);
    m_state = state;
    if (state) {
        m_hidingStops = connect(state, &MirrorPreviewState::isPresentedChanged, this, [this, state] {
            if (!state->isPresented())
                stop();
        });
    }
    Q_EMIT previewStateChanged();
}

void MirrorCameraPreviewView::setVideoSink(QVideoSink *sink)
{
    if (m_videoSink == sink)
        return;
    m_videoSink = sink;
    // Before the first start() there is no session, and start() hands it the sink at that point.
    if (m_session)
        m_session->setVideoSink(sink);
    Q_EMIT videoSinkChanged();
}

void MirrorCameraPreviewView::start()
{
    if (m_isRunning)
        return;
    // One session per view: a view that failed stays failed, and a new card tries again.
    if (m_opened && !m_session)
        return;
    if (!m_opened) {
        m_opened = true;
        // m_opened is already set, so with no state, every later start() returns without trying
        // again.
        if (!m_state) {
            qCWarning(lcMirror) << "camera preview not started: no mirror state was given";
            fail(MirrorPreviewError::description(MirrorPreviewError::Case::cannotUseCamera));
            return;
        }
        try {
            m_session = m_state->camera().open();
        } catch (const CameraError &error) {
            qCWarning(lcMirror) << "camera preview not started:" << error.what();
            // Only a CameraError of kind noCamera reads as a missing camera; any other failure
            // gets the general sentence.
            fail(MirrorPreviewError::description(error.kind() == CameraError::Kind::noCamera
                                                     ? MirrorPreviewError::Case::noCamera
                                                     : MirrorPreviewError::Case::cannotUseCamera));
            return;
        } catch (const std::exception &error) {
            qCWarning(lcMirror) << "camera preview not started:" << error.what();
            fail(MirrorPreviewError::description(MirrorPreviewError::Case::cannotUseCamera));
            return;
        }
        // A lost device or a session failure goes through fail(), which releases the session, so
        // any later start() returns early.
        connect(m_session.get(), &CameraSession::deviceLost, this,
                [this] { fail(MirrorPreviewError::description(MirrorPreviewError::Case::noCamera)); });
        connect(m_session.get(), &CameraSession::failed, this, [this](const QString &detail) {
            qCWarning(lcMirror) << "camera preview stopped:" << detail;
            fail(MirrorPreviewError::description(MirrorPreviewError::Case::cannotUseCamera));
        });
        m_session->setVideoSink(m_videoSink);
    }
    m_session->start();
    setRunning(true);
}

void MirrorCameraPreviewView::stop()
{
    if (!m_isRunning)
        return;
    if (m_session)
        m_session->stop();
    setRunning(false);
}

void MirrorCameraPreviewView::fail(const QString &text)
{
    // The camera is released at once: a broken or vanished device is not kept open.
    if (m_session) {
        m_session->stop();
        // The session is deleted on the event loop rather than at once, because fail() may be
        // running inside one of that session's own signals.
        m_session.release()->deleteLater();
    }
    setRunning(false);
    // setRunning(false) has already run, so an unchanged text only skips the signal.
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void MirrorCameraPreviewView::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged();
}
