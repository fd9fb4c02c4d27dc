pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Settings

// The General page's product card: the mark, the name, the version, three figures
// (flips, switches on, shortcuts) and "Check for Updates", on a blue radial gradient.
Rectangle {
    id: root

    implicitHeight: content.implicitHeight + 40
    radius: 14
    clip: true
    gradient: Gradient {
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

    // The decorative ring at the top-trailing corner.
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
