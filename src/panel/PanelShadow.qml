pragma ComponentBehavior: Bound

import QtQuick

// The panel's soft drop shadow, drawn only outside the card: a wide, faint shadow 8 pt
// below (black 0.24, 16 pt blur) and a tight contact shadow (black 0.14, 1.5 pt blur,
// 0.5 pt below). Each blur is built from one-pixel rings whose opacity follows the
// blurred edge; a ring's inside stays empty, so nothing under the card is darkened
// beyond what the opaque ground covers anyway. Takes no pointer events.
Item {
    id: root

    property real cornerRadius: 22

    component ShadowRings: Item {
        id: shadow

        required property real blurRadius
        required property real strength
        required property real offsetY
        // Rings from `blurRadius` outside the edge to as far inside it.
        readonly property int ringCount: Math.ceil(shadow.blurRadius) * 2

        anchors.fill: parent
        anchors.topMargin: shadow.offsetY
        anchors.bottomMargin: -shadow.offsetY

        Repeater {
            model: shadow.ringCount

            Rectangle {
                id: ring

                required property int index
                // Signed distance of this ring from the card's edge; positive is outside.
                readonly property real distance: shadow.blurRadius - ring.index - 0.5
                // A Gaussian edge with sigma = blur / 2, by the logistic approximation of its
                // cumulative curve.
                readonly property real coverage: 1 / (1 + Math.exp(1.702 * ring.distance / (shadow.blurRadius / 2)))

                x: -ring.distance - 0.5
                y: -ring.distance - 0.5
                width: shadow.width + 2 * ring.distance + 1
                height: shadow.height + 2 * ring.distance + 1
                border.color: Qt.rgba(0, 0, 0, shadow.strength * ring.coverage)
                border.width: 1
                color: "transparent"
                radius: Math.max(0, root.cornerRadius + ring.distance + 0.5)
            }
        }
    }

    ShadowRings {
        blurRadius: 16
        offsetY: 8
        strength: 0.24
    }
    ShadowRings {
        blurRadius: 1.5
        offsetY: 0.5
        strength: 0.14
    }
}
