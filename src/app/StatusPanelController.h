#pragma once

#include "app/StatusItemLook.h"
#include "codes/adding/GoogleImportPresenting.h"
#include "codes/views/CameraScanWindowController.h"
#include "core/PanelPresence.h"
#include "core/SwitchListModel.h"
#include "panel/PanelTabState.h"
#include "platform/Cancellation.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalClickMonitor.h"
#include "platform/Preferences.h"
#include "platform/TrayHosts.h"
#include "platform/UsableArea.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class ChangeNotifications;
class QQmlEngine;
class QEasingCurve;
class QPropertyAnimation;
class QQuickView;
class QWindow;
class StatusItem;
class SwitchStore;

// The one owner of Varnelo's presence on the desktop: the status item, the floating
// panel window that drops down from it, and the PanelPresence the panel's views read.
// It keeps the item's look current, opens, places, sizes, fades and closes the panel,
// and refreshes the live state behind the panel each time it opens.
//
// It is also how the add-account flow shows the panel and the camera-scan window: the
// window's controller is made on first use and kept for the run.
//
// Main thread only. Lives as long as the process.
class StatusPanelController : public QObject, public GoogleImportPresenting
{
    Q_OBJECT
    Q_INTERFACES(GoogleImportPresenting)

public:
    // What the controller reads from, and tells, the subsystems around it. Every
    // default answers "nothing": no countdown, no pills, no badge, nothing to refresh.
    struct Sources {
        std::function<qint64()> pomodoroRemainingSeconds = [] { return qint64(0); };
        // None while deploy watching is off, whatever the deployments.
        std::function<DeployPills()> deployPills = [] { return DeployPills{}; };
        std::function<std::optional<UsageBadge>()> usageBadge = [] { return std::optional<UsageBadge>(); };
        // Deploy watching's state for the Development card; none leaves its deploys out.
        QObject *deploys = nullptr;

        // An unlock of the codes is asking the device owner.
        std::function<bool()> codesIsUnlocking = [] { return false; };
        // How many system pickers or open panels the codes have up over the panel.
        std::function<int()> codesPresentationDepth = [] { return 0; };
        // The panel left its Codes tab: an unlock prompt the tab put up over it goes.
        std::function<void()> codesTabLeft = [] {};
        // Restarts the codes' auto-lock timer.
        std::function<void()> codesNoteActivity = [] {};

        std::function<bool()> mirrorIsPresented = [] { return false; };
        std::function<void()> hideMirror = [] {};
        std::function<void()> hideLocalhostList = [] {};
        // Each refresh is cancelled by the next opening of the panel or by its closing,
        // which ends the tools it is running.
        std::function<QCoro::Task<>(CancellationToken)> refreshNetwork = [](CancellationToken) -> QCoro::Task<> {
            co_return;
        };
        std::function<QCoro::Task<>(CancellationToken)> refreshLocalhost = [](CancellationToken) -> QCoro::Task<> {
            co_return;
        };

        // Whether the tab picker takes room at the top of the panel; unset, the
        // controller reads it from its own preferences.
        std::function<bool()> showsPicker;
        // The footer's "Check for Updates…".
        std::function<void()> checkForUpdates = [] {};

        // Readies the panel's engine before its view loads (image providers).
        std::function<void(QQmlEngine &)> prepareEngine = [](QQmlEngine &) {};
        // The camera-scan window's controller, made on the first import that needs it;
        // none where the codes cannot be added to.
        std::function<std::unique_ptr<CameraScanWindowController>()> makeCameraWindow = [] {
            return std::unique_ptr<CameraScanWindowController>();
        };

