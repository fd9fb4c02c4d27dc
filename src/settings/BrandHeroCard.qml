pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Shapes
import Varnelo.Look
import Varnelo.Settings

// The General page's product card: the mark, the name, the version, three figures
// (flips, switches on, shortcuts) and "Check for Updates", on a blue radial gradient.
Item {
    id: root

    readonly property real radius: 14

    implicitHeight: content.implicitHeight + 40

    // The card: a rounded rectangle lit from its top-leading corner, light blue there and
    // deep blue 520 px away.
    Shape {
        objectName: "heroBackground"
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            id: card

            readonly property real r: Math.min(root.radius, root.width / 2, root.height / 2)

            strokeWidth: -1
            startX: card.r
            startY: 0
            fillGradient: RadialGradient {
                centerX: 0
                centerY: 0
                centerRadius: 520
                focalX: 0
                focalY: 0
                focalRadius: 0

                GradientStop {
                    position: 0
                    color: Qt.rgba(0.24, 0.53, 1.0, 1)
                }
                GradientStop {
                    position: 0.5
                    color: Theme.varneloBlue
                }
                GradientStop {
                    position: 1
                    color: Qt.rgba(0.09, 0.14, 0.35, 1)
                }
            }

            PathLine { x: root.width - card.r; y: 0 }
            PathArc { x: root.width; y: card.r; radiusX: card.r; radiusY: card.r }
            PathLine { x: root.width; y: root.height - card.r }
            PathArc { x: root.width - card.r; y: root.height; radiusX: card.r; radiusY: card.r }
            PathLine { x: card.r; y: root.height }
            PathArc { x: 0; y: root.height - card.r; radiusX: card.r; radiusY: card.r }
            PathLine { x: 0; y: card.r }
            PathArc { x: card.r; y: 0; radiusX: card.r; radiusY: card.r }
        }
    }

    // The decorative ring at the top-trailing corner. Cut at the card's edges; its stroke
    // passes inside the rounded corner, so the straight cut is the rounded one.
    Item {
        anchors.fill: parent
        clip: true

        Rectangle {
            x: root.width - 220 + 40
            y: -30
            width: 220
            height: 130
            radius: 65
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.08)
            border.width: 22
        }
    }

    Row {
        id: content

        x: 20
        y: 20
        spacing: 18

        BrandMark {
            anchors.verticalCenter: parent.verticalCenter
            size: 58
        }
        Column {
            id: texts

            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                color: "white"
                font.bold: true
                font.pixelSize: 26
                text: "Varnelo"
                textFormat: Text.PlainText
            }
            Text {
                color: Qt.rgba(1, 1, 1, 0.75)
                font.pixelSize: 12
                text: "Version " + SettingsServices.versionText
                textFormat: Text.PlainText
            }
            Row {
                topPadding: 8
                spacing: 22

                HeroStat {
                    objectName: "flipsFigure"
                    value: SettingsServices.flipCountText
                    label: "flips"
                }
                HeroStat {
                    objectName: "switchesOnFigure"
                    value: SettingsServices.switchesOnText
                    label: "switches on"
                }
                HeroStat {
                    objectName: "shortcutsFigure"
                    value: String(SettingsServices.shortcutCount)
                    label: "shortcuts"
                }
            }
        }
    }

    HeroButton {
        objectName: "heroUpdateButton"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: content.verticalCenter
        text: "Check for Updates"
        onClicked: SettingsServices.checkForUpdates()
    }

    component HeroStat: Column {
        id: stat

        required property string value
        required property string label

        Text {
            objectName: "value"
            color: "white"
            font.bold: true
            font.family: Theme.monospacedDigitFamily
            font.pixelSize: 20
            text: stat.value
            textFormat: Text.PlainText
        }
        Text {
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 11
            text: stat.label
            textFormat: Text.PlainText
        }
    }
}
