import QtQuick
import Varnelo.Look

// The animation of a motion-kit change: the given spring, or a 0.15 s ease-in-out
// while Reduce Motion is on. Use it as the animation of a Behavior on a number:
//     Behavior on height { MotionAnimation { spring: Motion.layout } }
// Hover and press looks keep their spring under Reduce Motion: they set
// followsReduceMotion to false.
SequentialAnimation {
    id: root

    required property MotionSpring spring
    property bool followsReduceMotion: true
    readonly property bool reduced: root.followsReduceMotion && Motion.reduceMotion

    // Runs only under Reduce Motion; otherwise it has no loops and leaves the value alone.
    NumberAnimation {
        duration: Motion.reducedDuration
        easing.type: Motion.reducedEasing
        loops: root.reduced ? 1 : 0
    }
    // Under Reduce Motion a spring of 0 only settles on the target the ease reached.
    SpringAnimation {
        damping: root.spring.damping
        epsilon: root.spring.epsilon
        spring: root.reduced ? 0 : root.spring.spring
    }
}
