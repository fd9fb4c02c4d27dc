import QtQuick
import Varnelo.Look

// A labelled one-line field of the Codes forms: the title above (also the hint),
// the field, and a red error line under it while `error` is set. The containing screen
// owns the text and the error.
Column {
    id: root

    required property string title
    property string text: ""
    property string error: ""

    signal edited(string text)

    spacing: 3

    Text {
        width: root.width
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
        text: root.title
        textFormat: Text.PlainText
    }
    CodesTextField {
        objectName: "formFieldInput"
        width: root.width
        hint: root.title
        text: root.text

        Accessible.name: root.title
        onTextEdited: root.edited(text)
    }
    Text {
        objectName: "formFieldError"
        width: root.width
        color: "#FF453A"
        font.family: Theme.fontFamily
        font.pixelSize: 11
        text: root.error
        textFormat: Text.PlainText
        visible: root.error !== ""
        wrapMode: Text.Wrap
    }
}
