pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Varnelo.Look

// One tab of the sidebar: its icon badge and title, and at the trailing edge the tab's
// count or green dot. The selected row sits on the blue highlight, which the sidebar
// moves from row to row; an unselected row tints faintly under the pointer. Reached with
// Tab it shows a ring, and Space, Return or Enter picks it.
T.AbstractButton {
    id: root

    required property string tab
    required property string title
    required property string symbol
    required property color badgeColor
    required property string badgeText
    required property bool showsDot
    required property bool isSelected

    hoverEnabled: true
    implicitHeight: content.implicitHeight + 10
    Accessible.name: root.title
    Accessible.selected: root.isSelected
    Accessible.role: Accessible.PageTab
    // Qt 6.4's buttons have no click() for QML; the signal is what their users handle.
    Keys.onEnterPressed: root.clicked()
    Keys.onReturnPressed: root.clicked()

    background: Rectangle {
        radius: 7
        color: Theme.primaryAt(!root.isSelected && root.hovered ? 0.07 : 0)

        Behavior on color {
            ColorAnimation {
                duration: Motion.reduceMotion ? Motion.reducedDuration : 120
            }
        }
    }

    contentItem: Item {
        implicitHeight: content.implicitHeight

        Row {
            id: content

            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            SettingsIconBadge {
                anchors.verticalCenter: parent.verticalCenter
                systemImage: root.symbol
                badgeColor: root.badgeColor
                size: 22
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: root.isSelected ? "white" : Theme.primary
                font.pixelSize: 13
                text: root.title
                textFormat: Text.PlainText
            }
        }

        Text {
            objectName: "badgeText"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: root.badgeText.length > 0
            color: root.isSelected ? Qt.rgba(1, 1, 1, 0.8) : Theme.tertiary
            font.family: Theme.monospacedDigitFamily
            font.pixelSize: 11
            text: root.badgeText
            textFormat: Text.PlainText
        }
        Rectangle {
            objectName: "badgeDot"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: root.showsDot
            width: 6
            height: 6
            radius: 3
            color: "#32d74b"
        }
    }

    FocusRing {
        radius: 9
        shown: root.visualFocus
    }
}
