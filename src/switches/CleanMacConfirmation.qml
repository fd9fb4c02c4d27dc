import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Asked once before Clean Mac first blacks out the screens. Closing the window
// counts as Cancel.
Window {
    id: root

    property bool answeredOnce: false

    signal answered(bool start)

    function finish(start: bool) {
        if (root.answeredOnce)
            return;
        root.answeredOnce = true;
        root.answered(start);
        root.close();
    }

    objectName: "cleanMacConfirmation"
    // A title of its own: a window manager names an untitled window after the app, and
    // numbers it apart from the panel ("Varnelo <2>").
    title: "Clean Screen"
    flags: Qt.Dialog
    // It blocks no other window: left open on another desktop, it would otherwise keep
    // every click on the strip from opening the panel.
    modality: Qt.NonModal
    width: 440
    height: root.minimumHeight
    minimumWidth: 440
    // A compositor may configure the window shorter than asked (GNOME's does); the
    // buttons stay whole whatever the font's height.
    minimumHeight: content.implicitHeight + 40
    color: palette.window
    // Dark like the panel it is asked from, not the light default.
    palette.base: "#2a2a2d"
    palette.button: "#3a3a3e"
    palette.buttonText: "#f2f2f2"
    palette.dark: "#1a1a1c"
    palette.highlight: "#2f7bff"
    palette.highlightedText: "white"
    palette.light: "#48484c"
    palette.mid: "#333336"
    palette.midlight: "#3f3f43"
    palette.text: "#f2f2f2"
    palette.window: "#2a2a2d"
    palette.windowText: "#f2f2f2"

    onClosing: root.finish(false)

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.finish(true)
    }

    Shortcut {
        sequence: "Escape"
        onActivated: root.finish(false)
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Label {
            objectName: "messageText"
            Layout.fillWidth: true
            text: "Start Clean Screen?"
            textFormat: Text.PlainText
            font.bold: true
            wrapMode: Text.WordWrap
        }

        Label {
            objectName: "informativeText"
            Layout.fillWidth: true
            text: "This blacks out every screen and swallows keystrokes aimed at Varnelo. The mouse still works; press Escape or click Exit to bring everything back."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: root.finish(false)
            }

            Button {
                objectName: "startButton"
                text: "Start"
                highlighted: true
                onClicked: root.finish(true)
            }
        }
    }
}
