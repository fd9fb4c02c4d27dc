pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Usage

// What the Usage tab shows while no account is connected: what the tab does, the logins
// found on this machine, and one button that connects them all.
Rectangle {
    id: root

    implicitHeight: column.implicitHeight + 28
    color: Theme.cardFill
    radius: 18

    Column {
        id: column

        x: 14
        y: 14
        width: root.width - 28
        spacing: 10

        Column {
            width: column.width
            spacing: 3

            Text {
                width: parent.width
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                text: "See your Claude and Codex limits"
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                text: "Varnelo reads usage through the Claude Code and Codex logins already on this computer."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }

        Text {
            objectName: "emptyHint"
            width: column.width
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            text: "No Claude Code or Codex login found. Add an account in Settings → Usage to sign in."
            textFormat: Text.PlainText
            visible: UsageTabState.foundCount === 0
            wrapMode: Text.Wrap
        }

        Column {
            width: column.width
            visible: UsageTabState.foundCount > 0

            Repeater {
                model: UsageTabState.found

                delegate: Row {
                    id: foundRow

                    required property string provider
                    required property string label
                    required property string location

                    objectName: "foundRow"
                    width: column.width
                    // As tall as its two lines in the desktop's font, which some draw
                    // taller than the mark.
                    height: Math.max(20, foundText.implicitHeight) + 10
                    spacing: 8

                    ProviderMark {
                        anchors.verticalCenter: parent.verticalCenter
                        provider: foundRow.provider
                        size: 20
                    }
                    Column {
                        id: foundText

                        objectName: "foundText"
                        width: column.width - 28
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            width: parent.width
                            color: Theme.primary
                            elide: Text.ElideRight
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            text: foundRow.label
                            textFormat: Text.PlainText
                        }
                        Text {
                            width: parent.width
                            color: Theme.secondary
                            elide: Text.ElideMiddle
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            text: foundRow.location
                            textFormat: Text.PlainText
                        }
                    }
                }
            }

            PressableButton {
                id: connectButton

                objectName: "connectButton"
                width: column.width
                enabled: !UsageTabState.isConnecting
                focusPolicy: Qt.StrongFocus
                pressedScale: 0.97
                text: UsageTabState.connectTitle
                topPadding: 8
                bottomPadding: 8

                Keys.onReturnPressed: connectButton.clicked()
                Keys.onSpacePressed: connectButton.clicked()

                onClicked: UsageTabState.connectAll()

                background: Rectangle {
                    border.color: connectButton.activeFocus ? Theme.primary : "transparent"
                    border.width: 1
                    color: Theme.varneloBlue
                    radius: height / 2
                }
                contentItem: Text {
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    text: connectButton.text
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
