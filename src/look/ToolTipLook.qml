import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Varnelo.Look

// Where and how the controls of a window show their tooltips (their `ToolTip.text`). One
// tooltip is shared by every view of an engine, so one of these in a window's root serves
// the whole window. The stock tip is an item of the window that takes the clicks meant for
// what it covers; here it keeps no size, and its text is shown in a small window of its
// own that lets every click through, drawn like the menus on the dark scheme. That window
// is a child of the control's window, placed relative to it and raised above it each time
// it shows: whole on the screen, by the control it names and over none of the window's
// other controls where there is room (ToolTipPlacement). It shows only while its control
// and the control's window are shown: whatever hides either takes the tip along, since
// the tip's own window would otherwise stay on the desktop.
Item {
    id: root

    // The stock tip, shared by the engine's views.
    property ToolTip tip: null
    // The control the tip explains, while it shows.
    readonly property Item control: root.tip && root.tip.visible ? root.tip.parent : null
    // Whether the tip is to be on screen.
    readonly property bool shows: root.isShown()

    function isShown(): bool {
        return root.control !== null && root.control.visible && root.control.Window.window !== null
                && root.control.Window.window.visible && root.tip.text.length > 0;
    }

    function update() {
        // Read afresh: called while the bindings that follow the control are still
        // catching up with it.
        if (!root.isShown()) {
            // A QML window keeps itself shown while its transient parent is hidden, and
            // hides only once that parent shows again: a tip whose window has just gone
            // would stay on the desktop until the window came back.
            tipWindow.transientParent = null;
            tipWindow.visible = false;
            return;
        }
        // Placed by the control in its window's coordinates, and asked for at that offset
        // from the window as Qt knows it: the one offset a Wayland compositor honours, from
        // the parent window, wherever that window really is.
        const window = root.control.Window.window;
        const at = placement.place(root.control, tipWindow.width, tipWindow.height);
        const x = window.x + at.x;
        const y = window.y + at.y;
        // A Wayland compositor places a popup once, when it is mapped, and keeps it there
        // whatever the window asks later: a tip that moves to another control is shown
        // afresh there.
        const moves = x !== tipWindow.x || y !== tipWindow.y || tipWindow.transientParent !== window;
        if (tipWindow.visible && moves && placement.movesOnlyWhenShownAfresh)
            tipWindow.visible = false;
        tipWindow.transientParent = window;
        tipWindow.x = x;
        tipWindow.y = y;
        tipWindow.visible = true;
        // Above its window every time: a window raised since the tip was last shown (the
        // panel raises itself as it opens) would otherwise keep a tip shown again under it.
        tipWindow.raise();
    }

    visible: false

    onShowsChanged: root.update()
    onControlChanged: root.update()
    Component.onCompleted: {
        const tip = root.ToolTip.toolTip;
        // Sizeless, so it covers nothing and takes no click.
        tip.background = null;
        tip.contentItem = null;
        tip.padding = 0;
        tip.implicitWidth = 0;
        tip.implicitHeight = 0;
        root.tip = tip;
    }

    ToolTipPlacement {
        id: placement
    }

    Connections {
        function onTextChanged() {
            root.update();
        }

        target: root.tip
    }

    // A window that goes closes the stock tip too, which would otherwise show again with
    // the window, over whatever control the pointer is on by then.
    Connections {
        function onVisibleChanged() {
            if (root.tip && !root.Window.window.visible)
                root.tip.close();
        }

        target: root.Window.window
    }

    Window {
        id: tipWindow

        objectName: "toolTipWindow"
        flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowTransparentForInput | Qt.WindowDoesNotAcceptFocus
        width: Math.ceil(tipText.implicitWidth) + 14
        height: Math.ceil(tipText.implicitHeight) + 8
        color: Theme.menuGround

        // A longer or shorter text changes the size, and with it the place.
        onWidthChanged: {
            if (tipWindow.visible)
                root.update();
        }

        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.color: Theme.menuEdge
            border.width: 1
        }
        Text {
            id: tipText

            objectName: "toolTipText"
            anchors.centerIn: parent
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            text: root.tip ? root.tip.text : ""
            textFormat: Text.PlainText
        }
    }
}
