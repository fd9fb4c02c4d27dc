import QtQuick
import Varnelo.Look

// The line between two rows of a card, starting where the rows' text starts.
Item {
    width: parent ? parent.width : 0
    height: 1

    Rectangle {
        x: 14
        width: parent.width - 14
        height: 1
        color: Theme.primaryAt(0.1)
    }
}
