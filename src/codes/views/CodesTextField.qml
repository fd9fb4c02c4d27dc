import QtQuick
import QtQuick.Controls
import Varnelo.Look

// The rounded-border text field of the Codes forms, in the panel's dark scheme.
TextField {
    id: root

    color: Theme.primary
    font.family: Theme.fontFamily
    font.pixelSize: 12
    leftPadding: 7
    rightPadding: 7
    topPadding: 4
    bottomPadding: 4
    placeholderTextColor: Theme.tertiary
    selectByMouse: true
    selectedTextColor: "white"
    selectionColor: Theme.varneloBlue

    background: Rectangle {
        implicitHeight: 24
        radius: 5
        color: Theme.primaryAt(0.06)
        border.color: root.activeFocus ? Theme.varneloBlue : Theme.primaryAt(0.16)
        border.width: 1
    }
}
