import QtQuick
import Varnelo.Look

// The green confirmation above the list ("Imported 3"). How long it stays is the tab
// state's business; this only draws it.
Rectangle {
    id: root

    required property string text

    implicitHeight: label.implicitHeight + 12
    radius: 8
    color: Qt.rgba(52 / 255, 199 / 255, 89 / 255, 0.12)

    Row {
        id: label

        anchors.centerIn: parent
        spacing: 5

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(52 / 255, 199 / 255, 89 / 255, 1)
            name: "checkmark.circle.fill"
            size: 12
        }
        Text {
            objectName: "noticeText"
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(52 / 255, 199 / 255, 89 / 255, 1)
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            text: root.text
            textFormat: Text.PlainText
        }
    }
}
