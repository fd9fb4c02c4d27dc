import QtQuick
import Varnelo.Look

// One figure of the About page: the number large, its caption below on one line.
Rectangle {
    id: root

    required property string value
    required property string caption

    implicitHeight: column.implicitHeight + 26
    radius: 12
    color: Theme.cardFill
    Accessible.role: Accessible.StaticText
    Accessible.name: root.value + " " + root.caption

    Column {
        id: column

        x: 16
        y: 13
        width: root.width - 32
        spacing: 2

        Text {
            objectName: "value"
            color: Theme.primary
            font.bold: true
            font.family: Theme.monospacedDigitFamily
            font.pixelSize: 26
            text: root.value
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            color: Theme.secondary
            elide: Text.ElideRight
            font.pixelSize: 12
            maximumLineCount: 1
            text: root.caption
            textFormat: Text.PlainText
        }
    }
}
