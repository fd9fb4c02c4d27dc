pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look

// The panel's soft drop shadow, drawn only outside the card: a wide, faint shadow 8 pt
// below (black 0.24, 16 pt blur) and a tight contact shadow (black 0.14, 1.5 pt blur,
// 0.5 pt below). Each blur is built from one-pixel rings whose opacity follows the
// blurred edge; a ring's inside stays empty, so nothing under the card is darkened
// beyond what the opaque ground covers anyway. Takes no pointer events.
Item {
    id: root

    property real cornerRadius: 22

    SoftShadow {
        anchors.fill: parent
        blurRadius: 16
        color: Qt.rgba(0, 0, 0, 0.24)
        cornerRadius: root.cornerRadius
        offsetY: 8
    }
    SoftShadow {
        anchors.fill: parent
        blurRadius: 1.5
        color: Qt.rgba(0, 0, 0, 0.14)
        cornerRadius: root.cornerRadius
        offsetY: 0.5
    }
}
