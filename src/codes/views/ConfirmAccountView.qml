pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Codes
import Varnelo.Codes.Adding

// One scanned account before it goes in: its icon and name, and the service, account
// name and nickname, which can be corrected. "Add" (Return) adds it with the three
// fields trimmed; "Back" (Escape) returns to the sources and drops the edits.
FocusScope {
    id: root

    readonly property ConfirmDraft draft: draft

    focus: true
    implicitHeight: stack.implicitHeight + 28

    ConfirmDraft {
        id: draft

        flow: AddAccountFlow
    }
    SiteIconSource {
        id: siteIcon

        colorHex: draft.colorHex
        issuer: draft.issuer
        website: draft.website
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
            title: "New account"

            onAction: draft.add()
            onBack: AddAccountFlow.showSources()
        }
        Row {
            spacing: 10

            ServiceIcon {
                anchors.verticalCenter: parent.verticalCenter
                colorHex: draft.colorHex
                letter: draft.letter
                siteImage: siteIcon.source
                size: 34
            }
            Text {
                objectName: "confirmName"
                anchors.verticalCenter: parent.verticalCenter
                width: stack.width - 44
                color: Theme.primary
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                maximumLineCount: 1
                text: draft.displayName
                textFormat: Text.PlainText
            }
        }
        CodesFormField {
            objectName: "serviceField"
            width: stack.width
            text: draft.issuer
            title: "Service"

            onEdited: text => draft.issuer = text
        }
        CodesFormField {
            objectName: "accountNameField"
            width: stack.width
            text: draft.accountName
            title: "Email or username"

            onEdited: text => draft.accountName = text
        }
        CodesFormField {
            objectName: "nicknameField"
            width: stack.width
            text: draft.nickname
            title: "Nickname"

            onEdited: text => draft.nickname = text
        }
        CodesInlineMessage {
            objectName: "confirmMessage"
            width: stack.width
            text: AddAccountFlow.message
        }
    }
}
