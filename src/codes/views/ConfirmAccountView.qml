pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Codes

// One scanned account before it is added: its tile and name, and its service, account
// name and nickname to correct. "Add" (Return) hands over the three names trimmed, while
// the fields keep what was typed; "Back" (Escape) returns to the sources. The secret
// and the code settings are taken as scanned. Any edit clears the flow's message.
FocusScope {
    id: root

    // The scanned account's names; the fields start from them.
    required property string scannedIssuer
    required property string scannedAccountName
    required property string scannedNickname
    property string colorHex: ""
    // The add-account flow's message line ("Already in Varnelo").
    property string message: ""

    property string issuer: root.scannedIssuer
    property string accountName: root.scannedAccountName
    property string nickname: root.scannedNickname
    readonly property string displayName: root.nickname !== "" ? root.nickname
                                        : root.issuer !== "" ? root.issuer : root.accountName

    signal back
    // The names trimmed of spaces, tabs and line breaks at both ends.
    signal add(string issuer, string accountName, string nickname)
    // The user changed a name: the flow's message goes.
    signal edited

    focus: true
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.top: parent.top
        anchors.topMargin: 14
        spacing: 12

        CodesScreenHeader {
            width: column.width
            actionTitle: "Add"
            backTitle: "Back"
            title: "New account"

            onAction: root.add(root.issuer.trim(), root.accountName.trim(), root.nickname.trim())
            onBack: root.back()
        }
        Row {
            spacing: 10

            ServiceIcon {
                anchors.verticalCenter: parent.verticalCenter
                colorHex: root.colorHex
                letter: ServicePalette.letterFor(root.issuer, root.displayName)
                size: 34
            }
            Text {
                objectName: "confirmName"
                anchors.verticalCenter: parent.verticalCenter
                width: column.width - 44
                color: Theme.primary
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                maximumLineCount: 1
                text: root.displayName
                textFormat: Text.PlainText
            }
        }
        CodesFormField {
            width: column.width
            text: root.issuer
            title: "Service"

            onEdited: text => {
                root.issuer = text;
                root.edited();
            }
        }
        CodesFormField {
            width: column.width
            text: root.accountName
            title: "Email or username"

            onEdited: text => {
                root.accountName = text;
                root.edited();
            }
        }
        CodesFormField {
            width: column.width
            text: root.nickname
            title: "Nickname"

            onEdited: text => {
                root.nickname = text;
                root.edited();
            }
        }
        CodesInlineMessage {
            width: column.width
            text: root.message
        }
    }
}
