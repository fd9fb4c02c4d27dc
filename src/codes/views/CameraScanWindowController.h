#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

class AddAccountFlow;
class CameraAccess;
class CameraQRScanner;
class CameraScanState;
class Clock;
class ImportReviewModel;
class QQmlEngine;

// The small window "Move from Google Authenticator" that stays above other windows while
// the camera reads the export's QR codes one after another. Each opening gets a new
// window, scanner and camera state; every payload goes to the flow. Closing the window,
// by its close button or close(), stops the camera and tells the flow. A camera that
// finishes starting after its window closed is stopped at once: no camera outlives its
// window. Main thread.
class CameraScanWindowController : public QObject
{
    Q_OBJECT

public:
    // `flow`, `camera` and `clock` outlive the controller. `settingsUrl` is the desktop's
    // camera privacy page, or empty where the desktop has none.
    CameraScanWindowController(AddAccountFlow &flow, CameraAccess &camera, Clock &clock, QUrl settingsUrl = {},
                               QObject *parent = nullptr);
    ~CameraScanWindowController() override;

    // Opens the window for `model`, or brings the open one to the front showing it; the
    // camera keeps running and its state stays. Returns at once; the camera starts later.
    void show(ImportReviewModel *model);
    // Closes the window if it is open, with the same teardown as its close button.
    void close();

    [[nodiscard]] bool isOpen() const { return m_window != nullptr; }
    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    [[nodiscard]] CameraScanState *state() const { return m_state.get(); }
    [[nodiscard]] CameraQRScanner *scanner() const { return m_scanner.get(); }

private:
    void windowClosed();

    AddAccountFlow &m_flow;
    CameraAccess &m_camera;
    Clock &m_clock;
    QUrl m_settingsUrl;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    // A closed window until its deferred deletion; it goes before the engine it was made in.
    QPointer<QQuickWindow> m_closedWindow;
    // Shared with its start task, which must still be able to stop it after a close.
    std::shared_ptr<CameraQRScanner> m_scanner;
    std::shared_ptr<CameraScanState> m_state;
};
