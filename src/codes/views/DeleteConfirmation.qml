pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look

// The one confirmation every delete of an account goes through: a title naming the
// account, "Delete" (destructive) and "Cancel". Either button closes it; only "Delete"
// reports `confirmed`.
Dialog {
    id: root

    required property string text

    signal confirmed

    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape
    modal: true
    padding: 16
    topPadding: 18
    width: Math.min(300, parent ? parent.width - 24 : 300)

    background: Rectangle {
        border.color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 1
        color: Qt.rgba(40 / 255, 40 / 255, 42 / 255, 1)
        radius: 12
    }

    Overlay.modal: CardDim {}

    contentItem: Text {
        objectName: "deleteConfirmationTitle"
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    footer: Row {
        id: buttons

        bottomPadding: 14
        leftPadding: 16
        rightPadding: 16
        spacing: 8

        AlertButton {
            objectName: "deleteCancelButton"
            fill: Theme.primaryAt(0.14)
            text: "Cancel"
            width: (root.width - 40) / 2

            onClicked: root.close()
        }
        AlertButton {
            objectName: "deleteConfirmButton"
            fill: "#FF453A"
            text: "Delete"
            width: (root.width - 40) / 2

            onClicked: {
                root.close();
                root.confirmed();
            }
        }
    }

    component AlertButton: Button {
        id: button

        required property color fill

        background: Rectangle {
            implicitHeight: 28
            radius: 6
            color: button.down ? Qt.darker(button.fill, 1.2) : button.fill
        }
        contentItem: Text {
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            text: button.text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
        }
    }
}
