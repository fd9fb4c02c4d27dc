pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Codes
import Varnelo.Codes.Adding

// A setup key typed or pasted in: a bare key (spaces allowed) or a whole key URI, and
// optionally the service, the account name and a nickname. "Add" (Return) is enabled
// once the key holds more than white space; a refused key is worded under the key field.
FocusScope {
    id: root

    readonly property ManualEntry entry: entry

    focus: true
    implicitHeight: stack.implicitHeight + 28

    ManualEntry {
        id: entry

        flow: AddAccountFlow
    }

    Column {
        id: stack

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.top: parent.top
        anchors.topMargin: 14
        spacing: 12

        CodesScreenHeader {
            width: stack.width
            actionTitle: "Add"
            backTitle: "Back"
            isActionEnabled: entry.hasKey
            title: "Enter setup key"

            onAction: entry.submit()
            onBack: AddAccountFlow.showSources()
        }
        CodesFormField {
            objectName: "keyField"
            width: stack.width
            error: entry.keyError
            text: entry.key
            title: "Setup key"

            onEdited: text => entry.key = text
        }
        CodesFormField {
            objectName: "serviceField"
            width: stack.width
            text: entry.service
            title: "Service"

            onEdited: text => entry.service = text
        }
        CodesFormField {
            objectName: "accountNameField"
            width: stack.width
            text: entry.accountName
            title: "Email or username"

            onEdited: text => entry.accountName = text
        }
        CodesFormField {
            objectName: "nicknameField"
            width: stack.width
            text: entry.nickname
            title: "Nickname"

            onEdited: text => entry.nickname = text
        }
        CodesInlineMessage {
            objectName: "manualMessage"
            width: stack.width
            text: AddAccountFlow.message
        }
    }
}
