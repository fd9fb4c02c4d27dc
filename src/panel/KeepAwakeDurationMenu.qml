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
        Row {
            spacing: 3

            Text {
                id: subtitleLine

                anchors.verticalCenter: parent.verticalCenter
                // Room for the line beside its chevron.
                readonly property real room: label.width - chevron.width - 3
                // Where "3 hours · until 17:45" does not fit, the end time is what counts.
                readonly property string endPart: {
                    const separator = root.subtitle.indexOf(" · ");
                    return separator >= 0 ? root.subtitle.slice(separator + 3) : root.subtitle;
                }

                objectName: "durationSubtitle"
                width: Math.min(subtitleLine.implicitWidth, subtitleLine.room)
                color: root.subtitleColor
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 12 // 11.5, rounded to whole pixels
                maximumLineCount: 1
                text: fullSubtitle.advanceWidth <= subtitleLine.room ? root.subtitle : subtitleLine.endPart
                textFormat: Text.PlainText

                TextMetrics {
                    id: fullSubtitle

                    font: subtitleLine.font
                    text: root.subtitle
                }
            }
            SymbolIcon {
                id: chevron

                anchors.verticalCenter: parent.verticalCenter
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
