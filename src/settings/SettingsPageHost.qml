import QtQuick
import Varnelo.Look

// Holds one settings page while it is shown. After a pick it comes in 6 points below its
// place and transparent and springs into place; once a newer page is shown it fades out
// and destroys itself, disabled: it takes no input, and what it shows counts as unseen.
Item {
    id: host

    required property string tab
    required property int generation
    required property int currentGeneration
    required property bool animatesIn
    readonly property bool isLeaving: host.currentGeneration !== host.generation
    // 0: below its place and transparent; 1: in place.
    property real progress: host.animatesIn ? 0 : 1
    property real fade: host.isLeaving ? 0 : 1

    objectName: "page_" + host.tab
    enabled: !host.isLeaving
    y: (1 - host.progress) * 6
    opacity: host.progress * host.fade

    Component.onCompleted: host.progress = 1
    onFadeChanged: if (host.isLeaving && host.fade <= 0.01) host.destroy()

    Behavior on progress {
        MotionAnimation {
            spring: Motion.layout
        }
    }
    Behavior on fade {
        MotionAnimation {
            spring: Motion.layout
        }
    }
}
