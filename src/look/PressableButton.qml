import QtQuick
import QtQuick.Templates as T
import Varnelo.Look

// A button whose look shrinks to pressedScale and dims to 0.82 while held down. The
// pressed look keeps its spring under Reduce Motion. There is no default scale: every
// use states its own.
T.AbstractButton {
    id: root

    required property real pressedScale

    background: null
    hoverEnabled: true
    implicitWidth: Math.max(root.implicitBackgroundWidth + root.leftInset + root.rightInset,
                            root.implicitContentWidth + root.leftPadding + root.rightPadding)
    implicitHeight: Math.max(root.implicitBackgroundHeight + root.topInset + root.bottomInset,
                             root.implicitContentHeight + root.topPadding + root.bottomPadding)
    opacity: root.down ? 0.82 : 1
    padding: 0
    scale: root.down ? root.pressedScale : 1

    Behavior on opacity {
        MotionAnimation {
            followsReduceMotion: false
            spring: Motion.press
        }
    }
    Behavior on scale {
        MotionAnimation {
            followsReduceMotion: false
            spring: Motion.press
        }
    }
}
