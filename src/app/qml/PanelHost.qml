pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Core
import Varnelo.Deploys
import Varnelo.Panel
import Varnelo.Switches.Network

// The panel window's root: the panel view, passed on the controller's store and presence,
// with the view's requests renamed to the signals the controller connects to.
Item {
    id: root

    required property SwitchStore switchStore
    required property PanelPresence presence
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

    Component {
        id: developmentDetail

        DevelopmentDetailView {
            deploys: root.deploys
            localhost: LocalhostTrackerState
            store: root.switchStore
        }
    }

    PanelView {
        id: view

        anchors.fill: parent
        deploys: root.deploys
        developmentDetail: root.deploys !== null ? developmentDetail : null
        presence: root.presence
        switchStore: root.switchStore

        onCheckForUpdates: root.updateCheckRequested()
        onClosePanel: root.closeRequested()
        onContentHeightDidChange: height => root.contentHeightReported(height)
        onQuitApplication: root.quitRequested()
        onShowSettings: settingsTab => root.settingsRequested(settingsTab)
    }
}
