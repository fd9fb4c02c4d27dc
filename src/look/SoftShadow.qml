pragma ComponentBehavior: Bound

import QtQuick

// A soft shadow of a rounded rectangle the size of this item, drawn mostly outside it:
// `color` (its alpha the shadow's strength) blurred by `blurRadius` and moved by the
// offsets. The blur is built from one-pixel rings whose opacity follows a Gaussian edge
// (sigma = blur / 2); the rings reach as far inside the edge as outside, and the middle
// stays empty, so whatever the shadow belongs to must cover it. Takes no pointer events.
Item {
    id: root

    property real cornerRadius: 0
    property real blurRadius: 8
    property color color: Qt.rgba(0, 0, 0, 0.25)
    property real offsetX: 0
    property real offsetY: 0
    // Rings from `blurRadius` outside the edge to as far inside it.
    readonly property int ringCount: Math.ceil(root.blurRadius) * 2

    Repeater {
        model: root.ringCount

        Rectangle {
            id: ring

            required property int index
            // Signed distance of this ring from the edge; positive is outside.
            readonly property real distance: root.blurRadius - ring.index - 0.5
            // A Gaussian edge with sigma = blur / 2, by the logistic approximation of its
            // cumulative curve.
            readonly property real coverage: 1 / (1 + Math.exp(1.702 * ring.distance / (root.blurRadius / 2)))

            x: root.offsetX - ring.distance - 0.5
            y: root.offsetY - ring.distance - 0.5
            width: root.width + 2 * ring.distance + 1
            height: root.height + 2 * ring.distance + 1
            border.color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.color.a * ring.coverage)
            border.width: 1
            color: "transparent"
            radius: Math.max(0, root.cornerRadius + ring.distance + 0.5)
        }
    }
}
