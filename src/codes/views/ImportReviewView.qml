pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Codes

// The accounts of a complete authenticator export, before they go in: each can be
// left out, given a nickname, and given the account name it came without. The list
// grows with its rows up to 340 pt and scrolls beyond. Cancel (Escape) imports nothing;
// the import button (Return) reports `importRequested`.
FocusScope {
    id: root

    required property ImportReviewModel model
    // The add-account flow's message line ("Couldn't save the account to the login keyring").
    property string message: ""
    // The model may go (the flow closed) a moment before this screen does.
    readonly property var rows: root.model ? root.model.rows : []
    readonly property int rowCount: root.rows.length
    readonly property int selectedCount: root.model ? root.model.selectedCount : 0
    // The flow's own import, counting what it has saved ("Importing 120 of 300…"); empty
    // while none runs. Meanwhile the button shows it and takes no second press.
    property string progress: ""
    readonly property bool importing: root.progress !== ""

    signal cancel
    signal importRequested

    focus: true
    implicitHeight: column.implicitHeight + 28

    Shortcut {
        enabled: root.selectedCount > 0 && !root.importing
        sequences: ["Return", "Enter"]

        onActivated: root.importRequested()
    }

    Column {
        id: column

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.top: parent.top
        anchors.topMargin: 14
        spacing: 10

        CodesScreenHeader {
            width: column.width
            backTitle: "Cancel"
            title: "Import"

            onBack: root.cancel()
        }
        Text {
            objectName: "foundCount"
            leftPadding: 4
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            text: root.rowCount === 1 ? "Found 1 account" : "Found " + root.rowCount + " accounts"
            textFormat: Text.PlainText
        }
        // As tall as the rows, up to 340 pt; beyond that it scrolls.
        Flickable {
            id: scroller

            readonly property bool scrolls: rows.implicitHeight > 340

            objectName: "reviewScroller"
            width: column.width
            height: Math.min(rows.implicitHeight, 340)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            contentHeight: rows.implicitHeight
            contentWidth: scroller.width
            interactive: scroller.scrolls

            ScrollBar.vertical: ScrollBar {
                policy: scroller.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            Column {
                id: rows

                width: scroller.width
                spacing: 6

                // By count, so a typed letter updates the rows in place instead of
                // rebuilding them (and taking the focus away).
                Repeater {
                    model: root.rowCount

                    ReviewRowView {
                        width: rows.width
                    }
                }
            }
        }
        Row {
            spacing: 4
            visible: root.model !== null && root.model.skippedNote !== ""

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                name: "exclamationmark.circle"
                size: 11
            }
            Text {
                objectName: "skippedNote"
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
                text: root.model ? root.model.skippedNote : ""
                textFormat: Text.PlainText
            }
        }
        CodesInlineMessage {
            width: column.width
            text: root.message
        }
        Button {
            id: importButton

            objectName: "importButton"
            width: column.width
            enabled: root.selectedCount > 0 && !root.importing
            text: root.importing ? root.progress : (root.model ? root.model.importTitle(root.selectedCount) : "")

            onClicked: root.importRequested()

            background: Rectangle {
                implicitHeight: 32
                radius: 8
                color: Theme.varneloBlue
                opacity: importButton.enabled ? (importButton.down ? 0.8 : 1) : 0.4
            }
            contentItem: Text {
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                text: importButton.text
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // One account of the export. Its fields write straight into the model's row.
    component ReviewRowView: Item {
        id: reviewRow

        required property int index
        readonly property var row: reviewRow.index < root.rowCount ? root.rows[reviewRow.index] : null
        readonly property var account: reviewRow.row ? reviewRow.row.account : null
        readonly property string issuer: reviewRow.account ? String(reviewRow.account.issuer) : ""
        readonly property bool needsEmail: reviewRow.row ? Boolean(reviewRow.row.needsEmail) : false
        readonly property bool isSelected: reviewRow.row ? Boolean(reviewRow.row.isSelected) : false

        objectName: "reviewRow"
        implicitHeight: fields.implicitHeight + 16
        opacity: reviewRow.isSelected ? 1 : 0.55

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Theme.primaryAt(0.055)
            border.color: reviewRow.needsEmail ? "#FF9F0A" : "transparent"
            border.width: 1.5
        }
        CheckBox {
            id: check

            objectName: "reviewCheck"
            x: 8
            y: 8 + 9 - check.topPadding
            checked: reviewRow.isSelected

            Accessible.name: "Import " + reviewRow.issuer
            onToggled: root.model.setRowSelected(reviewRow.index, check.checked)
        }
        SiteIconSource {
            id: rowIcon

            colorHex: reviewRow.account ? String(reviewRow.account.colorHex) : ""
            issuer: reviewRow.issuer
            website: reviewRow.account ? String(reviewRow.account.website) : ""
        }
        ServiceIcon {
            id: icon

            objectName: "reviewIcon"
            x: check.x + check.width + 10
            y: 8 + 2
            colorHex: reviewRow.account ? String(reviewRow.account.colorHex) : ""
            letter: ServicePalette.letterFor(reviewRow.issuer, reviewRow.account ? String(reviewRow.account.displayName) : "")
            siteImage: rowIcon.source
            size: 30
        }
        Column {
            id: fields

            x: icon.x + icon.width + 10
            y: 8
            width: reviewRow.width - fields.x - 8
            spacing: 4

            CodesTextField {
                objectName: "reviewNickname"
                width: fields.width
                hint: reviewRow.issuer !== "" ? reviewRow.issuer : "Nickname"
                text: reviewRow.account ? String(reviewRow.account.nickname) : ""

                onTextEdited: root.model.setRowNickname(reviewRow.index, text)
            }
            Text {
                objectName: "reviewSubtitle"
                width: fields.width
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
                text: reviewRow.account ? String(reviewRow.account.subtitle) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Text {
                color: "#FF9F0A"
                font.family: Theme.fontFamily
                font.pixelSize: 11
                text: "No email saved. Add one"
                textFormat: Text.PlainText
                visible: reviewRow.needsEmail
            }
            CodesTextField {
                objectName: "reviewEmail"
                width: fields.width
                hint: "Email or username"
                text: reviewRow.account ? String(reviewRow.account.accountName) : ""
                visible: reviewRow.needsEmail

                onTextEdited: root.model.setRowAccountName(reviewRow.index, text)
            }
        }
    }
}
