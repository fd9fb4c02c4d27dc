import QtQuick
import Varnelo.Look
import Varnelo.Usage

// One limit window of an account: its name, a bar filled to the share used, the
// percentage, and under them when the window resets. Everything it shows was decided
// in C++ (UsageBar); it keeps no state.
Column {
    id: root

    required property usageBar bar

    readonly property color tierColor: root.bar.tier === "red" ? Theme.systemRed
                                     : root.bar.tier === "amber" ? Theme.varneloAmber
                                     : Theme.varneloBlue

    spacing: 4
    Accessible.name: root.bar.name + ", " + root.bar.percentText + (root.bar.resetText !== "" ? ", " + root.bar.resetText : "")
    Accessible.role: Accessible.StaticText

    Row {
        width: root.width
        spacing: 10

        Text {
            width: 58
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.primaryAt(0.8)
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 13
            maximumLineCount: 1
            text: root.bar.name
            textFormat: Text.PlainText
        }

        Item {
            id: track

            objectName: "track"
            width: root.width - 58 - 40 - 20
            height: 7
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                anchors.fill: parent
                color: Theme.primaryAt(0.1)
                radius: height / 2
            }
            Rectangle {
                objectName: "fill"
                width: Math.max(3, root.bar.fraction * track.width)
                height: parent.height
                color: root.tierColor
                radius: height / 2
            }
        }

        Text {
            objectName: "percent"
            width: 40
            anchors.verticalCenter: parent.verticalCenter
            color: root.bar.tier === "normal" ? Theme.primary : root.tierColor
            font.family: Theme.monospacedDigitFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignRight
            text: root.bar.percentText
            textFormat: Text.PlainText
        }
    }

    Text {
        objectName: "resetText"
        leftPadding: 68
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
        text: root.bar.resetText
        textFormat: Text.PlainText
        visible: root.bar.resetText !== ""
    }
}
