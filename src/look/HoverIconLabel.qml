import QtQuick
import Varnelo.Look

// The label of a small round icon button: the symbol in the secondary colour, turning
// primary on a faint circle while the pointer is over it. Only the circle is a hit. It
// takes its own clicks (`clicked`, `pressed`) unless it is the label of a button, which
// then sets handlesClicks to false and takes the label as its containment mask. Taking
// its own clicks, it is reached with Tab, shows a ring and Space, Return or Enter presses
// it. The hover look keeps its spring under Reduce Motion.
Item {
    id: root

    required property string systemImage
    property real size: 12
    property real frame: 24
    property bool handlesClicks: true
    readonly property bool isHovered: hover.hovered
    readonly property bool pressed: tap.pressed

    signal clicked

    activeFocusOnTab: root.handlesClicks
    implicitWidth: root.frame
    implicitHeight: root.frame
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (root.handlesClicks) root.clicked()
    Keys.onEnterPressed: if (root.handlesClicks) root.clicked()
    Keys.onReturnPressed: if (root.handlesClicks) root.clicked()
    Keys.onSpacePressed: if (root.handlesClicks) root.clicked()
    // Hits count inside the circle only, not in the corners of the square frame.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const dx = point.x - root.width / 2;
            const dy = point.y - root.height / 2;
            return dx * dx + dy * dy <= (root.frame / 2) * (root.frame / 2);
        }
    }

    Rectangle {
        id: circle

        // The hover fill's opacity moves as a number so it can spring.
        property real fillOpacity: root.isHovered ? 0.1 : 0

        anchors.centerIn: parent
        width: root.frame
        height: root.frame
        radius: root.frame / 2
        color: Theme.primaryAt(circle.fillOpacity)

        Behavior on fillOpacity {
            MotionAnimation {
                followsReduceMotion: false
                spring: Motion.state
            }
        }
    }

    SymbolIcon {
        anchors.centerIn: parent
        color: root.isHovered ? Theme.primary : Theme.secondary
        name: root.systemImage
        size: root.size
    }

    FocusRing {
        radius: width / 2
        shown: root.activeFocus && root.handlesClicks
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        id: tap

        enabled: root.handlesClicks

        onTapped: root.clicked()
    }
}
