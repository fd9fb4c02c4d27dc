import QtQuick
import QtQuick.Controls
import Varnelo.Look

// A menu drawn inside its window, whole, and kept within the room MenuRoom gives: moved
// in from the card's edges rather than running past them, and with the card made tall
// enough for it while it is open.
Menu {
    id: root

    bottomMargin: MenuRoom.bottom
    leftMargin: MenuRoom.left
    rightMargin: MenuRoom.right
    topMargin: MenuRoom.top

    // Where it was asked to open: read before the menu is moved to fit, since the room
    // it asks for must not follow the place it was pushed to.
    onAboutToShow: {
        const at = root.parent ? root.parent.mapToItem(null, root.x, root.y) : Qt.point(root.x, root.y);
        // Clear of the card's rounded bottom edge.
        MenuRoom.reach = at.y + root.implicitHeight + 6;
    }
    onAboutToHide: MenuRoom.reach = 0
}
