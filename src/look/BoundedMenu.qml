import QtQuick
import QtQuick.Controls
import Varnelo.Look

// A menu drawn inside its window, whole, and kept within the room MenuRoom gives: moved
// in from the card's edges rather than running past them.
Menu {
    bottomMargin: MenuRoom.bottom
    leftMargin: MenuRoom.left
    rightMargin: MenuRoom.right
    topMargin: MenuRoom.top
}
