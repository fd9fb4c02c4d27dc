import QtQuick
import Varnelo.Look

// One way of adding a single account: a tinted symbol tile, a title and a subtitle. The
// accent outline is always laid out, so lighting it moves nothing.
PressableButton {
    id: root

    required property string subtitle
    required property string symbol
    required property color tint
    property bool isHighlighted: false

    padding: 10
    pressedScale: 0.98

    Accessible.name: root.text

    background: Rectangle {
        border.color: Qt.rgba(47 / 255, 123 / 255, 1, root.isHighlighted ? 1 : 0)
        border.width: 1.5
        color: Theme.primaryAt(0.06)
        radius: 10
    }
    contentItem: Item {
        implicitHeight: Math.max(tile.height, texts.implicitHeight)

        Rectangle {
            id: tile

            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            color: root.tint
            radius: 8

            SymbolIcon {
                anchors.centerIn: parent
                color: "white"
                name: root.symbol
                size: 14
            }
        }
        Column {
            id: texts

            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1

            Text {
                width: parent.width
                color: Theme.primary
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 13
                text: root.text
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                color: Theme.secondary
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 11
                text: root.subtitle
                textFormat: Text.PlainText
            }
        }
    }
}
