pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look

// The Codes tab's full-width message: a symbol in a faint circle, a title, an optional
// message, one accent button and an optional footnote, centred in a column. The locked,
// failed and empty screens fill it in.
Item {
    id: root

    required property string systemImage
    required property string title
    property string message: ""
    required property string buttonTitle
    property string footnote: ""

    signal action

    implicitHeight: column.implicitHeight + 44

    Column {
        id: column

        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.top: parent.top
        anchors.topMargin: 22
        spacing: 8

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            radius: 22
            color: Theme.primaryAt(0.07)

            SymbolIcon {
                anchors.centerIn: parent
                color: Theme.secondary
                name: root.systemImage
                size: 22
            }
        }
        Text {
            objectName: "messageTitle"
            width: column.width
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "messageText"
            width: column.width
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textFormat: Text.PlainText
            visible: root.message !== ""
            wrapMode: Text.Wrap
        }
        // 4 pt more above the button than between the other lines.
        Item {
            width: 1
            height: 4 - column.spacing
        }
        PressableButton {
            objectName: "messageButton"
            anchors.horizontalCenter: parent.horizontalCenter
            pressedScale: 0.95
            text: root.buttonTitle

            Accessible.name: root.buttonTitle
            onClicked: root.action()

            contentItem: Rectangle {
                implicitWidth: label.implicitWidth + 36
                implicitHeight: label.implicitHeight + 12
                radius: height / 2
                color: Theme.varneloBlue

                Text {
                    id: label

                    anchors.centerIn: parent
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    text: root.buttonTitle
                    textFormat: Text.PlainText
                }
            }
        }
        Text {
            objectName: "messageFootnote"
            width: column.width
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
            text: root.footnote
            textFormat: Text.PlainText
            visible: root.footnote !== ""
            wrapMode: Text.Wrap
        }
    }
}
