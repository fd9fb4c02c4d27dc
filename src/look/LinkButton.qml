import QtQuick
import Varnelo.Look

// A link-style text button in the accent blue ("Open link again", "Cancel", "Connect").
PressableButton {
    id: root

    property int fontSize: 11

    focusPolicy: Qt.StrongFocus
    pressedScale: 0.95

    Keys.onReturnPressed: root.clicked()
    Keys.onSpacePressed: root.clicked()

    contentItem: Text {
        color: Theme.varneloBlue
        font.family: Theme.fontFamily
        font.pixelSize: root.fontSize
        font.underline: root.activeFocus
        text: root.text
        textFormat: Text.PlainText
    }
}
