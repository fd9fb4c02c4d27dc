import QtQuick
import QtQuick.Templates as T
import Varnelo.Look

// The product card's button: white text on a faint white plate with a thin white edge.
// Reached with Tab, it shows a ring and Space, Return or Enter presses it.
T.Button {
    id: root

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12
    Accessible.name: root.text
    // Qt 6.4's buttons have no click() for QML; the signal is what their users handle.
    Keys.onEnterPressed: root.clicked()
    Keys.onReturnPressed: root.clicked()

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

    FocusRing {
        radius: 9
        shown: root.visualFocus
    }
}
