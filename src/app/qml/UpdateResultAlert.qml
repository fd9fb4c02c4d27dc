import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The outcome of an update check: the sentence, and for a newer version its notes,
// its download address and a button that opens it.
Rectangle {
    id: root

    required property string messageText
    required property string notesText
    required property string linkText
    required property bool offersDownload

    signal answered(bool download)

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 40
    color: "#2c2c2e"
    // The keys of an alert: Return chooses the highlighted button, Escape the other.
    focus: true
    Keys.onReturnPressed: root.answered(root.offersDownload)
    Keys.onEnterPressed: root.answered(root.offersDownload)
    Keys.onEscapePressed: root.answered(false)

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Text {
            objectName: "updateMessage"
            Layout.fillWidth: true
            color: "white"
            font.bold: true
            font.pixelSize: 15
            text: root.messageText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            visible: root.notesText.length > 0
            color: "#d0d0d5"
            font.pixelSize: 12
            text: root.notesText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "updateLink"
            Layout.fillWidth: true
            visible: root.linkText.length > 0
            color: "#d0d0d5"
            font.pixelSize: 12
            text: root.linkText
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                text: root.offersDownload ? "Not Now" : "OK"
                onClicked: root.answered(false)
            }
            Button {
                visible: root.offersDownload
                highlighted: true
                text: "Download"
                onClicked: root.answered(true)
            }
        }
    }
}
