import QtQuick
import Varnelo.Codes
import Varnelo.Codes.Adding
import Varnelo.Core
import Varnelo.Deploys
import Varnelo.Look
import Varnelo.Panel
import Varnelo.Switches.Network

// The panel window's root: the panel view, passed on the controller's store and presence,
// with the view's requests renamed to the signals the controller connects to. The Codes
// tab's content is built here, where the codes views and the panel meet; Qt 6.4's Loader
// cannot make a bound component, so this file is unbound.
Item {
    id: root

    required property SwitchStore switchStore
    required property PanelPresence presence
    // Transparent margins around the card for its shadow, where a compositor blends them.
    required property bool hasMargins
    // The card's left edge in the window, set by the window as it places itself.
    property real cardX: root.hasMargins ? 22 : 0
    // The card's height cap, set by the window from the screen it is on.
    property real maximumCardHeight: Infinity
    // Deploy watching's state; none leaves the Development card without its detail.
    property DeployWatchState deploys: null
    // The panel content's natural height, as last measured.
    readonly property real measuredHeight: view.measuredHeight

    // The content's measured height, reported on a later turn once it is positive.
    signal contentHeightReported(real height)
    signal closeRequested()
    signal settingsRequested(string settingsTab)
    signal updateCheckRequested()
    signal quitRequested()
    // Another tab took the Codes tab's place.
    signal codesTabLeft()

    // Escape closes the panel from wherever the keyboard focus is inside it.
    focus: true
    Keys.onEscapePressed: root.closeRequested()

    // A control that had the focus and goes dim or away (the lock button once the codes
    // lock, the search field with the list) hands it to the window itself, past this item:
    // it comes back here, so Escape and the keys still reach the panel. While a window of the
    // panel's own holds the keyboard (the Edit menu, a prompt), the panel counts as active yet
    // has no focus item at all: Qt Quick hands the focus back to the field that had it once
    // the keyboard returns, so that is left alone.
    function takeBackFocus() {
        const window = root.Window.window;
        if (window !== null && window.active && window.visible
                && window.activeFocusItem === window.contentItem)
            root.forceActiveFocus();
    }

    Connections {
        function onActiveChanged() {
            root.takeBackFocus();
        }
        function onActiveFocusItemChanged() {
            root.takeBackFocus();
        }

        target: root.Window.window
    }
    // qmllint disable unqualified
    Component {
        id: developmentDetail

        DevelopmentDetailView {
            deploys: root.deploys
            localhost: LocalhostTrackerState
            store: root.switchStore
        }
    }
    // qmllint enable unqualified

    PanelView {
        id: view

        anchors.fill: parent
        cardX: root.cardX
        maximumCardHeight: root.maximumCardHeight
        hasMargins: root.hasMargins
        codesComponent: codesTab
        codesLoadState: CodesViewContext.loadStateName
        deploys: root.deploys
        developmentDetail: root.deploys !== null ? developmentDetail : null
        presence: root.presence
        switchStore: root.switchStore

        onAddAccountRequested: {
            AddAccountFlow.clearNotice();
            AddAccountFlow.showSources();
        }
        onAutoUnlockRequested: CodesViewContext.unlock()
        onLockRequested: CodesViewContext.lock()
        onPanelHidden: AddAccountFlow.panelHidden()
        onCheckForUpdates: root.updateCheckRequested()
        onClosePanel: root.closeRequested()
        onContentHeightDidChange: height => root.contentHeightReported(height)
        onQuitApplication: root.quitRequested()
        onShowSettings: settingsTab => root.settingsRequested(settingsTab)
    }

    Connections {
        function onTabChanged() {
            if (view.tabContainer.tab !== "codes")
                root.codesTabLeft();
        }

        target: view.tabContainer
    }

    // qmllint disable unqualified
    Component {
        id: codesTab

        CodesTabView {
            id: codesView

            addFlowMessage: AddAccountFlow.message
            importProgress: AddAccountFlow.importProgress
            addScreenContent: addScreen
            importModel: AddAccountFlow.importModel // qmllint disable type
            presence: root.presence

            onAddAccountRequested: {
                AddAccountFlow.clearNotice();
                AddAccountFlow.showSources();
            }
            onImportCancelled: AddAccountFlow.close()
            onImportRequested: AddAccountFlow.startImportReviewed()

            // The tab's state follows the flow: its screen and its notice.
            Binding {
                property: "addScreen"
                target: codesView.tabState
                value: AddAccountFlow.screenName
            }
            Binding {
                property: "notice"
                target: codesView.tabState
                value: AddAccountFlow.notice
            }
            Connections {
                function onAddFlowCloseRequested() {
                    AddAccountFlow.close();
                }
                function onNoticeExpired() {
                    AddAccountFlow.clearNotice();
                }

                target: codesView.tabState
            }
        }
    }
    Component {
        id: addScreen

        CodesAddScreen {
            onMoveFromGoogle: AddAccountFlow.moveFromGoogle()
        }
    }
    // qmllint enable unqualified

    ToolTipLook {}
}
