pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Usage

// The Usage tab: one card per connected account, the logins found but not connected, the
// account with the most room and the time of the last update; the connect view while
// nothing is connected; a note that all of it leans on the two tools. The owner sets
// `isOnScreen` while the panel shows, which keeps its times current.
Column {
    id: root

    // The panel shows this tab; its times are kept current only then.
    required property bool isOnScreen

    padding: 12
    spacing: 8

    Component.onDestruction: UsageTabState.active = false

    Binding {
        property: "active"
        target: UsageTabState
        value: root.isOnScreen
    }

    UsageConnectView {
        objectName: "connectView"
        width: root.width - 24
        visible: !UsageTabState.hasAccounts
    }

    Repeater {
        model: UsageTabState.cards

        delegate: UsageAccountCard {
            width: root.width - 24
        }
    }

    Row {
        objectName: "moreFoundRow"
        width: root.width - 24
        leftPadding: 4
        rightPadding: 4
        spacing: 6
        visible: UsageTabState.hasAccounts && UsageTabState.foundCount > 0

        SymbolIcon {
            id: plus

            anchors.verticalCenter: parent.verticalCenter
            color: Theme.secondary
            name: "plus.circle"
            size: 13
        }
        Text {
            width: root.width - 24 - 8 - plus.width - connectFound.width - 12
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            text: UsageTabState.moreFoundText
            textFormat: Text.PlainText
        }
        LinkButton {
            id: connectFound

            objectName: "connectFound"
            anchors.verticalCenter: parent.verticalCenter
            fontSize: 13
            text: "Connect"

            onClicked: UsageTabState.connectAll()
        }
    }

    Row {
        objectName: "summaryRow"
        width: root.width - 24
        leftPadding: 4
        rightPadding: 4
        topPadding: 2
        spacing: 6
        visible: UsageTabState.hasAccounts

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.secondary
            name: "arrow.right.circle"
            size: 13
            visible: UsageTabState.mostRoomText !== ""
        }
        Text {
            objectName: "mostRoom"
            width: root.width - 24 - 8 - 13 - 6 - updated.implicitWidth - 14
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.secondary
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 13
            maximumLineCount: 1
            text: UsageTabState.mostRoomText
            textFormat: Text.PlainText
            visible: UsageTabState.mostRoomText !== ""
        }
        Item {
            width: UsageTabState.mostRoomText !== "" ? 8 : root.width - 24 - 8 - updated.implicitWidth - 6
            height: 1
        }
        Text {
            id: updated

            objectName: "updated"
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.tertiary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            text: UsageTabState.updatedText
            textFormat: Text.PlainText
            visible: UsageTabState.updatedText !== ""
        }
    }

    Row {
        objectName: "betaNote"
        width: root.width - 24
        leftPadding: 4
        rightPadding: 4
        topPadding: 2
        spacing: 5
        Accessible.name: "BETA " + noteText.text
        Accessible.role: Accessible.StaticText

        Rectangle {
            width: beta.implicitWidth + 8
            height: beta.implicitHeight + 2
            y: 2
            border.color: Qt.rgba(1, 1, 1, 0.55 * 0.4)
            border.width: 0.5
            color: "transparent"
            radius: height / 2

            Text {
                id: beta

                anchors.centerIn: parent
                color: Theme.tertiary
                font.family: Theme.fontFamily
                font.pixelSize: 9
                font.weight: Font.DemiBold
                text: "BETA"
                textFormat: Text.PlainText
            }
        }
        Text {
            id: noteText

            width: root.width - 24 - 8 - beta.implicitWidth - 8 - 5
            color: Theme.tertiary
            font.family: Theme.fontFamily
            font.pixelSize: 11
            maximumLineCount: 2
            text: "Relies on the Claude Code and Codex CLIs, so it may break when they update."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
