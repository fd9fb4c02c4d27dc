#pragma once

#include "app/StatusItemLook.h"
#include "core/SwitchListModel.h"
#include "panel/PanelPresence.h"
#include "panel/PanelTabState.h"
#include "platform/GlobalClickMonitor.h"
#include "platform/Preferences.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class ChangeNotifications;
class QEasingCurve;
class QPropertyAnimation;
class QQuickView;
class StatusItem;
class SwitchStore;

// The one owner of Varnelo's presence on the desktop: the status item, the floating
// panel window that drops down from it, and the PanelPresence the panel's views read.
// It keeps the item's look current, opens, places, sizes, fades and closes the panel,
// and refreshes the live state behind the panel each time it opens.
//
// Main thread only. Lives as long as the process.
class StatusPanelController : public QObject
{
    Q_OBJECT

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
        // Restarts the codes' auto-lock timer.
        std::function<void()> codesNoteActivity = [] {};

        std::function<bool()> mirrorIsPresented = [] { return false; };
        std::function<void()> hideMirror = [] {};
        std::function<void()> hideLocalhostList = [] {};
        std::function<QCoro::Task<>()> refreshNetwork = []() -> QCoro::Task<> { co_return; };
        std::function<QCoro::Task<>()> refreshLocalhost = []() -> QCoro::Task<> { co_return; };

        // Whether the tab picker takes room at the top of the panel; unset, the
        // controller reads it from its own preferences.
        std::function<bool()> showsPicker;
        // The footer's "Check for Updates…".
        std::function<void()> checkForUpdates = [] {};

        // Sees clicks in other applications while the panel is open; none where the
        // desktop shows no such clicks, and the panel then closes when it loses focus.
        std::function<std::unique_ptr<GlobalClickMonitor>()> makeClickMonitor = [] {
            return GlobalClickMonitor::create();
        };
    };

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
    void showPanel();
    void hidePanel();
    // Shows the panel once the status item exists, checking every 0.15 s.
    void showPanelWhenReady(int retriesLeft);

    // The panel view measured its content.
    void contentHeightDidChange(qreal height);
    // The content height until the panel view has measured itself.
    [[nodiscard]] qreal fallbackPanelHeight() const;
    // Whether losing the activation leaves the panel open.
    [[nodiscard]] bool shouldSuppressDismissal() const;

    // The panel is fading out (still visible).
    [[nodiscard]] bool isHiding() const { return m_isHiding; }
    [[nodiscard]] bool isShrinkPending() const { return m_shrinkTimer.isActive(); }

private Q_SLOTS:
    // The panel view's signals.
    void onContentHeightReported(double height);
    void onCloseRequested();
    void onSettingsRequested(const QString &settingsTab);
    void onUpdateCheckRequested();

private:
    void configureButton(int retriesLeft);
    QQuickView *makePanel();
    void layoutPanel(bool allowShrink);
    [[nodiscard]] qreal contentHeight() const;
    void fadeIn();
    void fadeOut();
    void startFade(qreal opacity, int milliseconds, const QEasingCurve &curve, std::function<void()> completion);
    void scheduleShrink();
    void panelActiveChanged();
    void clickedSomewhere(const QPoint &globalPosition);
    QCoro::Task<> refreshAfterOpening(qint64 generation);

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
    QTimer m_shrinkTimer;
    // Bumped by every fade; a fade-out completion that finds it changed does nothing.
    qint64 m_presentationGeneration = 0;
    bool m_isHiding = false;
    QPointer<QPropertyAnimation> m_fade;
    std::unique_ptr<GlobalClickMonitor> m_clickMonitor;
};
