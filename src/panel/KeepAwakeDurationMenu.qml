pragma ComponentBehavior: Bound

import QtQml
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Varnelo.Look

// The text half of the Keep Awake tile: its title and state line with a chevron. A click
// anywhere on it pops up the six durations at the pointer; a pick is reported through
// durationSelected, closing the menu without one reports nothing. No item is checked:
// the menu does not show the running duration.
T.AbstractButton {
    id: root

    required property string title
    required property string subtitle
    required property color subtitleColor
    // {"rawValue", "title"} of each duration, in menu order.
    required property var durations

    // Whether its duration menu is up.
    property bool menuOpen: false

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

    // Opens where the click was, that is at the pointer.
    onClicked: {
        const menu = menuComponent.createObject(root) as Menu;
        menu.popup(root.pressX, root.pressY);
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

    // Built afresh for each click and dropped once it closes.
    Component {
        id: menuComponent

        Menu {
            id: menu

            objectName: "keepAwakeDurationMenu"
            // Dark like the panel it opens from, not the light default.
            palette.base: Theme.menuGround
            palette.button: Theme.menuGround
            palette.buttonText: Theme.primary
            palette.dark: Theme.menuEdge
            palette.highlight: Theme.varneloBlue
            palette.highlightedText: Theme.primary
            palette.light: Theme.menuGround
            palette.mid: Theme.menuEdge
            palette.text: Theme.primary
            palette.window: Theme.menuGround
            palette.windowText: Theme.primary

            onClosed: {
                root.menuOpen = false;
                menu.destroy();
            }
            onOpened: root.menuOpen = true

            Instantiator {
                model: root.durations

                delegate: MenuItem {
                    required property var modelData

                    text: modelData.title

                    onTriggered: root.durationSelected(modelData.rawValue)
                }

                onObjectAdded: (index, object) => menu.insertItem(index, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }
}
