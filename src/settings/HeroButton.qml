import QtQuick
import QtQuick.Templates as T

// The product card's button: white text on a faint white plate with a thin white edge.
T.Button {
    id: root

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12
    Accessible.name: root.text

    background: Rectangle {
        radius: 7
        color: Qt.rgba(1, 1, 1, root.down ? 0.26 : 0.16)
        border.color: Qt.rgba(1, 1, 1, 0.2)
        border.width: 1
    }
    contentItem: Text {
        id: label

        color: "white"
        font.pixelSize: 13
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: root.text
        textFormat: Text.PlainText
    }
}
