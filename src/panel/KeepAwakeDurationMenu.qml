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
    focusPolicy: Qt.NoFocus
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
                width: Math.min(subtitleLine.implicitWidth, label.width - chevron.width - 3)
                color: root.subtitleColor
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 12 // 11.5, rounded to whole pixels
                maximumLineCount: 1
                text: root.subtitle
                textFormat: Text.PlainText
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