        // Sees clicks in other applications while the panel is open; none where the
        // desktop shows no such clicks, and the panel then closes when it loses focus.
        std::function<std::unique_ptr<GlobalClickMonitor>()> makeClickMonitor = [] {
            return GlobalClickMonitor::create();
        };
        // Whether the desktop blends the panel's transparent margins with what is under
        // them; without that they would show black, and the panel goes without them.
        std::function<bool()> windowsBlend = [] { return DesktopWindows::blendsTranslucentWindows(); };
        // Whether the panel can fade; where a window's opacity cannot change it just
        // appears and goes.
        std::function<bool()> windowsFade = [] { return DesktopWindows::fadesWindows(); };
        // Whether windows go where the app puts them. Where the compositor places them
        // itself (Wayland), the panel is a window of the strip's that the compositor
        // places, and it closes when it loses the focus.
        std::function<bool()> placesWindows = [] { return DesktopWindows::placesOwnWindows(); };
        // The trays that can hold the status item, as they come and go.
        std::function<std::unique_ptr<TrayHosts>()> makeTrayHosts = [] { return TrayHosts::forDesktop(); };
        // The part of each screen the panel may use, where Qt does not know it (natively on
        // Wayland) as the desktop's shell tells it.
        std::function<std::unique_ptr<UsableArea>()> makeUsableArea = [] { return UsableArea::forDesktop(); };
    };

    // How long a launch waits for the trays' first answers, from its event loop's first turn,
    // before the strip stands in, so a tray that is there takes the item without the strip
    // showing first. The answers come only once the session bus is reached, from a worker
    // thread, and a launch under load (the first one of a session, beside the desktop's own)
    // reaches it well after half a second; where no tray is there they come as soon as the
    // bus does. A watcher the bus says is there is waited for beyond this, up to the bus's
    // reply limit: it holds the item once it answers, and a busy shell answers late.
    static constexpr int trayAnswerWaitMilliseconds = 5000;
    // How soon after the panel closed on a press elsewhere a click on an icon of unknown
    // place still counts as the press that closed it.
    static constexpr int closingClickMilliseconds = 500;

    // Opens the settings window on the tab with this stored value.
    using ShowSettings = std::function<void(const QString &settingsTab)>;

    static inline const QString &highlightRowsKey = SwitchListModel::highlightKey;

    // The store, the preferences and the change notifications must outlive the controller.
    StatusPanelController(SwitchStore &store, Preferences &preferences, ChangeNotifications &changes, Sources sources,
                          ShowSettings showSettings, QObject *parent = nullptr);
    ~StatusPanelController() override;

    [[nodiscard]] PanelPresence &presence() { return m_presence; }
    // Null until the status item is set up.
    [[nodiscard]] StatusItem *statusItem() const { return m_statusItem.get(); }
    // Null until the panel is first shown; then reused for the rest of the run.
    [[nodiscard]] QQuickView *panel() const { return m_panel.get(); }

    // Renders the status item for the current state.
    void applyIcon();
    // Renders the status item again whenever `sender` emits `signal`: how the item
    // follows the typed change signals of the states it shows.
    template <typename Sender, typename Signal> void followIconChanges(const Sender *sender, Signal signal)
    {
        connect(sender, signal, this, &StatusPanelController::applyIcon);
    }

    // The status item's click.
    void togglePanel();
    // Opens the panel for anything but the status item's click (a later launch, the add flow).
    void showPanel() override;
    void hidePanel();
    // Shows the panel once the status item exists, checking every 0.15 s.
    void showPanelWhenReady(int retriesLeft);

    // The camera-scan window for an authenticator import: opened for `model`, or the
    // open one brought forward; closing it tells the flow.
    void showCamera(ImportReviewModel *model) override;
    void closeCamera() override;
    [[nodiscard]] CameraScanWindowController *cameraWindow() const { return m_cameraWindow.get(); }

    // The part of the panel below its tab row, in the coordinates of its geometry: what a
    // question asked over the panel may cover, so the tabs, which take such a question
    // back, stay in reach. Empty while the panel has no view.
    [[nodiscard]] QRect roomBelowTabs() const;

    // The panel view measured its content.
    void contentHeightDidChange(qreal height);
    // The content height until the panel view has measured itself.
    [[nodiscard]] qreal fallbackPanelHeight() const;
    // Whether losing the activation leaves the panel open.
    [[nodiscard]] bool shouldSuppressDismissal() const;
    // Whether `window` is one the panel owns (a menu, a dialog), however deep.
    [[nodiscard]] bool belongsToPanel(const QWindow *window) const;

