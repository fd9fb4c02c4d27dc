import QtQuick
import Varnelo.Look

// Lays its content out at `targetHeight` (0 when that is not positive), aligned to the
// top and clipped, and moves between heights with the layout spring, frame by frame.
// While `animates` is false a new height applies at once.
Item {
    id: root

    default property alias content: holder.data
    property real targetHeight: 0
    property bool animates: true

    height: Math.max(0, root.targetHeight)
    clip: true

    Behavior on height {
        enabled: root.animates

        MotionAnimation {
            spring: Motion.layout
        }
    }

    Item {
        id: holder

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.height
    }
}
