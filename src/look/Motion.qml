pragma Singleton

import QtQuick
import Varnelo.Look

// The four springs every view animates with, and the one place that honours the
// desktop's Reduce Motion setting (MotionAnimation reads reduceMotion from here).
QtObject {
    // Structural changes: panel content and height, tab switches, expanding details.
    readonly property MotionSpring layout: MotionSpring {
        response: 0.34
        dampingFraction: 0.88
    }
    // Hover, selection and on/off looks.
    readonly property MotionSpring state: MotionSpring {
        response: 0.22
        dampingFraction: 1.0
    }
    // The pressed look of PressableButton, and nothing else.
    readonly property MotionSpring press: MotionSpring {
        response: 0.2
        dampingFraction: 0.7
    }
    // Changing texts and numbers.
    readonly property MotionSpring text: MotionSpring {
        response: 0.25
        dampingFraction: 0.85
    }

    readonly property bool reduceMotion: ReduceMotionSetting.isOn
    // What a motion-kit animation becomes while Reduce Motion is on.
    readonly property int reducedDuration: 150
    readonly property int reducedEasing: Easing.InOutQuad
}
