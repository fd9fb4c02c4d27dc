import QtQuick
import Varnelo.Panel

// Lays its content out at `height` (0 when that is not positive), aligned to the top,
// and moves between heights with the layout spring, frame by frame.
Item {
    id: root

    default property alias content: holder.data
    property real targetHeight: 0

    height: Math.max(0, root.targetHeight)
    clip: true

    Behavior on height {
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
