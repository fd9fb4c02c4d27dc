pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Codes

// Typing a setup key (a bare key or a whole key URI) with an optional service, account
// name and nickname. "Add" (Return) is enabled once the key holds more than white space
// and hands the four texts over as typed; a key the flow rejects comes back as
// `keyError` under the key field. Editing the key clears that error and the flow's
// message; the other fields clear nothing.
FocusScope {
    id: root

    // The rejected key's wording ("That key isn't valid"); "" for none.
    property string keyError: ""
    // The add-account flow's message line ("Already in Varnelo").
    property string message: ""

    property string key: ""
    property string service: ""
    property string accountName: ""
    property string nickname: ""
    readonly property bool hasKey: root.key.trim() !== ""

    signal back
    signal submit(string key, string service, string accountName, string nickname)
    // The key changed: its error and the flow's message go.
    signal keyEdited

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
            isActionEnabled: root.hasKey
            title: "Enter setup key"

            onAction: {
                if (root.hasKey)
                    root.submit(root.key, root.service, root.accountName, root.nickname);
            }
            onBack: root.back()
        }
        CodesFormField {
            objectName: "keyField"
            width: column.width
            error: root.keyError
            text: root.key
            title: "Setup key"

            onEdited: text => {
                root.key = text;
                root.keyEdited();
            }
        }
        CodesFormField {
            width: column.width
            text: root.service
            title: "Service"

            onEdited: text => root.service = text
        }
        CodesFormField {
            width: column.width
            text: root.accountName
            title: "Email or username"

            onEdited: text => root.accountName = text
        }
        CodesFormField {
            width: column.width
            text: root.nickname
            title: "Nickname"

            onEdited: text => root.nickname = text
        }
        CodesInlineMessage {
            width: column.width
            text: root.message
        }
    }
}
