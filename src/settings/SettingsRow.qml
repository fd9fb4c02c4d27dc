pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look

// One line of a settings card: a title with an optional caption on the left, the
// accessory (a control or a text) on the right, at least 12 apart and 44 tall.
Item {
    id: root

    required property string title
    property string caption: ""
    // A caption the row may come to show: the row is as tall as with it from the start,
    // so neither its accessory nor the rows below move when it appears.
    property string captionRoom: ""
    default property alias accessory: accessoryHolder.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: texts.implicitWidth + 12 + accessoryHolder.width + 28
    implicitHeight: Math.max(44, Math.max(texts.implicitHeight, roomTexts.implicitHeight, accessoryHolder.height) + 20)

    // The texts as they would stand with `captionRoom`, measured and never drawn.
    Column {
        id: roomTexts

        anchors.left: texts.left
        anchors.right: texts.right
        // Hidden by opacity: a hidden column would lay out none of its lines.
        opacity: 0
        spacing: texts.spacing

        Text {
            width: parent.width
            font.pixelSize: 13
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: root.captionRoom.length > 0
            font.pixelSize: 12
            text: root.captionRoom
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }

    Column {
        id: texts

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: accessoryHolder.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            width: parent.width
            color: Theme.primary
            font.pixelSize: 13
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: root.caption.length > 0
            color: Theme.secondary
            font.pixelSize: 12
            text: root.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: accessoryHolder

        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
