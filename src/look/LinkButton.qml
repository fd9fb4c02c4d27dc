import QtQuick
import Varnelo.Look

// A link-style text button, in the accent blue unless given its own `tint` ("Open link
// again", "Cancel", "Connect", "Replace", "Quit Varnelo"). It underlines while it has the
// keyboard focus, and under the pointer too where `underlinesOnHover` asks for it.
PressableButton {
    id: root

    property int fontSize: 11
    property color tint: Theme.varneloBlue
    property bool underlinesOnHover: false

    focusPolicy: Qt.StrongFocus
    pressedScale: 0.95

    contentItem: Text {
        color: root.tint
        font.family: Theme.fontFamily
        font.pixelSize: root.fontSize
        font.underline: root.activeFocus || (root.underlinesOnHover && root.hovered)
        text: root.text
        textFormat: Text.PlainText
    }
}
