pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Settings

// Asks for a backup's password: to protect a new backup (with a confirmation) or to
// open a chosen one. It checks only what it can see itself; the Codes page does the
// work and answers with the sentence shown in the red line. Tab and Shift+Tab go round
// its own fields and buttons: while it is up, the page behind it is out of reach.
Rectangle {
    id: root

    required property CodesSettings settings
    readonly property bool isExport: root.settings.sheetMode === "export"
    readonly property bool isShown: root.settings.sheetMode.length > 0

    objectName: "passwordSheet"
    width: 340
    height: column.implicitHeight + 40
    radius: 10
    color: "#2a2a2c"
    border.color: Theme.primaryAt(0.12)
    border.width: 1

    function send() {
        root.settings.submitPassword(password.text, confirm.text);
    }

    // Each presentation starts with empty fields.
    onIsShownChanged: {
        password.text = "";
        confirm.text = "";
        if (root.isShown)
            password.forceActiveFocus();
    }

    Column {
        id: column

        x: 20
        y: 20
        width: root.width - 40
        spacing: 14

        Column {
            width: parent.width
            spacing: 4

            Text {
                objectName: "sheetTitle"
                color: Theme.primary
                font.pixelSize: 15
                font.weight: Font.DemiBold
                text: root.isExport ? "Protect your backup" : "Unlock backup"
                textFormat: Text.PlainText
            }
            Text {
                objectName: "sheetSubtitle"
                width: parent.width
                color: Theme.secondary
                font.pixelSize: 12
                text: root.isExport ? "You'll need this password to restore. Varnelo can't recover it."
                                    : "Enter the password for " + root.settings.sheetFileName + "."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }

        PasswordField {
            id: password

            objectName: "passwordField"
            placeholderText: "Password"
            KeyNavigation.backtab: primaryButton
            KeyNavigation.tab: confirm
        }
        PasswordField {
            id: confirm

            objectName: "confirmField"
            visible: root.isExport
            placeholderText: "Confirm password"
            KeyNavigation.backtab: password
            KeyNavigation.tab: cancelButton
        }
        Text {
            width: parent.width
            visible: root.isExport
            color: Theme.secondary
            font.pixelSize: 11
            text: "At least 12 characters. A passphrase of 4+ random words is best."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        // A failed import says how many were saved and why the rest were not: it wraps.
        Row {
            id: errorLine

            width: parent.width
            visible: root.settings.sheetError.length > 0
            spacing: 6

            SymbolIcon {
                id: errorIcon

                name: "xmark.octagon.fill"
                color: "#ff453a"
                size: 13
            }
            Text {
                objectName: "sheetError"
                width: errorLine.width - errorIcon.width - errorLine.spacing
                color: "#ff453a"
                font.pixelSize: 12
                text: root.settings.sheetError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
        // An import's count has a line of its own, so four-digit counts show whole
        // whatever the desktop's font.
        Row {
            width: parent.width
            visible: root.settings.sheetProgress !== ""
            spacing: 6

            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                running: parent.visible
            }
            Text {
                objectName: "sheetProgress"
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                font.pixelSize: 12
                text: root.settings.sheetProgress
                textFormat: Text.PlainText
            }
        }
        Item {
            width: parent.width
            height: 28

            BusyIndicator {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                running: root.settings.sheetWorking && root.settings.sheetProgress === ""
                visible: running
            }
            Row {
                id: buttons

                anchors.right: parent.right
                spacing: 10

                PushButton {
                    id: cancelButton

                    objectName: "cancelButton"
                    enabled: !root.settings.sheetWorking
                    text: "Cancel"
                    KeyNavigation.backtab: confirm
                    KeyNavigation.tab: primaryButton
                    onClicked: root.settings.cancelSheet()
                }
                PushButton {
                    id: primaryButton

                    objectName: "primaryButton"
                    enabled: password.text.length > 0 && !root.settings.sheetWorking
                    prominent: true
                    text: root.isExport ? "Export" : "Import"
                    KeyNavigation.backtab: cancelButton
                    KeyNavigation.tab: password
                    onClicked: root.send()
                }
            }
        }
    }

    Keys.onEscapePressed: if (!root.settings.sheetWorking) root.settings.cancelSheet()

    component PasswordField: TextField {
        width: column.width
        echoMode: TextInput.Password
        // Above the longest password an export takes, so a longer paste is refused whole
        // instead of cut to a field's default length.
        maximumLength: 65536
        Accessible.name: placeholderText
        onAccepted: root.send()
    }
}
