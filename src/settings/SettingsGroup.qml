pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look

// A labelled card of rows. The label, when there is one, reads in small capitals above
// the card; rows are stacked with a RowDivider between each two.
Column {
    id: root

    property string label: ""
    default property alias content: card.data

    spacing: 6

    Text {
        leftPadding: 4
        visible: root.label.length > 0
        color: Theme.tertiary
        font.letterSpacing: 0.5
        font.pixelSize: 11
        font.weight: Font.DemiBold
        text: root.label.toUpperCase()
        textFormat: Text.PlainText
    }

    Rectangle {
        width: root.width
        height: card.implicitHeight
        radius: 10
        color: Theme.primaryAt(0.045)
        border.color: Theme.primaryAt(0.08)
        border.width: 1

        Column {
            id: card

            width: parent.width
        }
    }
}
