import QtQuick
import Varnelo.Look

// The blue ring of a control reached with Tab, drawn 2 px outside its parent, or inside
// its edge where `outset` is 0 (a control in a clipping list, whose edge is the list's).
// The controls' pointer handlers never take focus, so the ring shows for the keyboard only.
Rectangle {
    id: ring

    required property bool shown
    property real outset: 2

    anchors.fill: parent
    anchors.margins: -ring.outset
    border.color: Theme.varneloBlue
    border.width: 2
    color: "transparent"
    visible: ring.shown
}
