pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look

// A settings page: a bold title, an optional subtitle and the page's content below, in
// a vertical scroll view that bounces only when the content is taller than the page.
ScrollView {
    id: root

    required property string title
    property string subtitle: ""
    default property alias content: body.data

    contentWidth: availableWidth
    clip: true

    Flickable {
        id: flick

        boundsBehavior: flick.contentHeight > flick.height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        contentHeight: column.implicitHeight + 20 + 24

        Column {
            id: column

            x: 28
            y: 20
            width: flick.width - 56
            spacing: 18

            Column {
                width: parent.width
                spacing: 4

                Text {
                    objectName: "paneTitle"
                    width: parent.width
                    color: Theme.primary
                    font.bold: true
                    font.pixelSize: 20
                    text: root.title
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "paneSubtitle"
                    width: parent.width
                    visible: root.subtitle.length > 0
                    color: Theme.secondary
                    font.pixelSize: 13
                    text: root.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }

            Column {
                id: body

                width: parent.width
                spacing: 18
            }
        }
    }
}
