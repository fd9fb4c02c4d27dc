import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Varnelo.Look

// Where and how the controls of a window show their tooltips (their `ToolTip.text`). One
// tooltip is shared by every view of an engine, so one of these in a window's root serves
// the whole window. The stock tip is an item of the window that takes the clicks meant for
// what it covers; here it keeps no size, and its text is shown in a small window of its
// own that lets every click through, drawn like the menus on the dark scheme. That window
// sits inside the control it explains, along its lower edge, so it covers none of the
// control's neighbours; a control smaller than its tip has it just below, or just above
// where the screen has no room below.
Item {
    id: root

    // The stock tip, shared by the engine's views.
    property ToolTip tip: null
    // The control the tip explains, while it shows.
    readonly property Item control: root.tip && root.tip.visible ? root.tip.parent : null

    // Where a tip of this size goes for a control at this place on a screen whose usable
    // bottom edge is `screenBottom` (screen coordinates).
    function place(control: rect, tipWidth: real, tipHeight: real, screenBottom: real): point {
        const x = control.x + (control.width - tipWidth) / 2;
        if (tipWidth <= control.width && tipHeight + 4 <= control.height)
            return Qt.point(x, control.y + control.height - tipHeight - 2);
        const below = control.y + control.height + 3;
        return Qt.point(x, below + tipHeight <= screenBottom ? below : control.y - tipHeight - 3);
    }

    function showTip() {
        const control = root.control;
        if (!control || !control.Window.window || !control.Window.window.visible || root.tip.text.length === 0) {
            tipWindow.visible = false;
            return;
        }
        const origin = control.mapToGlobal(0, 0);
        const screenBottom = control.Screen.virtualY + control.Screen.height;
        const at = root.place(Qt.rect(origin.x, origin.y, control.width, control.height), tipWindow.width,
                              tipWindow.height, screenBottom);
        tipWindow.transientParent = control.Window.window;
        tipWindow.x = Math.round(at.x);
        tipWindow.y = Math.round(at.y);
        tipWindow.visible = true;
    }

    visible: false

    onControlChanged: root.showTip()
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

    Connections {
        function onTextChanged() {
            root.showTip();
        }

        target: root.tip
    }

    // A window that goes takes its tip with it; the stock tip would show again with it.
    Connections {
        function onVisibleChanged() {
            if (root.tip && !root.Window.window.visible)
                root.tip.close();
            root.showTip();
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
