import QtQuick
import Varnelo.Look

// The pill-shaped switch of the settings and editors: a 30 × 18 track with a white knob
// that slides between its ends. A click flips `checked` once; any change of `checked`,
// by a click or from outside, springs (whatever the Reduce Motion setting). Reached
// with Tab it shows a ring, and Space, Return or Enter flips it as a click does.
// Callers place their own text beside it.
Item {
    id: root

    required property color tint
    property bool checked: false
    // 0 off, 1 on; the spring moves this and everything follows it.
    property real progress: root.checked ? 1 : 0

    signal toggled

    function flip() {
        root.checked = !root.checked;
        root.toggled();
    }

    activeFocusOnTab: true
    implicitWidth: 30
    // Disabled, it takes no click, key or focus, and shows it.
    opacity: root.enabled ? 1 : 0.4
    implicitHeight: 18
    width: 30
    height: 18
    Keys.onEnterPressed: root.flip()
    Keys.onReturnPressed: root.flip()
    Keys.onSpacePressed: root.flip()

    Behavior on progress {
        MotionAnimation {
            followsReduceMotion: false
            spring: pillSpring
        }
    }

    MotionSpring {
        id: pillSpring

        dampingFraction: 0.8
        response: 0.25
    }

    Rectangle {
        id: track

        readonly property color offColour: Theme.primaryAt(0.25)

        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(track.offColour.r + (root.tint.r - track.offColour.r) * root.progress,
                       track.offColour.g + (root.tint.g - track.offColour.g) * root.progress,
                       track.offColour.b + (root.tint.b - track.offColour.b) * root.progress,
                       track.offColour.a + (root.tint.a - track.offColour.a) * root.progress)
    }

    Rectangle {
        id: knobShadow

        x: knob.x
        y: knob.y + 1
        width: knob.width
        height: knob.height
        radius: knob.radius
        color: Qt.rgba(0, 0, 0, 0.2)
    }

    Rectangle {
        id: knob

        x: 2 + (root.width - 4 - knob.width) * root.progress
        y: 2
        width: 14
        height: 14
        radius: 7
        color: "white"

        // On: a small vertical bar in the tint.
        Rectangle {
            anchors.centerIn: parent
            width: 1.5
            height: 6
            radius: 1
            color: root.tint
            visible: root.checked
        }
        // Off: a small ring.
        Rectangle {
            anchors.centerIn: parent
            width: 5
            height: 5
            radius: 2.5
            color: "transparent"
            border.color: Qt.rgba(0, 0, 0, 0.55)
            border.width: 1.5
            visible: !root.checked
        }
    }

    FocusRing {
        radius: height / 2
        shown: root.activeFocus
    }

    TapHandler {
        onTapped: root.flip()
    }
}
