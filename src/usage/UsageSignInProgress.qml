pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Usage

// The body of an account card while its sign-in runs or has failed: what is happening
// (or that the browser did not open, with the link to copy), the link again, Cancel, the code pasted back from the browser when the tool asks for
// one, and "Try again" after a failure. The code field starts empty each time the card
// begins showing this view, and for every new attempt: a code belongs to one attempt, so
// a rejected one is never offered again.
Column {
    id: root

    required property string accountId
    // "starting", "waiting", "succeeded" or "failed".
    required property string phase
    required property string phaseMessage
    required property bool hasSignInLink
    required property bool acceptsCode
    // Where the browser did not open the sign-in link: what the card says, and the link.
    required property string linkNote
    required property string failedLink

    function submit() {
        UsageTabState.submitCode(root.accountId, codeField.text);
    }

    spacing: 6

    onVisibleChanged: {
        if (root.visible)
            codeField.clear();
    }
    // Only a waiting attempt keeps its code: any other phase ends it or begins a new one.
    onPhaseChanged: {
        if (root.phase !== "waiting")
            codeField.clear();
    }

    Row {
        objectName: "statusLine"
        width: root.width
        spacing: 5
        visible: root.phase === "starting" || (root.phase === "waiting" && root.linkNote === "")

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.secondary
            name: "person.badge.key"
            size: 13
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            text: root.phase === "starting" ? "Opening your browser…" : "Finish signing in in your browser."
            textFormat: Text.PlainText
        }
    }

    FailedLinkNote {
        objectName: "signInLinkNote"
        width: root.width
        accountId: root.accountId
        link: root.failedLink
        note: root.linkNote
        visible: root.phase === "waiting" && root.linkNote !== ""
    }

    Row {
        objectName: "linkRow"
        spacing: 10
        visible: root.phase === "waiting"

        LinkButton {
            objectName: "openLinkAgain"
            text: "Open link again"
            visible: root.hasSignInLink

            onClicked: UsageTabState.openSignInLink(root.accountId)
        }
        LinkButton {
            objectName: "cancelSignIn"
            text: "Cancel"

            onClicked: UsageTabState.cancelSignIn(root.accountId)
        }
    }

    Row {
        objectName: "codeRow"
        width: root.width
        spacing: 6
        visible: root.phase === "waiting" && root.acceptsCode

        TextField {
            id: codeField

            objectName: "codeField"
            width: root.width - done.width - 6
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 11
            placeholderText: "Paste code from the browser"
            placeholderTextColor: Theme.tertiary

            background: Rectangle {
                border.color: codeField.activeFocus ? Theme.varneloBlue : Theme.primaryAt(0.2)
                border.width: 1
                color: Theme.primaryAt(0.06)
                radius: 5
            }

            onAccepted: root.submit()
        }
        SmallButton {
            id: done

            objectName: "done"
            anchors.verticalCenter: parent.verticalCenter
            enabled: UsageTabState.canSubmitCode(codeField.text)
            text: "Done"

            onClicked: root.submit()
        }
    }

    Row {
        objectName: "failureRow"
        width: root.width
        spacing: 8
        visible: root.phase === "failed"

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.secondary
            name: "person.badge.key"
            size: 13
        }
        Text {
            objectName: "failureMessage"
            width: root.width - 13 - tryAgain.width - 16
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.secondary
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 12
            maximumLineCount: 2
            text: root.phaseMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        SmallButton {
            id: tryAgain

            objectName: "tryAgain"
            anchors.verticalCenter: parent.verticalCenter
            text: "Try again"

            onClicked: UsageTabState.signIn(root.accountId)
        }
    }
}
