pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Varnelo.Look
import Varnelo.Panel

// The text half of the Keep Awake tile: its title and state line with a chevron. A click
// anywhere on it pops up the six durations at the pointer, in a menu window of their
// own; a pick is reported through durationSelected, closing the menu without one
// reports nothing. No item is checked: the menu does not show the running duration.
T.AbstractButton {
    id: root

    required property string title
    required property string subtitle
    required property color subtitleColor
    // {"rawValue", "title"} of each duration, in menu order.
    required property var durations

    // Whether its duration menu is up.
    readonly property bool menuOpen: menu.isOpen

    signal durationSelected(string rawValue)

    background: null
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    padding: 0

    ToolTip.delay: 800
    ToolTip.text: "Change Keep Awake duration"
    ToolTip.visible: root.hovered && !root.menuOpen

    // Opens where the click was, that is at the pointer; from the keyboard, below the line.
    onClicked: {
        const byPointer = root.pressX > 0 || root.pressY > 0;
        menu.popup(root, byPointer ? root.pressX : 0, byPointer ? root.pressY : root.height);
    }

    contentItem: Column {
        id: label

        spacing: 1

        Text {
            width: label.width
            color: Theme.primary
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            maximumLineCount: 1
            text: root.title
            textFormat: Text.PlainText
        }
        // The state line and its chevron. Where this desktop's font makes the line wider
        // than the tile, it shrinks to as little as 80 % of its 11.5-point size, as a tile
        // title does. Where even that is too wide, its leading parts go, never the middle
        // of a word: "3 hours · until 17:30" becomes "until 17:30", since the end time
        // already says how long is left. Only a last part too wide by itself is cut.
        Item {
            width: label.width
            height: Math.max(subtitleLine.implicitHeight, chevron.implicitHeight)

            // The whole line as it would be laid out, measured to choose what is shown.
            Text {
                id: wholeLine

                font: subtitleLine.font
                maximumLineCount: 1
                text: root.subtitle
                textFormat: Text.PlainText
                visible: false
            }
            Text {
                id: subtitleLine

                // Room for the line beside its chevron.
                readonly property real room: Math.max(1, label.width - chevron.width - 3)
                // 80 % of 11.5, drawn from whole pixels at 12.
                readonly property real minimumScale: 0.8 * 11.5 / 12
                // The line after its last separator: the end time with its "until".
                readonly property string lastPart: {
                    const separator = root.subtitle.lastIndexOf(" · ");
                    return separator < 0 ? root.subtitle : root.subtitle.slice(separator + 3);
                }
                readonly property bool shortened: wholeLine.implicitWidth * subtitleLine.minimumScale > subtitleLine.room
                                                  && subtitleLine.lastPart !== root.subtitle
                readonly property real fit: Math.max(subtitleLine.minimumScale, Math.min(1, subtitleLine.room / Math.max(1, subtitleLine.implicitWidth)))

                objectName: "durationSubtitle"
                anchors.verticalCenter: parent.verticalCenter
                // Laid out as wide as the room is at the scale it is drawn at.
                width: Math.min(subtitleLine.implicitWidth, subtitleLine.room / subtitleLine.fit)
                color: root.subtitleColor
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 12 // 11.5, rounded to whole pixels
                maximumLineCount: 1
                scale: subtitleLine.fit
                text: subtitleLine.shortened ? subtitleLine.lastPart : root.subtitle
                textFormat: Text.PlainText
                transformOrigin: Item.Left
            }
            SymbolIcon {
                id: chevron

                objectName: "durationChevron"
                anchors.verticalCenter: parent.verticalCenter
                x: subtitleLine.width * subtitleLine.scale + 3
                color: root.subtitleColor
                name: "chevron.down"
                size: 8
            }
        }
    }

    // In a window of its own, so a panel shorter than the six items cannot clip it, kept
    // within the screen. Dark like the panel it opens from, not the light default.
    PopupMenu {
        id: menu

        ground: Theme.menuGround
        highlight: Theme.varneloBlue
        text: Theme.primary
        titles: root.durations.map(duration => duration.title)

        onTriggered: index => root.durationSelected(root.durations[index].rawValue)
    }
}