    // The panel is fading out (still visible).
    [[nodiscard]] bool isHiding() const { return m_isHiding; }
    [[nodiscard]] bool isShrinkPending() const { return m_shrinkTimer.isActive(); }

protected:
    // Notes the presses the panel's own windows receive (see clickedSomewhere), and when one
    // of them closes.
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The status item was made or replaced (a tray came or went).
    void statusItemChanged();

private Q_SLOTS:
    // The panel view's signals.
    void onContentHeightReported(double height);
    void onCloseRequested();
    void onSettingsRequested(const QString &settingsTab);
    void onUpdateCheckRequested();
    void onCodesTabLeft();
    void closeForMenu();

private:
    void openPanel();
    // Whether the panel is open where the user can see it: shown and not fading out, on
    // the desktop the user is on.
    [[nodiscard]] bool isShownToUser() const;
    // Puts the status item where the trays allow: a tray's icon, or the strip.
    void followTrayHosts();
    void closeAfterPressElsewhere();
    QQuickView *makePanel();
    void layoutPanel(bool allowShrink);
    [[nodiscard]] qreal contentHeight() const;
    void fadeIn();
    void fadeOut();
    void startFade(qreal opacity, int milliseconds, const QEasingCurve &curve, std::function<void()> completion);
    void scheduleShrink();
    void panelActiveChanged();
    void panelVisibleChanged(bool visible);
    void endPresence();
    [[nodiscard]] std::optional<QRectF> anchor() const;
    // The part of `screen` the panel may use.
    [[nodiscard]] QRectF usableArea(QScreen *screen) const;
    void clickedSomewhere(const QPoint &globalPosition);
    QCoro::Task<> refreshAfterOpening(qint64 generation, CancellationToken cancellation);

    SwitchStore &m_store;
    Preferences &m_preferences;
    Sources m_sources;
    ShowSettings m_showSettings;
    PanelPresence m_presence;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<QQuickView> m_panel;
    qreal m_measuredContentHeight = 0;
    // Bumped by every opening and closing; a refresh that finds it changed stops.
    qint64 m_refreshGeneration = 0;
    // The refresh of the current opening; cancelled by the next opening or a closing.
    CancellationSource m_refreshCancellation;
    QTimer m_shrinkTimer;
    // Bumped by every fade; a fade-out completion that finds it changed does nothing.
    qint64 m_presentationGeneration = 0;
    bool m_isHiding = false;
    QPointer<QPropertyAnimation> m_fade;
    std::unique_ptr<GlobalClickMonitor> m_clickMonitor;
    // The last press one of the panel's own windows received, and when: the desktop may
    // report that press after the window acted on it (a menu item picked and its menu
    // gone), and it is still no click elsewhere.
    QPoint m_ownPressPosition;
    QElapsedTimer m_ownPressTime;
    // Whether the window with the focus was the panel or one it owns (a menu, a dialog).
    bool m_panelHadFocus = false;
    // The panel asked for the keyboard back after a window of its own went with it.
    bool m_takingFocusBack = false;
    // When a window of the panel's own last closed.
    QElapsedTimer m_ownWindowClosed;
    std::unique_ptr<TrayHosts> m_trayHosts;
    std::unique_ptr<UsableArea> m_usableArea;
    // The tray the status item is in (none: the strip).
    TrayHosts::Kind m_statusItemHome = TrayHosts::Kind::none;
    // The StatusNotifier host dropped the item for good; the strip stands in until the
    // trays change.
    bool m_statusNotifierRefused = false;
    // The strip stands in because the trays had not answered by the end of the wait,
    // not because none is there.
    bool m_trayAnswersLate = false;
    // Whether the first wait for the trays' answers has ended; a watcher the bus found may
    // still be waited for after it.
    bool m_trayWaitOver = false;
    // When the panel last closed on a press outside it.
    QElapsedTimer m_closedByPressElsewhere;
    // Whether the panel window has transparent margins around its card; read when it is made.
    bool m_hasMargins = true;
    // Whether the panel is placed by us (else by the compositor); read when it is made.
    bool m_placesWindows = true;
    std::unique_ptr<CameraScanWindowController> m_cameraWindow;
};
