#pragma once

#include "core/SwitchID.h"
#include "platform/CameraAccess.h"
#include "settings/SettingsTab.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <variant>

class Preferences;
class QQuickView;
class QScreen;
class SwitchStore;

// How onboarding ends: the settings window on a tab, or the panel.
struct OnboardingFinishAction {
    struct OpenPanel {
        bool operator==(const OpenPanel &) const = default;
    };
    std::variant<SettingsTab, OpenPanel> target;

    bool operator==(const OnboardingFinishAction &) const = default;
};

namespace OnboardingState {

inline const QString completedKey = QStringLiteral("onboarding.completed.v1");
inline const QString highlightRowsKey = QStringLiteral("onboarding.highlightRows.v1");

// The switches the panel highlights after onboarding, until it is first hidden.
[[nodiscard]] QSet<SwitchID> highlightedSwitches();
// The starter switches the page names, in order, before leaving out those this machine lacks.
[[nodiscard]] QList<SwitchID> starterSwitches();

} // namespace OnboardingState

// What the onboarding page reads and calls: the camera's state for the Mirror row, and
// the ways out. Built by the window controller for its one page.
class OnboardingFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The onboarding window builds its flow")
    Q_PROPERTY(QString cameraSubtitle READ cameraSubtitle NOTIFY cameraStatusChanged)
    // "Open" while camera access is blocked, else "Try".
    Q_PROPERTY(QString cameraButtonTitle READ cameraButtonTitle NOTIFY cameraStatusChanged)
    // False without a camera: there is nothing to open or try.
    Q_PROPERTY(bool hasCameraAction READ hasCameraAction NOTIFY cameraStatusChanged)
    // The starter switches the panel will show: {"title", "symbol"} each, in order. A
    // switch whose desktop service answers later joins once it answers yes.
    Q_PROPERTY(QVariantList starterSwitches READ starterSwitches NOTIFY starterSwitchesChanged)
    // False where the desktop has no notification settings to open.
    Q_PROPERTY(bool canOpenDoNotDisturbSetup READ canOpenDoNotDisturbSetup CONSTANT)

public:
    struct Callbacks {
        std::function<void(const OnboardingFinishAction &)> finish;
        // The desktop's camera privacy settings; the desktop's notification settings.
        // Left empty where the desktop has no such settings to open.
        std::function<void()> openCameraSettings;
        std::function<void()> openDoNotDisturbSetup;
    };

    OnboardingFlow(SwitchStore &store, CameraAccess &camera, Callbacks callbacks, QObject *parent = nullptr);

    [[nodiscard]] CameraAccess::Authorization cameraStatus() const { return m_cameraStatus; }
    [[nodiscard]] QString cameraSubtitle() const;
    [[nodiscard]] QString cameraButtonTitle() const;
    [[nodiscard]] bool hasCameraAction() const;
    [[nodiscard]] bool canOpenDoNotDisturbSetup() const;
    [[nodiscard]] QVariantList starterSwitches() const;

    // Reads the camera's authorisation again (when the page comes on screen).
    Q_INVOKABLE void refreshCameraStatus();
    // The Mirror row: with access blocked, the camera settings; otherwise the Mirror
    // switch on and then the panel.
    Q_INVOKABLE void handleCameraAction();
    Q_INVOKABLE void openDoNotDisturbSetup();
    // "openPanel", or a settings tab's stored value.
    Q_INVOKABLE void finish(const QString &action);

    // The Mirror row's task, for tests that wait for it.
    QCoro::Task<> tryMirror();

Q_SIGNALS:
    void cameraStatusChanged();
    void starterSwitchesChanged();

private:
    [[nodiscard]] bool cameraBlocked() const;

    QPointer<SwitchStore> m_store;
    CameraAccess &m_camera;
    Callbacks m_callbacks;
    CameraAccess::Authorization m_cameraStatus;
};

// The "Welcome to Varnelo" window shown on a first launch. Onboarding ends once: the
// first finish or close writes "onboarding.completed.v1" and then
// "onboarding.highlightRows.v1"; a finish then closes the window and opens the panel or
// the settings on a tab. Later finishes and closes change nothing.
class OnboardingWindowController : public QObject
{
    Q_OBJECT

public:
    static constexpr int width = 500;
    static constexpr int initialHeight = 500;
    // Room left for the window manager's frame (a title bar) while the window does not know
    // its frame yet, so a window as tall as the screen allows still shows its title bar.
    static constexpr int frameAllowance = 40;

    // The window's size for a page of `natural` size on a screen whose usable area is
    // `available`, framed by `frame`: the whole page, or as tall as the screen leaves room
    // for with the frame, where the page then scrolls.
    [[nodiscard]] static QSize fittedSize(QSize natural, const QRect &available, const QMargins &frame);

    struct Callbacks {
        std::function<void()> openPanel;
        std::function<void(SettingsTab)> showSettings;
        std::function<void()> openCameraSettings;
        std::function<void()> openDoNotDisturbSetup;
    };

    // Everything given outlives the controller.
    OnboardingWindowController(SwitchStore &store, CameraAccess &camera, Preferences &preferences, Callbacks callbacks,
                               QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    // Centres the window when it is not on screen, then shows it in front.
    void showWindow();
    void finish(const OnboardingFinishAction &action);

    [[nodiscard]] QQuickView *window() const { return m_window.get(); }
    [[nodiscard]] OnboardingFlow *flow() const { return m_flow.get(); }
    [[nodiscard]] bool didFinish() const { return m_didFinish; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowWillClose();
    void writeCompleted();
    // Fixes the window at the page's size, or as much of it as the screen has room for,
    // whenever either changes.
    void fitWindowToPage();
    void followScreen(QScreen *screen);
    // Centres the window, frame and all, on the usable area of its screen, or keeps it whole
    // there where it is, where the app places its own windows.
    void placeOnScreen(bool centre);

    Preferences &m_preferences;
    Callbacks m_callbacks;
    bool m_didFinish = false;
    std::unique_ptr<OnboardingFlow> m_flow;
    std::unique_ptr<QQuickView> m_window;
};
