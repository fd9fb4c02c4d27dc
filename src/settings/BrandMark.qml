import QtQuick
import Varnelo.Look

// The application's mark, drawn from shapes so it stays sharp at any size: a blue
// rounded square with a navy switch track, a light ring on the left and a white knob
// with a blue bar on the right. Every measure scales with `size` (u = size / 48).
Rectangle {
    id: root

    required property real size
    readonly property real u: root.size / 48

    width: root.size
    height: root.size
    radius: 12 * root.u
    color: Theme.varneloBlue
    Accessible.ignored: true

    Rectangle {
        anchors.centerIn: parent
        width: 32 * root.u
        height: 18 * root.u
        radius: height / 2
        color: Theme.varneloNavy
    }
    Rectangle {
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: -7 * root.u
        width: 4.8 * root.u
        height: 4.8 * root.u
        radius: width / 2
        color: "transparent"
        border.color: Qt.rgba(106 / 255, 162 / 255, 1, 1)
        border.width: 1.6 * root.u
    }
    Rectangle {
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: 7 * root.u
        width: 14 * root.u
        height: 14 * root.u
        radius: width / 2
        color: "white"

        Rectangle {
            anchors.centerIn: parent
            width: 2 * root.u
            height: 7 * root.u
            radius: root.u
            color: Theme.varneloBlue
        }
    }
}
