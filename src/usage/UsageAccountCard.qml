pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Usage

// One connected account: its provider mark, title, e-mail or profile, plan, a spinner
// while it refreshes, and one body chosen by its state (the bars, a status line with one
// action, or its sign-in's progress), with the link to copy where the browser did not
// open one. A secondary click offers Refresh, Sign in again and Disconnect, as does the
// Menu key (or Shift+F10) once Tab has reached the card or one of its buttons; signing in
// again on a tool's default profile asks first.
Rectangle {
    id: root

    required property string accountId
    required property string provider
    required property string title
    required property string subtitle
    required property string plan
    required property bool isLoading
    // "progress", "checking", "bars", "action" or "unavailable".
    required property string body
    required property string message
    required property string actionTitle
    // UsageBar values.
    required property var bars
    required property string phase
    required property string phaseMessage
    required property bool hasSignInLink
    required property bool acceptsCode
    required property string linkNote
    required property string failedLink
    required property string signInAgainTitle
    required property string confirmTitle
    required property string confirmMessage

    function act() {
        if (root.actionTitle === "Sign in")
            UsageTabState.signIn(root.accountId);
        else if (root.actionTitle === "Get it")
            UsageTabState.openInstallPage(root.accountId);
        else
            UsageTabState.refresh();
    }

    function signInAgain() {
        if (UsageTabState.signInAgain(root.accountId))
            confirmation.open();
    }

    objectName: "accountCard"
    implicitHeight: column.implicitHeight + 28
    color: Theme.cardFill
    radius: 18
    activeFocusOnTab: true
    Accessible.role: Accessible.Grouping
    Accessible.name: root.title
    // Reaches the card from its own buttons too: their unused keys come up to it.
    Keys.onPressed: event => {
        const menuKey = event.key === Qt.Key_Menu
                      || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier);
        if (!menuKey)
            return;
        event.accepted = true;
        menu.popup(14, 14);
    }

    FocusRing {
        radius: 20
        shown: root.activeFocus
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton

        onClicked: mouse => menu.popup(mouse.x, mouse.y)
    }

    Column {
        id: column

        x: 14
        y: 14
        width: root.width - 28
        spacing: 12

        Row {
            objectName: "header"
            width: column.width
            spacing: 10

            ProviderMark {
                anchors.verticalCenter: parent.verticalCenter
                provider: root.provider
                size: 30
            }
            Column {
                width: column.width - 30 - 10 - trailing.width - 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1

                Text {
                    objectName: "title"
                    width: parent.width
                    color: Theme.primary
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                    text: root.title
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "subtitle"
                    width: parent.width
                    color: Theme.secondary
                    elide: Text.ElideMiddle
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    maximumLineCount: 1
                    text: root.subtitle
                    textFormat: Text.PlainText
                }
            }
            Row {
                id: trailing

                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                BusyIndicator {
                    objectName: "loading"
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    running: root.isLoading
                    visible: root.isLoading
                }
                // A long plan name is elided rather than pushing the title off the card:
                // the badge takes at most two fifths of the header.
                Rectangle {
                    readonly property real room: Math.max(0, column.width * 0.4 - 18)

                    objectName: "planBadge"
                    width: planText.width + 18
                    height: planText.implicitHeight + 6
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.primaryAt(0.08)
                    radius: 9
                    visible: root.plan !== ""

                    Text {
                        id: planText

                        objectName: "planText"
                        anchors.centerIn: parent
                        width: Math.min(planText.implicitWidth, parent.room)
                        color: Theme.secondary
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        maximumLineCount: 1
                        text: root.plan
                        textFormat: Text.PlainText
                    }
                }
            }
        }

        UsageSignInProgress {
            objectName: "signInProgress"
            width: column.width
            accountId: root.accountId
            acceptsCode: root.acceptsCode
            failedLink: root.failedLink
            hasSignInLink: root.hasSignInLink
            linkNote: root.linkNote
            phase: root.phase
            phaseMessage: root.phaseMessage
            visible: root.body === "progress"
        }

        Text {
            objectName: "statusText"
            width: column.width
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            text: root.body === "checking" ? "Checking…"
                : root.body === "unavailable" ? "No plan limits for this login."
                : "No limits reported yet."
            textFormat: Text.PlainText
            visible: root.body === "checking" || root.body === "unavailable"
                     || (root.body === "bars" && root.bars.length === 0)
        }

        Column {
            objectName: "bars"
            width: column.width
            spacing: 9
            visible: root.body === "bars" && root.bars.length > 0

            Repeater {
                model: root.bars

                delegate: UsageBarRow {
                    required property var modelData

                    width: column.width
                    bar: modelData
                }
            }
        }

        Row {
            objectName: "actionRow"
            width: column.width
            spacing: 8
            visible: root.body === "action"

            Text {
                objectName: "actionMessage"
                width: column.width - actionButton.width - 8
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 13
                maximumLineCount: 2
                text: root.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            SmallButton {
                id: actionButton

                objectName: "actionButton"
                anchors.verticalCenter: parent.verticalCenter
                text: root.actionTitle

                onClicked: root.act()
            }
        }

        // "Get it" found no browser: the setup page's link to open by hand.
        FailedLinkNote {
            objectName: "installLinkNote"
            width: column.width
            accountId: root.accountId
            link: root.failedLink
            note: root.linkNote
            visible: root.body === "action" && root.linkNote !== ""
        }
    }

    // Whole on the panel's card, moved in from its edges.
    BoundedMenu {
        id: menu

        objectName: "cardMenu"

        MenuItem {
            text: "Refresh"

            onTriggered: UsageTabState.refresh()
        }
        MenuItem {
            text: root.signInAgainTitle

            onTriggered: root.signInAgain()
        }
        MenuSeparator {}
        MenuItem {
            id: disconnectItem

            text: "Disconnect"

            onTriggered: UsageTabState.disconnect(root.accountId)

            contentItem: Text {
                color: Theme.systemRed
                font: disconnectItem.font
                text: disconnectItem.text
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Dialog {
        id: confirmation

        objectName: "signInAgainConfirmation"
        anchors.centerIn: Overlay.overlay
        closePolicy: Popup.CloseOnEscape
        modal: true
        padding: 16
        width: 300

        background: Rectangle {
            border.color: Qt.rgba(1, 1, 1, 0.12)
            border.width: 1
            color: Qt.rgba(40 / 255, 40 / 255, 42 / 255, 1)
            radius: 12
        }

        Overlay.modal: CardDim {}

        contentItem: Column {
            spacing: 8

            Text {
                width: confirmation.availableWidth
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                text: root.confirmTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Text {
                width: confirmation.availableWidth
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: 11
                horizontalAlignment: Text.AlignHCenter
                text: root.confirmMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                SmallButton {
                    objectName: "confirmSignIn"
                    text: "Sign in"

                    onClicked: {
                        confirmation.close();
                        UsageTabState.signIn(root.accountId);
                    }
                }
                SmallButton {
                    objectName: "confirmCancel"
                    text: "Cancel"

                    onClicked: confirmation.close()
                }
            }
        }
    }
}
