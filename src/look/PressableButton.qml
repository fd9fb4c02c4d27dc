import QtQuick
import QtQuick.Templates as T
import Varnelo.Look

// A button whose look shrinks to pressedScale and dims to 0.82 while held down. The
// pressed look keeps its spring under Reduce Motion. There is no default scale: every
// use states its own. Reached with Tab, it shows a ring and Space, Return or Enter
// presses it.
T.AbstractButton {
    id: root

    required property real pressedScale
    // How far the focus ring stands outside the button, and its corners' radius.
    property real focusRingOutset: 2
    property real focusRingRadius: 10

    background: null
    hoverEnabled: true
    implicitWidth: Math.max(root.implicitBackgroundWidth + root.leftInset + root.rightInset,
                            root.implicitContentWidth + root.leftPadding + root.rightPadding)
    implicitHeight: Math.max(root.implicitBackgroundHeight + root.topInset + root.bottomInset,
                             root.implicitContentHeight + root.topPadding + root.bottomPadding)
    opacity: root.down ? 0.82 : 1
    padding: 0
    scale: root.down ? root.pressedScale : 1

    // Qt 6.4's buttons have no click() for QML; the signal is what their users handle.
    Keys.onEnterPressed: root.clicked()
    Keys.onReturnPressed: root.clicked()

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

    FocusRing {
        outset: root.focusRingOutset
        radius: root.focusRingRadius
        shown: root.visualFocus
    }
}
