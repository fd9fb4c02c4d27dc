pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look

// The alert of a failed switch action: the error's message as its title, its recovery
// text (when there is one) below, and one "OK" button. Each new error (by its id) is a
// new alert; dismissing it, by "OK" or Escape, reports `dismissed`.
Dialog {
    id: root

    // SwitchStore.lastError: undefined, or {"id", "switchID", "message", "recovery"}.
    property var error

    readonly property string errorId: root.error ? String(root.error.id) : ""
    readonly property string message: root.error ? String(root.error.message) : ""
    readonly property string recovery: root.error && root.error.recovery !== undefined && root.error.recovery !== null
                                       ? String(root.error.recovery) : ""

    signal dismissed

    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape
    modal: true
    padding: 16
    topPadding: 18

    onClosed: {
        if (root.errorId !== "")
            root.dismissed();
    }
    onErrorIdChanged: {
        if (root.errorId !== "")
            root.open();
        else
            root.close();
    }
    Component.onCompleted: {
        if (root.errorId !== "")
            root.open();
    }

    background: Rectangle {
        border.color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 1
        color: Qt.rgba(40 / 255, 40 / 255, 42 / 255, 1)
        radius: 12
    }

    Overlay.modal: CardDim {}

    contentItem: Column {
        spacing: 6

        Text {
            id: title

            width: parent.width
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Text {
            id: recoveryText

            width: parent.width
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
            text: root.recovery
            textFormat: Text.PlainText
            visible: root.recovery !== ""
            wrapMode: Text.Wrap
        }
    }

    footer: Item {
        implicitHeight: okButton.implicitHeight + 16

        Button {
            id: okButton

            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            objectName: "alertOkButton"
            text: "OK"

            onClicked: root.close()

            background: Rectangle {
                color: okButton.down ? Qt.darker(Theme.varneloBlue, 1.2) : Theme.varneloBlue
                implicitHeight: 28
                radius: 6
            }
            contentItem: Text {
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                text: okButton.text
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
