import QtQuick
import Varnelo.Look

// A coloured rounded square carrying a white symbol.
Rectangle {
    id: root

    required property string systemImage
    required property color badgeColor
    required property real size

    width: root.size
    height: root.size
    radius: root.size * 0.27
    gradient: Gradient {
        GradientStop {
            position: 0
            color: Qt.lighter(root.badgeColor, 1.12)
        }
        GradientStop {
            position: 1
            color: root.badgeColor
        }
    }

    SymbolIcon {
        anchors.centerIn: parent
        name: root.systemImage
        color: "white"
        size: root.size * 0.55
    }
}
