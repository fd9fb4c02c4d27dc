import QtQuick
import QtQuick.Templates as T
import Varnelo.Look

// The bordered push button of the settings pages and sheets; `prominent` fills it in
// blue, as the default action of a sheet or window; `small` is its compact form. Reached
// with Tab, it shows a ring and Space, Return or Enter presses it.
T.Button {
    id: root

    property bool prominent: false
    property bool small: false

    hoverEnabled: true
    implicitWidth: label.implicitWidth + (root.small ? 16 : 24)
    implicitHeight: root.small ? 22 : 28
    opacity: root.enabled ? 1 : 0.45
    Accessible.name: root.text
    // Qt 6.4's buttons have no click() for QML; the signal is what their users handle.
    Keys.onEnterPressed: root.clicked()
    Keys.onReturnPressed: root.clicked()

    background: Rectangle {
        radius: 6
        color: root.prominent ? (root.down ? Qt.darker(Theme.varneloBlue, 1.15) : Theme.varneloBlue)
                              : Theme.primaryAt(root.down ? 0.2 : (root.hovered ? 0.14 : 0.1))
        border.color: root.prominent ? "transparent" : Theme.primaryAt(0.14)
        border.width: 1
    }
    contentItem: Text {
        id: label

        color: Theme.primary
        font.pixelSize: root.small ? 11.5 : 13
        font.weight: root.prominent ? Font.DemiBold : Font.Normal
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: root.text
        textFormat: Text.PlainText
    }

    FocusRing {
        radius: 8
        shown: root.visualFocus
    }
}
