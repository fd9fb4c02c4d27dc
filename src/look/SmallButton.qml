import QtQuick
import Varnelo.Look

// The small bordered button on a card ("Sign in", "Retry", "Done").
PressableButton {
    id: root

    focusPolicy: Qt.StrongFocus
    leftPadding: 10
    rightPadding: 10
    topPadding: 3
    bottomPadding: 3
    opacity: root.enabled ? (root.down ? 0.82 : 1) : 0.4
    pressedScale: 0.97

    background: Rectangle {
        border.color: root.activeFocus ? Theme.varneloBlue : "transparent"
        border.width: 1
        color: Theme.primaryAt(root.hovered ? 0.16 : 0.1)
        radius: 5
    }
    contentItem: Text {
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        text: root.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
    }
}
