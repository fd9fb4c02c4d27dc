import QtQuick
import Varnelo.Look
import Varnelo.Codes

// Shows one Codes screen at a time. Moving to another screen is animated on the layout
// spring (a 0.15 s ease while Reduce Motion is on): the new screen fades in while a
// picture of the old one, taken as it goes, fades out over it. The first screen, which
// comes with the tab, takes the tab's own transition.
FocusScope {
    id: root

    property Component sourceComponent: null
    readonly property alias item: loader.item
    // 0 while a new screen starts … 1 once it is in; and 1 … 0 for the old one.
    property real reveal: 1
    property real leaving: 0
    property bool isReady: false

    function show() {
        const hadScreen = loader.item !== null;
        const pictured = hadScreen && snapshot.capture(loader);
        loader.sourceComponent = root.sourceComponent;
        if (!hadScreen || loader.item === null) {
            snapshot.clear();
            return;
        }
        revealing.enabled = false;
        root.reveal = 0;
        revealing.enabled = true;
        root.reveal = 1;
        if (pictured) {
            fading.enabled = false;
            root.leaving = 1;
            fading.enabled = true;
            root.leaving = 0;
        }
    }

    implicitHeight: loader.item ? (loader.item as Item).implicitHeight : 0

    // The picture is let go once it has faded.
    onLeavingChanged: {
        if (root.leaving === 0)
            snapshot.clear();
    }
    onSourceComponentChanged: {
        if (root.isReady)
            root.show();
    }
    Component.onCompleted: {
        loader.sourceComponent = root.sourceComponent;
        root.isReady = true;
    }

    Behavior on reveal {
        id: revealing

        MotionAnimation {
            spring: Motion.layout
        }
    }
    Behavior on leaving {
        id: fading

        MotionAnimation {
            spring: Motion.layout
        }
    }

    Loader {
        id: loader

        width: root.width
        focus: true
        opacity: root.reveal
    }
    ScreenSnapshot {
        id: snapshot

        objectName: "leavingScreen"
        opacity: root.leaving
        visible: root.leaving > 0
        z: 1
    }
}
