pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The device owner's password prompt. The field is emptied as soon as its text is
// handed over, so the password does not linger in the view.
Pane {
    id: root

    required property string reason
    // The window has no title bar of its own: the pane draws its edge.
    property bool edged: false

    signal submitted(string password)
    signal cancelled()

    function submit() {
        if (passwordField.text.length === 0)
            return;
        const password = passwordField.text;
        passwordField.clear();
        root.submitted(password);
    }

    // The pane is a focus scope of its own: it must hold the window's focus for the
    // password field inside it to get the keyboard once the window is active.
    focus: true
    implicitWidth: 360
    padding: 20

    background: Rectangle {
        color: root.palette.window
        border.width: root.edged ? 1 : 0
        border.color: root.palette.mid
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            objectName: "reasonLabel"
            Layout.fillWidth: true
            text: root.reason
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.bold: true
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Enter your password to allow this.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        TextField {
            id: passwordField

            objectName: "passwordField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: qsTr("Password")
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            focus: true
            onAccepted: root.submit()
            Keys.onEscapePressed: root.cancelled()
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: root.cancelled()
            }

            Button {
                objectName: "okButton"
                text: qsTr("OK")
                highlighted: true
                enabled: passwordField.text.length > 0
                onClicked: root.submit()
            }
        }
    }
}
