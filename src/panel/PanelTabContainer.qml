pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Core
import Varnelo.Look
import Varnelo.Panel

// Everything of the panel below its shell: the tab picker (when more than one tab is
// enabled), the content of the tab in effect, a divider and the footer. The tab follows
// "panel.selectedTab" and the tabs' enable flags, whoever changes them.
//
// The Codes and Usage contents and their state come from their own subsystems; until a
// tab's content is given it shows nothing. The container reports the moments those
// subsystems act on through signals: the once-per-run automatic unlock and the usage
// check on opening.
Item {
    id: root

    required property PanelPresence presence
    // The tabs' contents. Each is shown only while its tab is in effect; the owner builds
    // a content only while it is shown (a Loader whose `active` follows `tab`).
    required property Item controls
    property Item codesContent: null
    property Item usageContent: null
    readonly property Item currentContent: root.tab === "codes" ? root.codesContent
                                         : root.tab === "usage" ? root.usageContent
                                         : root.controls

    // The codes store's load state by name: "locked", "loading", "loaded" or "failed".
    property string codesLoadState: "locked"
    // The usage monitor is refreshing an account.
    property bool usageIsRefreshing: false

    // The automatic unlock has been started; it is never cleared, so it happens at most
    // once for the life of the panel.
    property bool didAutoUnlock: false

    readonly property string tab: tabSelection.tab
    readonly property list<string> tabs: tabSelection.tabs
    readonly property string footerMode: root.tab

    signal closePanel
    signal showSettings(string settingsTab)
    signal checkForUpdates
    signal quitApplication
    // The codes store should ask the device owner to unlock.
    signal autoUnlockRequested
    // The usage monitor should check whether its figures need refreshing.
    signal usagePanelOpened
    // The panel went off screen: the add-account flow closes its import review.
    signal panelHidden
    signal addAccountRequested
    signal lockRequested
    signal refreshUsageRequested

    function autoUnlockIfNeeded() {
        if (root.didAutoUnlock || root.tab !== "codes" || !root.presence.isVisible || !firstRunSeen.value)
            return;
        // Only a locked store prompts; while it loads, is loaded or failed the latch stays open.
        if (root.codesLoadState !== "locked")
            return;
        root.didAutoUnlock = true;
        root.autoUnlockRequested();
    }

    implicitHeight: column.implicitHeight

    Component.onCompleted: root.autoUnlockIfNeeded()
    onTabChanged: {
        root.autoUnlockIfNeeded();
        if (root.tab === "usage")
            root.usagePanelOpened();
    }

    // Live codes stay out of screen captures where the desktop allows it.
    CaptureHiding {
        objectName: "captureHiding"
        hidden: root.tab === "codes" && root.codesLoadState === "loaded"
    }

    PanelTabSelection {
        id: tabSelection

        preferences: AppPreferences
    }

    BoolPreference {
        id: firstRunSeen

        preferences: AppPreferences
        defaultValue: false
        key: "codes.firstRunSeen"

        onValueChanged: root.autoUnlockIfNeeded()
    }

    Connections {
        function onIsVisibleChanged() {
            if (root.presence.isVisible && root.tab === "usage")
                root.usagePanelOpened();
            else if (!root.presence.isVisible)
                root.panelHidden();
            root.autoUnlockIfNeeded();
        }

        target: root.presence
    }

    Column {
        id: column

        width: root.width

        Item {
            objectName: "pickerRow"
            width: column.width
            height: picker.implicitHeight + 12
            visible: tabSelection.showsPicker

            PanelTabPicker {
                id: picker

                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.top: parent.top
                anchors.topMargin: 12
                selection: root.tab
                tabs: tabSelection.tabs
                titles: tabSelection.titles

                onSelected: tab => tabSelection.select(tab)
            }
        }

        Item {
            id: content

            objectName: "tabContent"
            children: root.currentContent ? [root.currentContent] : []
            implicitHeight: root.currentContent ? root.currentContent.implicitHeight : 0
            height: content.implicitHeight
            width: column.width
        }

        Item {
            width: column.width
            height: 1

            Rectangle {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 12
                height: 1
                color: Theme.primaryAt(0.1)
            }
        }

        PanelFooterView {
            id: footer

            objectName: "footer"

            isRefreshing: root.usageIsRefreshing
            isUnlocked: root.codesLoadState === "loaded"
            mode: root.footerMode
            width: column.width

            onAddAccount: root.addAccountRequested()
            onCheckForUpdates: root.checkForUpdates()
            onClosePanel: root.closePanel()
            onLock: root.lockRequested()
            onQuitApplication: root.quitApplication()
            onRefreshUsage: root.refreshUsageRequested()
            onShowSettings: settingsTab => root.showSettings(settingsTab)
        }
    }
}
