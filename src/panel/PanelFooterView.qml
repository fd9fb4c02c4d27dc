pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look

// The row under the panel's divider: Settings and Check for Updates on the left, and the
// tab's own capsule and icon buttons, with the capsule midway between the left buttons
// and the right icon. Every action leaves through a signal that the owner wires.
Item {
    id: root

    // "controls", "codes" or "usage": the tab in effect.
    required property string mode
    // Codes mode: the codes store is loaded.
    property bool isUnlocked: false
    // Usage mode: an account is being refreshed.
    property bool isRefreshing: false

    signal closePanel
    // The stored value of a settings tab: "general", "customize", "usage".
    signal showSettings(string settingsTab)
    signal checkForUpdates
    signal quitApplication
    signal addAccount
    signal lock
    signal refreshUsage

    implicitHeight: row.implicitHeight + 10 + 12

    component FooterButton: PressableButton {
        id: button

        required property string systemImage
        required property string help

        // Only the round label is a hit, not the corners of its square.
        containmentMask: button.contentItem
        pressedScale: 0.88
        Accessible.name: button.help
        ToolTip.delay: 600
        ToolTip.text: button.help
        ToolTip.visible: button.hovered

        contentItem: HoverIconLabel {
            frame: 26
            handlesClicks: false
            size: 14
            systemImage: button.systemImage
        }
    }

    component CapsuleButton: PressableButton {
        id: capsule

        required property string title

        pressedScale: 0.95
        Accessible.name: capsule.title

        contentItem: Item {
            implicitWidth: capsuleText.implicitWidth + 48
            implicitHeight: capsuleText.implicitHeight + 14

            Rectangle {
                id: pill

                property real fillOpacity: capsule.hovered ? 0.15 : 0.10

                anchors.fill: parent
                color: Theme.primaryAt(pill.fillOpacity)
                radius: height / 2

                Behavior on fillOpacity {
                    MotionAnimation {
                        spring: Motion.state
                    }
                }
            }
            Text {
                id: capsuleText

                anchors.centerIn: parent
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                text: capsule.title
                textFormat: Text.PlainText
            }
        }
    }

    Item {
        id: row

        readonly property real spacing: 8
        // The two flexible gaps share what the buttons leave free.
        readonly property real gap: Math.max(row.spacing, (row.width - settingsButton.width - updatesButton.width
                                                            - modeCapsule.width - modeIcon.width - row.spacing) / 2)

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.top: parent.top
        anchors.topMargin: 10
        implicitHeight: Math.max(settingsButton.implicitHeight, modeCapsule.implicitHeight)

        FooterButton {
            id: settingsButton

            objectName: "settingsButton"

            anchors.verticalCenter: parent.verticalCenter
            help: "Settings"
            systemImage: "gearshape.fill"
            x: 0

            onClicked: {
                root.closePanel();
                root.showSettings("general");
            }
        }
        FooterButton {
            id: updatesButton

            objectName: "updatesButton"

            anchors.verticalCenter: parent.verticalCenter
            help: "Check for Updates"
            systemImage: "arrow.down.circle.fill"
            x: settingsButton.width + row.spacing

            onClicked: {
                root.closePanel();
                root.checkForUpdates();
            }
        }
        CapsuleButton {
            id: modeCapsule

            objectName: "modeCapsule"

            anchors.verticalCenter: parent.verticalCenter
            enabled: root.mode === "codes" ? root.isUnlocked : root.mode === "usage" ? !root.isRefreshing : true
            // Codes dims its locked buttons; a refreshing Usage capsule is only inert.
            opacity: root.mode === "codes" && !root.isUnlocked ? 0.4 : (modeCapsule.down ? 0.82 : 1)
            title: root.mode === "codes" ? "Add account"
                 : root.mode === "usage" ? (root.isRefreshing ? "Refreshing…" : "Refresh")
                 : "Customize"
            x: updatesButton.x + updatesButton.width + row.gap

            onClicked: {
                if (root.mode === "codes") {
                    root.addAccount();
                } else if (root.mode === "usage") {
                    root.refreshUsage();
                } else {
                    root.closePanel();
                    root.showSettings("customize");
                }
            }
        }
        FooterButton {
            id: modeIcon

            objectName: "modeIcon"

            anchors.verticalCenter: parent.verticalCenter
            enabled: root.mode === "codes" ? root.isUnlocked : true
            help: root.mode === "codes" ? "Lock codes" : root.mode === "usage" ? "Manage accounts" : "Quit Varnelo"
            opacity: root.mode === "codes" && !root.isUnlocked ? 0.4 : (modeIcon.down ? 0.82 : 1)
            systemImage: root.mode === "codes" ? "lock.fill"
                       : root.mode === "usage" ? "person.crop.circle.badge.plus"
                       : "power"
            x: row.width - modeIcon.width

            onClicked: {
                if (root.mode === "codes") {
                    root.lock();
                } else if (root.mode === "usage") {
                    root.closePanel();
                    root.showSettings("usage");
                } else {
                    // Quitting does not hide the panel first.
                    root.quitApplication();
                }
            }
        }
    }
}
