pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Settings

// The recorder of one switch's global shortcut. It shows the recorded keys; a click, or
// Space, Return or Enter once Tab has reached it, starts recording, and the next key
// pressed with Ctrl, Alt or Meta (or a function key) is stored. Escape stops recording,
// Backspace or Delete clears the shortcut, and the clear button does too. Every change is
// stored at once and binds the shortcuts again.
Rectangle {
    id: root

    required property string switchId
    property bool recording: false
    // Focus a click gave shows no ring: the ring is the keyboard's mark.
    property bool focusedByPointer: false
    // Re-read after each change made here.
    property string keys: SettingsServices.shortcutText(root.switchId)

    objectName: "recorder_" + root.switchId
    implicitWidth: 150
    implicitHeight: 24
    width: 150
    height: 24
    radius: 6
    color: root.recording ? Qt.rgba(Theme.varneloBlue.r, Theme.varneloBlue.g, Theme.varneloBlue.b, 0.25)
                          : Theme.primaryAt(0.08)
    border.color: root.recording ? Theme.varneloBlue : Theme.primaryAt(0.14)
    border.width: 1
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.keys.length > 0 ? root.keys : "Record Shortcut"
    Accessible.onPressAction: root.startRecording()

    function store(keys: string) {
        if (keys.length > 0)
            SettingsServices.recordShortcut(root.switchId, keys);
        else
            SettingsServices.clearShortcut(root.switchId);
        root.keys = SettingsServices.shortcutText(root.switchId);
        root.recording = false;
    }

    function startRecording() {
        root.recording = true;
        root.forceActiveFocus();
    }

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.right: clearButton.left
        anchors.verticalCenter: parent.verticalCenter
        color: root.keys.length > 0 || root.recording ? Theme.primary : Theme.secondary
        elide: Text.ElideRight
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        text: root.recording ? "Type shortcut…" : (root.keys.length > 0 ? root.keys : "Record Shortcut")
        textFormat: Text.PlainText
    }

    Text {
        id: clearButton

        // The button goes once the shortcut is cleared; the keyboard focus stays on the
        // recorder rather than falling out of the page.
        function clear() {
            if (clearButton.activeFocus)
                root.forceActiveFocus(Qt.TabFocusReason);
            root.store("");
        }

        objectName: "clearShortcut"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        visible: root.keys.length > 0 && !root.recording
        width: clearButton.visible ? 14 : 0
        horizontalAlignment: Text.AlignHCenter
        color: Theme.secondary
        font.pixelSize: 12
        text: "✕"
        textFormat: Text.PlainText
        activeFocusOnTab: clearButton.visible
        Accessible.role: Accessible.Button
        Accessible.name: "Clear Shortcut"
        Accessible.onPressAction: clearButton.clear()
        Keys.onEnterPressed: clearButton.clear()
        Keys.onReturnPressed: clearButton.clear()
        Keys.onSpacePressed: clearButton.clear()

        FocusRing {
            radius: 4
            shown: clearButton.activeFocus
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            onClicked: clearButton.clear()
        }
    }

    FocusRing {
        radius: 8
        shown: root.activeFocus && !root.recording && !root.focusedByPointer
    }

    TapHandler {
        onTapped: {
            root.focusedByPointer = true;
            root.startRecording();
        }
    }

    Keys.onPressed: event => {
        if (!root.recording) {
            const starts = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
            if (starts && (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier) {
                event.accepted = true;
                root.startRecording();
            }
            return;
        }
        event.accepted = true;
        if (event.key === Qt.Key_Escape) {
            root.recording = false;
            return;
        }
        if ((event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) && event.modifiers === Qt.NoModifier) {
            root.store("");
            return;
        }
        const keys = SettingsServices.shortcutKeys(event.key, event.modifiers);
        if (keys.length > 0)
            root.store(keys);
    }
    onActiveFocusChanged: {
        if (root.activeFocus)
            return;
        root.recording = false;
        root.focusedByPointer = false;
    }
}
