import QtQuick
import QtQuick.Controls
import Varnelo.Look

// The rounded-border text field of the Codes forms, in the panel's dark scheme.
// Its hint is drawn here as plain text; the stock placeholder reads markup, and a hint
// may carry text from outside (an issuer from a QR code), so `placeholderText` stays
// empty.
TextField {
    id: root

    // Shown while the field is empty.
    property string hint: ""

    // More than any value the forms keep, so an over-long paste reaches their checks and
    // is refused with a message, never cut to fit without a word.
    maximumLength: 65536
    color: Theme.primary
    font.family: Theme.fontFamily
    font.pixelSize: 12
    leftPadding: 7
    rightPadding: 7
    topPadding: 4
    bottomPadding: 4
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

    Text {
        objectName: "fieldHint"
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        height: root.height - root.topPadding - root.bottomPadding
        color: Theme.tertiary
        elide: Text.ElideRight
        font: root.font
        text: root.hint
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        visible: root.length === 0 && root.preeditText.length === 0
    }
}
