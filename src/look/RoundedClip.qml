import QtQuick
import QtQuick.Shapes
import Varnelo.Look

// Shows its content with rounded corners on the panel's opaque ground: the content is
// clipped to its bounds and each corner outside the radius is painted over in the
// ground's colour.
Item {
    id: root

    default property alias content: holder.data
    property real radius: 14
    property color groundColour: Theme.panelGround

    Item {
        id: holder

        anchors.fill: parent
        clip: true
    }

    Shape {
        anchors.fill: parent
        antialiasing: true
        layer.samples: 4
        layer.enabled: true

        ShapePath {
            id: corners

            readonly property real r: Math.min(root.radius, root.width / 2, root.height / 2)

            fillColor: root.groundColour
            fillRule: ShapePath.OddEvenFill
            strokeWidth: -1
            startX: 0
            startY: 0

            // The whole rectangle, then the rounded card inside it: even-odd leaves only the corners.
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
            PathMove { x: corners.r; y: 0 }
            PathLine { x: root.width - corners.r; y: 0 }
            PathArc { x: root.width; y: corners.r; radiusX: corners.r; radiusY: corners.r }
            PathLine { x: root.width; y: root.height - corners.r }
            PathArc { x: root.width - corners.r; y: root.height; radiusX: corners.r; radiusY: corners.r }
            PathLine { x: corners.r; y: root.height }
            PathArc { x: 0; y: root.height - corners.r; radiusX: corners.r; radiusY: corners.r }
            PathLine { x: 0; y: corners.r }
            PathArc { x: corners.r; y: 0; radiusX: corners.r; radiusY: corners.r }
        }
    }
}
