pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look

// One switch of the Switches page: its symbol and title, blue with a bar while the
// switch is on the panel, dimmed with a hollow circle while hidden. A click asks to
// show or hide it, as do Space, Return and Enter once Tab has reached it; dragging it
// moves `ghost`, and a ghost that enters this tile asks to move the dragged switch here.
Item {
    id: root

    required property string title
    required property string symbol
    required property bool isEnabled
    required property bool isDragged
    required property Item ghost

    signal toggleRequested
    signal dragStarted
    signal dragEnded
    signal dragEnteredTile

    implicitHeight: 78
    height: 78
    opacity: root.isDragged ? 0.4 : 1
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    // The state is the tile's value; screen readers here read a name and a description
    // only, so it follows the title.
    Accessible.name: root.title + ", " + (root.isEnabled ? "On panel" : "Hidden")
    Accessible.description: "Toggles whether this switch appears on the panel"
    Accessible.onPressAction: root.toggleRequested()
    Keys.onEnterPressed: root.toggleRequested()
    Keys.onReturnPressed: root.toggleRequested()
    Keys.onSpacePressed: root.toggleRequested()

    Rectangle {
        x: 2
        width: root.width - 4
        height: root.height
        radius: 10
        color: root.isEnabled ? Qt.rgba(Theme.varneloBlue.r, Theme.varneloBlue.g, Theme.varneloBlue.b, 0.14)
                              : Theme.primaryAt(0.04)
        border.color: root.isEnabled ? Qt.rgba(Theme.varneloBlue.r, Theme.varneloBlue.g, Theme.varneloBlue.b, 0.55)
                                     : Theme.primaryAt(0.08)
        border.width: 1

        Column {
            anchors.centerIn: parent
            width: parent.width - 8
            spacing: 7

            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.symbol
                color: root.isEnabled ? Theme.varneloBlue : Theme.secondary
                size: 20
            }
            // Up to two lines at full size. A title that needs more shrinks, down to 0.8 of
            // the size, until it fits in the two lines' height; only then is it cut. (A
            // horizontal fit would shrink every title onto one line instead of wrapping it.)
            Text {
                id: titleText

                objectName: "tileTitle"
                width: parent.width
                height: Math.min(titleText.implicitHeight, Math.ceil(2 * titleMetrics.height))
                color: root.isEnabled ? Theme.primary : Theme.secondary
                elide: Text.ElideRight
                font.pixelSize: 11
                fontSizeMode: Text.Fit
                horizontalAlignment: Text.AlignHCenter
                minimumPixelSize: 8
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap

                FontMetrics {
                    id: titleMetrics

                    font.pixelSize: 11
                }
            }
        }

        // On the panel: a short blue bar; hidden: a hollow circle.
        Rectangle {
            objectName: "stateGlyph"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 7
            width: root.isEnabled ? 2 : 6
            height: root.isEnabled ? 8 : 6
            radius: root.isEnabled ? 1 : 3
            color: root.isEnabled ? Theme.varneloBlue : "transparent"
            border.color: root.isEnabled ? "transparent" : Qt.rgba(1, 1, 1, 0.55 * 0.7)
            border.width: root.isEnabled ? 0 : 1.4
        }

        FocusRing {
            radius: 12
            shown: root.activeFocus
        }
    }

    MouseArea {
        id: dragArea

        anchors.fill: parent
        drag.target: root.ghost
        drag.threshold: 4

        onPressed: mouse => {
            const point = dragArea.mapToItem(root.ghost.parent, mouse.x, mouse.y);
            root.ghost.x = point.x;
            root.ghost.y = point.y;
        }
        onClicked: root.toggleRequested()
        drag.onActiveChanged: {
            root.ghost.Drag.active = dragArea.drag.active;
            if (dragArea.drag.active)
                root.dragStarted();
            else
                root.dragEnded();
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/plain"]

        onEntered: root.dragEnteredTile()
    }
}
