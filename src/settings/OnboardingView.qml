pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Core
import Varnelo.Look
import Varnelo.Settings

// The one page of the onboarding window: what the status item is, five setup rows,
// the starter switches, and the two ways on ("Customize" and "Open Varnelo", which
// Return also presses). Its implicit size is all of it at once; given less height (a
// short screen), the rows scroll and the two ways on stay in view at the bottom.
Item {
    id: root

    required property OnboardingFlow flow
    readonly property LoginItemSettings loginItem: loginItemSettings

    implicitWidth: 500
    implicitHeight: 24 + page.implicitHeight + 18 + ways.height + 24
    focus: true

    Component.onCompleted: {
        root.loginItem.refresh();
        root.flow.refreshCameraStatus();
    }
    Keys.onReturnPressed: root.flow.finish("openPanel")
    Keys.onEnterPressed: root.flow.finish("openPanel")

    LoginItemSettings {
        id: loginItemSettings

        services: SettingsServices
    }

    Rectangle {
        anchors.fill: parent
        color: "#1c1c1e"
    }

    Flickable {
        id: scroller

        readonly property bool scrolls: scroller.contentHeight > scroller.height

        objectName: "onboardingScroller"
        width: root.width
        height: Math.max(0, ways.y - 18)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: 24 + page.implicitHeight
        contentWidth: scroller.width
        interactive: scroller.scrolls

        ScrollBar.vertical: ScrollBar {
            policy: scroller.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Column {
            id: page

            x: 24
            y: 24
            width: root.width - 48
            spacing: 18

            Row {
                width: parent.width
                spacing: 16

                BrandMark {
                    size: 56
                }
                Column {
                    width: parent.width - 56 - 16
                    spacing: 8

                    Text {
                        width: parent.width
                        color: Theme.primary
                        font.bold: true
                        font.pixelSize: 24
                        objectName: "onboardingHeading"
                        text: StatusItemHome.isTray ? "Varnelo lives in your tray." : "Varnelo lives in its status strip."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        color: Theme.secondary
                        font.pixelSize: 14
                        objectName: "onboardingIntro"
                        maximumLineCount: 2
                        // Without a tray the status item is the strip, and there is no icon in a tray. A tray is
                        // wherever the desktop's panel puts it (on GNOME the clock is in the middle of the
                        // top bar, the tray icons at its right): it is named, not placed.
                        text: StatusItemHome.place === "stripAtTopRight"
                              ? "Use the Varnelo strip at the top right of the screen to open fast switches for focus, meetings, and cleanup."
                              : StatusItemHome.place === "stripWindow"
                                ? "Use the Varnelo strip, a small window of its own, to open fast switches for focus, meetings, and cleanup."
                                : "Use the Varnelo icon in the system tray to open fast switches for focus, meetings, and cleanup."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: setup.implicitHeight + 24
                radius: 8
                color: Theme.primaryAt(0.055)

                Column {
                    id: setup

                    x: 12
                    y: 12
                    width: parent.width - 24

                    SetupRow {
                        objectName: "menuBarRow"
                        icon: "menubar.rectangle"
                        title: StatusItemHome.title
                        subtitle: StatusItemHome.place === "stripAtTopRight"
                                  ? "The Varnelo strip is always available at the top right of the screen."
                                  : StatusItemHome.place === "stripWindow"
                                    ? "The Varnelo strip is always available in a small window of its own."
                                    : "The Varnelo icon is always available in the system tray."

                        SymbolIcon {
                            name: "checkmark.circle.fill"
                            color: "#32d74b"
                            size: 18
                        }
                    }
                    SetupDivider {}
                    SetupRow {
                        icon: "power"
                        title: "Start at Login"
                        subtitle: root.loginItem.requiresApproval ? "Varnelo needs your approval to start at login."
                                                                  : "Open Varnelo automatically when you sign in."

                        SettingsToggle {
                            objectName: "onboardingLoginToggle"
                            label: "Start at Login"
                            isOn: root.loginItem.isEnabled
                            onFlipped: wanted => root.loginItem.set(wanted)
                        }
                    }
                    Text {
                        objectName: "onboardingLoginError"
                        leftPadding: 42
                        bottomPadding: 8
                        width: parent.width
                        visible: root.loginItem.lastError.length > 0
                        color: "#ff453a"
                        font.pixelSize: 11
                        text: root.loginItem.lastError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    SetupDivider {}
                    SetupRow {
                        icon: "person.crop.square"
                        title: "Mirror"
                        subtitle: root.flow.cameraSubtitle

                        PushButton {
                            objectName: "mirrorButton"
                            small: true
                            visible: root.flow.hasCameraAction
                            text: root.flow.cameraButtonTitle
                            onClicked: root.flow.handleCameraAction()
                        }
                    }
                    SetupDivider {}
                    SetupRow {
                        objectName: "shortcutsRow"
                        icon: "keyboard"
                        title: "Keyboard Shortcuts"
                        subtitle: SettingsServices.shortcutReachNote.length > 0 ? SettingsServices.shortcutReachNote
                                                                                : "Trigger switches from anywhere."

                        PushButton {
                            objectName: "shortcutsButton"
                            small: true
                            text: "Set"
                            onClicked: root.flow.finish("shortcuts")
                        }
                    }
                    SetupDivider {}
                    SetupRow {
                        icon: "moon.fill"
                        title: "Do Not Disturb"
                        subtitle: "Optional setup in your notification settings."

                        PushButton {
                            objectName: "doNotDisturbButton"
                            small: true
                            visible: root.flow.canOpenDoNotDisturbSetup
                            text: "Set Up"
                            onClicked: root.flow.openDoNotDisturbSetup()
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 8

                Text {
                    color: Theme.secondary
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    text: "Starter switches"
                    textFormat: Text.PlainText
                }
                FlowLayout {
                    objectName: "starterChips"
                    width: parent.width
                    spacing: 6

                    Repeater {
                        model: root.flow.starterSwitches

                        Chip {
                            id: starter

                            required property var modelData

                            symbol: String(starter.modelData.symbol)
                            title: String(starter.modelData.title)
                        }
                    }
                }
            }
        }
    }

    Item {
        id: ways

        x: 24
        y: root.height - 24 - ways.height
        width: root.width - 48
        height: 28

        PushButton {
            objectName: "customizeButton"
            text: "Customize"
            onClicked: root.flow.finish("customize")
        }
        PushButton {
            objectName: "openVarneloButton"
            anchors.right: parent.right
            prominent: true
            text: "Open Varnelo"
            onClicked: root.flow.finish("openPanel")
        }
    }

    component SetupRow: Item {
        id: row

        required property string icon
        required property string title
        required property string subtitle
        default property alias accessory: accessoryHolder.data

        width: parent ? parent.width : 0
        height: Math.max(52, texts.implicitHeight + 12)

        SymbolIcon {
            x: 6.5
            anchors.verticalCenter: parent.verticalCenter
            name: row.icon
            color: Theme.secondary
            size: 17
        }
        Column {
            id: texts

            x: 42
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 42 - accessoryHolder.width - 12
            spacing: 2

            Text {
                color: Theme.primary
                font.pixelSize: 13
                font.weight: Font.DemiBold
                objectName: row.objectName + "Title"
                text: row.title
                textFormat: Text.PlainText
            }
            Text {
                objectName: row.objectName + "Subtitle"
                width: parent.width
                color: Theme.secondary
                font.pixelSize: 12
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: accessoryHolder

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    component SetupDivider: Item {
        width: parent ? parent.width : 0
        height: 1

        Rectangle {
            x: 42
            width: parent.width - 42
            height: 1
            color: Theme.primaryAt(0.1)
        }
    }

    component Chip: Rectangle {
        id: chip

        required property string symbol
        required property string title

        implicitWidth: chipRow.implicitWidth + 18
        implicitHeight: chipRow.implicitHeight + 10
        radius: height / 2
        color: Qt.rgba(Theme.varneloBlue.r, Theme.varneloBlue.g, Theme.varneloBlue.b, 0.13)

        Row {
            id: chipRow

            x: 9
            y: 5
            spacing: 4

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.symbol
                size: 12
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.primary
                font.pixelSize: 12
                font.weight: Font.Medium
                text: chip.title
                textFormat: Text.PlainText
            }
        }
    }

    ToolTipLook {}
}
