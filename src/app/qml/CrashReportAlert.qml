import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The offer to mail last run's crash report.
Rectangle {
    id: root

    required property string messageText
    required property string informativeText
    required property string sendTitle
    required property string notNowTitle
    // True once the user chose to send.
    property bool choice: false

    signal answered(bool send)

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 40
    color: "#2c2c2e"
    // The keys of an alert: Return chooses the highlighted button, Escape the other.
    focus: true
    Keys.onReturnPressed: root.answer(true)
    Keys.onEnterPressed: root.answer(true)
    Keys.onEscapePressed: root.answer(false)

    function answer(send: bool) {
        root.choice = send;
        root.answered(send);
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Text {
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
            color: "#d0d0d5"
            font.pixelSize: 12
            text: root.informativeText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                text: root.notNowTitle
                onClicked: root.answer(false)
            }
            Button {
                highlighted: true
                text: root.sendTitle
                onClicked: root.answer(true)
            }
        }
    }
}
