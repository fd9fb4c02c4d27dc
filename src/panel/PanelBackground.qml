import QtQuick
import Varnelo.Look

// The panel's opaque ground: a 22 pt rounded card with a 1 pt hairline inside its edge.
// The radius is the panel's clipping radius, so ground, hairline and content share one outline.
Rectangle {
    border.color: Qt.rgba(1, 1, 1, 0.09)
    border.width: 1
    color: Theme.panelGround
    radius: 22
}
