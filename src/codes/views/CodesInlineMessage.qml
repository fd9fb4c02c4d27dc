import QtQuick
import Varnelo.Look

// One red message line across the full width; nothing, and no gap, while there is no
// text. It fades in and out; a change from one text to another stays in place.
Item {
    id: root

    property string text: ""
    // The last text shown, kept while the line fades out.
    property string shownText: root.text

    implicitHeight: root.text !== "" ? line.implicitHeight : 0
    opacity: root.text !== "" ? 1 : 0
    visible: root.opacity > 0

    onTextChanged: {
        if (root.text !== "")
            root.shownText = root.text;
    }

    Behavior on opacity {
        MotionAnimation {
            spring: Motion.layout
        }
    }

    Text {
        id: line

        objectName: "inlineMessageText"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(line.implicitWidth, root.width)
        color: "#FF453A"
        font.family: Theme.fontFamily
        font.pixelSize: 12
        text: root.shownText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}
