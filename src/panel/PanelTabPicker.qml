pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look

// The segmented control at the top of the panel: one segment per enabled tab, sharing
// the width equally, with one highlight that slides to the selected segment.
Item {
    id: root

    // Stored values of the enabled tabs, in display order.
    required property list<string> tabs
    // The labels of `tabs`, in the same order.
    required property list<string> titles
    // The stored value of the tab in effect.
    required property string selection

    // A segment was clicked; the owner stores the tab, which moves the selection.
    signal selected(string tab)

    implicitHeight: row.implicitHeight + 6
    Accessible.name: "Panel tab"
    Accessible.role: Accessible.PageTabList

    Rectangle {
        anchors.fill: parent
        color: Theme.primaryAt(0.06)
        radius: 14
    }

    Rectangle {
        id: highlight

        objectName: "tabHighlight"

        // Read through the segment count: the repeater makes its segments after this binding
        // first runs, and itemAt() alone would never tell it they arrived.
        readonly property Item target: {
            const count = segments.count;
            const index = root.tabs.indexOf(root.selection);
            return index >= 0 && index < count ? segments.itemAt(index) : null;
        }

        x: highlight.target ? row.x + highlight.target.x : 0
        y: row.y
        width: highlight.target ? highlight.target.width : 0
        height: row.height
        color: Theme.primaryAt(0.12)
        radius: 11
        visible: highlight.target !== null

        Behavior on x {
            MotionAnimation {
                spring: Motion.state
            }
        }
        Behavior on width {
            MotionAnimation {
                spring: Motion.state
            }
        }
    }

    Row {
        id: row

        readonly property real segmentWidth: root.tabs.length > 0
                                             ? (row.width - row.spacing * (root.tabs.length - 1)) / root.tabs.length
                                             : 0

        anchors.fill: parent
        anchors.margins: 3
        spacing: 2

        Repeater {
            id: segments

            model: root.tabs

            PressableButton {
                id: segment

                required property string modelData
                required property int index
                readonly property bool isSelected: segment.modelData === root.selection

                width: row.segmentWidth
                implicitHeight: label.implicitHeight + 12
                pressedScale: 0.97
                Accessible.name: label.text
                Accessible.role: Accessible.PageTab
                Accessible.selected: segment.isSelected

                contentItem: Item {
                    Text {
                        id: label

                        anchors.centerIn: parent
                        color: segment.isSelected ? Theme.primary : Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: segment.isSelected ? Font.DemiBold : Font.Medium
                        text: root.titles[segment.index] ?? ""
                        textFormat: Text.PlainText
                    }
                }

                onClicked: root.selected(segment.modelData)
            }
        }
    }
}
