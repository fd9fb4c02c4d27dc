pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Core
import Varnelo.Look
import Varnelo.Deploys
import Varnelo.Settings

// The Deploys page: eight platform chips with a dot for each connected platform, and
// below them the form of the chosen platform. Its state lives in DeploysSettings.
Item {
    id: root

    readonly property DeploysSettings settings: settings

    DeploysSettings {
        id: settings

        deploys: DeployWatchState
    }

    SettingsPane {
        anchors.fill: parent
        title: "Deploys"
        subtitle: StatusItemHome.isTray ? "Watch running deploys on your hosting platforms from the tray."
                                        : "Watch running deploys on your hosting platforms from the status strip."

        SettingsGroup {
            width: parent.width
            label: "Platforms"

            Grid {
                id: chipGrid

                readonly property real cellWidth: (chipGrid.width - 3 * chipGrid.columnSpacing) / 4

                x: 10
                width: parent.width - 20
                topPadding: 10
                bottomPadding: 10
                columns: 4
                columnSpacing: 8
                rowSpacing: 8

                Repeater {
                    model: settings.chips

                    delegate: PlatformChip {
                        required property var modelData

                        objectName: "chip_" + modelData.value
                        width: chipGrid.cellWidth
                        platform: modelData.value
                        name: modelData.name
                        symbol: modelData.symbol
                        isConnected: modelData.isConnected
                        isSelected: settings.selected === modelData.value
                        onClicked: settings.select(modelData.value)
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 18

            SettingsGroup {
                width: parent.width
                label: settings.displayName

                SettingsRow {
                    visible: settings.hasField
                    title: settings.fieldLabel
                    caption: settings.fieldCaption
                    captionRoom: settings.fieldCaptionRoom

                    TextField {
                        objectName: "fieldInput"
                        width: 280
                        // More than any value kept, so an over-long paste is refused
                        // with a message, never cut to fit without a word.
                        maximumLength: 65536
                        placeholderText: settings.fieldPlaceholder
                        text: settings.field
                        Accessible.name: settings.fieldLabel
                        onTextEdited: settings.field = text
                        onAccepted: settings.saveAndTest()
                    }
                }
                RowDivider {
                    visible: settings.hasField
                }
                SettingsRow {
                    title: "API token"
                    caption: "Stored in your login keyring"

                    Item {
                        width: 280
                        height: 28

                        SavedTokenBadge {
                            objectName: "savedTokenBadge"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            visible: settings.hasSavedToken && !settings.isReplacingToken
                            onReplace: settings.replaceToken()
                        }
                        Row {
                            anchors.fill: parent
                            spacing: 6
                            visible: !settings.hasSavedToken || settings.isReplacingToken

                            TextField {
                                objectName: "tokenInput"
                                width: parent.width - (cancelButton.visible ? cancelButton.width + 6 : 0)
                                maximumLength: 65536
                                echoMode: TextInput.Password
                                placeholderText: "Paste a read-only token"
                                text: settings.token
                                Accessible.name: "API Token"
                                onTextEdited: settings.token = text
                                onAccepted: settings.saveAndTest()
                            }
                            PushButton {
                                id: cancelButton

                                objectName: "cancelReplaceButton"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: settings.isReplacingToken
                                small: true
                                text: "Cancel"
                                onClicked: settings.cancelReplace()
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "helpText"
                x: 4
                width: parent.width - 4
                color: Theme.secondary
                font.pixelSize: 12 // 11.5, rounded to whole pixels
                text: settings.helpText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }

            Item {
                width: parent.width
                height: 28

                Row {
                    id: buttons

                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10

                    PushButton {
                        objectName: "saveAndTestButton"
                        prominent: true
                        enabled: !settings.isTesting
                        text: "Save & Test"
                        onClicked: settings.saveAndTest()
                    }
                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: settings.isTesting
                        running: settings.isTesting
                        width: 18
                        height: 18
                    }
                    PushButton {
                        objectName: "removeTokenButton"
                        visible: settings.hasSavedToken
                        text: "Remove Token"
                        onClicked: settings.removeToken()
                    }
                }

                Row {
                    objectName: "statusLine"
                    anchors.left: buttons.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    layoutDirection: Qt.RightToLeft
                    visible: settings.statusKind.length > 0
                    spacing: 6

                    Text {
                        objectName: "statusText"
                        width: Math.min(implicitWidth, parent.width - 20)
                        anchors.verticalCenter: parent.verticalCenter
                        color: settings.statusKind === "success" ? "#32d74b" : "#ff453a"
                        font.pixelSize: 12
                        maximumLineCount: 3
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        text: settings.statusMessage
                        textFormat: Text.PlainText
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: settings.statusKind === "success" ? "checkmark.circle.fill" : "xmark.octagon.fill"
                        color: settings.statusKind === "success" ? "#32d74b" : "#ff453a"
                        size: 14
                    }
                }
            }
        }
    }

    component PlatformChip: Rectangle {
        id: chip

        required property string platform
        required property string name
        required property string symbol
        required property bool isConnected
        required property bool isSelected

        signal clicked

        height: 30
        radius: 7
        color: chip.isSelected ? Qt.rgba(47 / 255, 123 / 255, 1, 0.18) : Theme.primaryAt(0.04)
        border.width: 1
        border.color: chip.isSelected ? Qt.rgba(47 / 255, 123 / 255, 1, 0.6) : Theme.primaryAt(0.08)
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: chip.name
        Accessible.onPressAction: chip.clicked()
        Keys.onEnterPressed: chip.clicked()
        Keys.onReturnPressed: chip.clicked()
        Keys.onSpacePressed: chip.clicked()

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                name: chip.symbol
                size: 11
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 14 - 6 - (dot.visible ? dot.width + 6 : 0)
                color: Theme.primary
                font.pixelSize: 12 // 11.5, rounded to whole pixels
                font.weight: chip.isSelected ? Font.DemiBold : Font.Normal
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                elide: Text.ElideRight
                text: chip.name
                textFormat: Text.PlainText
            }
            Rectangle {
                id: dot

                objectName: "connectedDot"
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.isConnected
                width: 6
                height: 6
                radius: 3
                color: "#32d74b"
                ToolTip.visible: dotHover.hovered
                ToolTip.text: "Connected"

                HoverHandler {
                    id: dotHover
                }
            }
        }
        FocusRing {
            radius: 9
            shown: chip.activeFocus
        }
        TapHandler {
            onTapped: chip.clicked()
        }
    }

    component SavedTokenBadge: Rectangle {
        id: badge

        signal replace

        height: 22
        radius: 6
        color: Qt.rgba(50 / 255, 215 / 255, 75 / 255, 0.1)
        border.width: 1
        border.color: Qt.rgba(50 / 255, 215 / 255, 75 / 255, 0.35)

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "lock.fill"
                color: "#32d74b"
                size: 11
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.primary
                font.pixelSize: 12
                font.weight: Font.Medium
                text: "Saved in keyring"
                textFormat: Text.PlainText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                font.family: "monospace"
                font.pixelSize: 12
                // Fixed: never the token's length.
                text: "••••••••"
                textFormat: Text.PlainText
            }
        }
        LinkButton {
            objectName: "replaceButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            fontSize: 12
            text: "Replace"
            onClicked: badge.replace()
        }
    }
}
