import QtQuick
import Varnelo.Look

// The blue ring of a control reached with Tab, drawn 2 px outside its parent. The
// controls' pointer handlers never take focus, so the ring shows for the keyboard only.
Rectangle {
    id: ring

    required property bool shown

    anchors.fill: parent
    anchors.margins: -2
    border.color: Theme.varneloBlue
    border.width: 2
    color: "transparent"
    visible: ring.shown
}
