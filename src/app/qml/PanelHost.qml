import QtQuick
import Varnelo.Codes
import Varnelo.Core
import Varnelo.Panel

// The panel window's root: the panel view, passed on the controller's store and presence,
// with the view's requests renamed to the signals the controller connects to. The Codes
// tab's content is built here, where the codes views and the panel meet; Qt 6.4's Loader
// cannot make a bound component, so this file is unbound.
Item {
    id: root

    required property SwitchStore switchStore
    required property PanelPresence presence
    // The panel content's natural height, as last measured.
    readonly property real measuredHeight: view.measuredHeight

    // The content's measured height, reported on a later turn once it is positive.
    signal contentHeightReported(real height)
    signal closeRequested()
    signal settingsRequested(string settingsTab)
    signal updateCheckRequested()
    signal quitRequested()

    PanelView {
        id: view

        anchors.fill: parent
        codesComponent: codesTab
        codesLoadState: CodesViewContext.loadStateName
        presence: root.presence
        switchStore: root.switchStore

        onAutoUnlockRequested: CodesViewContext.unlock()
        onLockRequested: CodesViewContext.lock()
        onCheckForUpdates: root.updateCheckRequested()
        onClosePanel: root.closeRequested()
        onContentHeightDidChange: height => root.contentHeightReported(height)
        onQuitApplication: root.quitRequested()
        onShowSettings: settingsTab => root.settingsRequested(settingsTab)
    }

    // qmllint disable unqualified
    Component {
        id: codesTab

        CodesTabView {
            presence: root.presence
        }
    }
    // qmllint enable unqualified
}
