import QtQuick
import Varnelo.Look
import Varnelo.Settings

// One switch of the Shortcuts page: its symbol, its title and the recorder of its
// global shortcut.
Item {
    id: root

    required property string switchId
    required property string title
    required property string symbol

    objectName: "shortcutRow_" + root.switchId
    height: 42
    Accessible.role: Accessible.Grouping
    Accessible.name: root.title

    SettingsIconBadge {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        systemImage: root.symbol
        badgeColor: Theme.primaryAt(0.14)
        size: 24
    }
    Text {
        x: 12 + 24 + 10
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.primary
        font.pixelSize: 13
        text: root.title
        textFormat: Text.PlainText
    }
    ShortcutRecorder {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        switchId: root.switchId
    }
}
