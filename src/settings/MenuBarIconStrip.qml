pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Varnelo.Look
import Varnelo.Settings

// The status-item icon picker: one button per icon, the stored choice in blue. A value
// that names no icon selects none. Reached with Tab, a button shows a ring and Space,
// Return or Enter chooses it.
Row {
    id: root

    required property string selection

    signal chosen(string value)

    spacing: 6

    Repeater {
        model: SettingsServices.menuBarIcons

        T.AbstractButton {
            id: button

            required property var modelData
            readonly property bool isSelected: root.selection === button.modelData.value

            objectName: "menuBarIcon_" + button.modelData.value
            implicitWidth: 34
            implicitHeight: 26
            hoverEnabled: true
            Accessible.name: button.modelData.title
            Accessible.selected: button.isSelected
            ToolTip.delay: 800
            ToolTip.text: button.modelData.title
            ToolTip.visible: button.hovered
            // Qt 6.4's buttons have no click() for QML; the signal is what their users handle.
            Keys.onEnterPressed: button.clicked()
            Keys.onReturnPressed: button.clicked()
            onClicked: root.chosen(button.modelData.value)

            background: Rectangle {
                radius: 7
                color: button.isSelected ? Theme.varneloBlue : Theme.primaryAt(0.07)
            }
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    name: button.modelData.symbol
                    color: button.isSelected ? "white" : Theme.secondary
                    size: 14
                }
            }

            FocusRing {
                radius: 9
                shown: button.visualFocus
            }
        }
    }
}
