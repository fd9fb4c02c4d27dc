import QtQuick
import Varnelo.Look

// The dimming behind a modal dialog drawn inside a window (a Popup's Overlay.modal): over
// the room MenuRoom gives, the panel's card, and never over the transparent margins
// around it, where it would show as a dark rectangle over the windows behind the panel.
// Elsewhere the room is the whole window.
Item {
    id: root

    Rectangle {
        id: dim

        readonly property bool onCard: MenuRoom.left > 0 || MenuRoom.top > 0 || MenuRoom.right > 0
                                       || MenuRoom.bottom > 0

        objectName: "cardDim"
        x: MenuRoom.left
        y: MenuRoom.top
        width: Math.max(0, root.width - MenuRoom.left - MenuRoom.right)
        height: Math.max(0, root.height - MenuRoom.top - MenuRoom.bottom)
        // Rounded as the card is, where the card stands inside margins.
        radius: dim.onCard ? 14 : 0
        color: Qt.rgba(0, 0, 0, 0.3)
    }
}
