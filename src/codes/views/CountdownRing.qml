import QtQuick
import Varnelo.Look
import Varnelo.Codes

// How much of a code's period is left: a faint track, an arc from the top running
// clockwise over the part left, and the seconds in the middle. Amber, turning red while
// the code is about to change. It draws only what it is given and runs no timer.
Item {
    id: root

    required property int secondsRemaining
    // The account's stored period; below 1 draws no arc.
    required property int period
    required property bool isExpiring
    property real size: 22

    readonly property real fraction: root.period >= 1 ? Math.max(0, Math.min(1, root.secondsRemaining / root.period)) : 0
    readonly property color expiringRed: "#FF453A"
    // 0 amber … 1 red; the change between them springs while `springs` holds.
    property real redness: root.isExpiring ? 1 : 0
    property bool springs: true
    readonly property color arcColor: Qt.rgba(Theme.varneloAmber.r + (root.expiringRed.r - Theme.varneloAmber.r) * root.redness,
                                              Theme.varneloAmber.g + (root.expiringRed.g - Theme.varneloAmber.g) * root.redness,
                                              Theme.varneloAmber.b + (root.expiringRed.b - Theme.varneloAmber.b) * root.redness,
                                              1)
    readonly property color labelColor: Qt.rgba(Theme.secondary.r + (root.expiringRed.r - Theme.secondary.r) * root.redness,
                                                Theme.secondary.g + (root.expiringRed.g - Theme.secondary.g) * root.redness,
                                                Theme.secondary.b + (root.expiringRed.b - Theme.secondary.b) * root.redness,
                                                Theme.secondary.a + (1 - Theme.secondary.a) * root.redness)

    // One label for the whole ring; there is no singular form.
    readonly property string accessibleLabel: root.secondsRemaining + " seconds left"

    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size

    Accessible.ignored: false
    Accessible.name: root.accessibleLabel
    Accessible.role: Accessible.StaticText

    Behavior on redness {
        enabled: root.springs

        MotionAnimation {
            spring: Motion.state
        }
    }

    // The track and the arc. Their lines are centred on the circle's outline, so half of
    // each lies outside the ring's frame; the picture they are painted in is that much wider.
    RingArcs {
        id: arcs

        objectName: "ringArcs"
        anchors.centerIn: parent
        width: root.size + 2 * Math.ceil(arcs.lineWidth / 2 + 1)
        height: width
        arcColor: root.arcColor
        diameter: root.size
        fraction: root.fraction
        lineWidth: 2.5
        trackColor: Theme.primaryAt(0.12)
    }
    Text {
        objectName: "ringSeconds"
        anchors.centerIn: parent
        color: root.labelColor
        font.family: Theme.monospacedDigitFamily
        font.pixelSize: 9 // 8.5, rounded to whole pixels
        font.weight: Font.DemiBold
        text: String(root.secondsRemaining)
        textFormat: Text.PlainText
    }
}
