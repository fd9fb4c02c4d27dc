pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Core
import Varnelo.Look

// Shown once, before the first unlock: where the codes live and how they are unlocked.
// "Got it" (or Return) reports `done`.
FocusScope {
    id: root

    // Each point: {"icon": a symbol name, "text": one sentence}.
    property list<var> points: [
        {
            "icon": "internaldrive.fill",
            "text": "Your codes live in this computer's login keyring."
        },
        {
            "icon": "key.fill",
            "text": "Your account password unlocks them once each time Varnelo opens."
        },
        {
            "icon": "arrow.down.circle.fill",
            "text": "Nothing syncs them to other devices: export a backup from Settings to keep a copy."
        }
    ]

    signal done

    focus: true
    implicitHeight: column.implicitHeight + 32

    Keys.onEnterPressed: root.done()
    Keys.onReturnPressed: root.done()

    Column {
        id: column

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.top: parent.top
        anchors.topMargin: 16
        spacing: 12

        Text {
            width: column.width
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            text: StatusItemHome.isTray ? "2FA codes, right in your tray" : "2FA codes, right in the status strip"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Repeater {
            model: root.points

            Row {
                id: point

                required property var modelData

                width: column.width
                spacing: 10

                Item {
                    width: 20
                    height: pointText.lineHeightPixels

                    SymbolIcon {
                        anchors.centerIn: parent
                        color: Theme.varneloBlue
                        name: String(point.modelData.icon)
                        size: 13
                    }
                }
                Text {
                    id: pointText

                    // The first line's height, so each symbol sits level with it.
                    readonly property real lineHeightPixels: pointText.fontInfo.pixelSize * 1.25

                    width: point.width - 30
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    text: String(point.modelData.text)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
        }
        Item {
            width: 1
            height: 2 - column.spacing
        }
        PressableButton {
            objectName: "gotItButton"
            width: column.width
            pressedScale: 0.97
            text: "Got it"

            Accessible.name: "Got it"
            onClicked: root.done()

            contentItem: Rectangle {
                implicitHeight: gotIt.implicitHeight + 12
                radius: height / 2
                color: Theme.varneloBlue

                Text {
                    id: gotIt

                    anchors.centerIn: parent
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    text: "Got it"
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
