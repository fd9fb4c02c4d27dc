import QtQuick
import Varnelo.Look

// The square badge of a usage provider: a tinted rounded tile with the provider's symbol.
// One control for the Usage tab and the settings, so an account looks the same in both.
Rectangle {
    id: root

    // "claude" or "codex".
    required property string provider
    property real size: 20

    readonly property color claudeColor: Qt.rgba(0.85, 0.47, 0.34, 1)

    width: root.size
    height: root.size
    color: root.provider === "claude" ? Qt.rgba(0.85, 0.47, 0.34, 0.18) : Theme.primaryAt(0.1)
    radius: root.size * 0.28
    Accessible.ignored: true

    SymbolIcon {
        anchors.centerIn: parent
        color: root.provider === "claude" ? root.claudeColor : Theme.primary
        name: root.provider === "claude" ? "asterisk" : "terminal"
        size: root.size * 0.5
    }
}
