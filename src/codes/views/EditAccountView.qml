pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Varnelo.Look
import Varnelo.Codes

// Changing one stored account: its names, the website that picks its icon, its colour
// and its pin, all on a draft that only Save hands over; Back drops it. "Delete account"
// goes through the delete confirmation, which names the account as stored. While the
// delete runs the screen stays, its Save and "Delete account" greyed out.
FocusScope {
    id: root

    required property AccountDraft draft
    required property string deleteTitle
    // The account's delete runs: it is neither saved nor deleted again meanwhile.
    property bool deleting: false

    signal save
    signal cancel
    signal deleteConfirmed

    focus: true
    implicitHeight: column.implicitHeight + 28

    // Follows the draft, so an edited website or issuer shows its icon in the preview.
    SiteIconSource {
        id: siteIcon

        colorHex: root.draft.colorHex
        issuer: root.draft.issuer
        website: root.draft.website
    }
    DeleteConfirmation {
        id: confirmation

        parent: Overlay.overlay
        text: root.deleteTitle

        onConfirmed: root.deleteConfirmed()
    }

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
            actionTitle: "Save"
            backTitle: "Back"
            isActionEnabled: !root.deleting
            title: "Edit account"

            onAction: root.save()
            onBack: root.cancel()
        }
        Row {
            spacing: 10

            ServiceIcon {
                objectName: "editPreviewIcon"
                anchors.verticalCenter: parent.verticalCenter
                colorHex: root.draft.colorHex
                letter: root.draft.letter
                siteImage: siteIcon.source
                size: 34
            }
            Text {
                objectName: "editPreviewName"
                anchors.verticalCenter: parent.verticalCenter
                width: column.width - 44
                color: Theme.primary
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                maximumLineCount: 1
                text: root.draft.displayName
                textFormat: Text.PlainText
            }
        }
        CodesFormField {
            objectName: "nicknameField"
            width: column.width
            text: root.draft.nickname
            title: "Nickname"

            onEdited: text => root.draft.nickname = text
        }
        CodesFormField {
            objectName: "accountNameField"
            width: column.width
            text: root.draft.accountName
            title: "Email or username"

            onEdited: text => root.draft.accountName = text
        }
        CodesFormField {
            objectName: "issuerField"
            width: column.width
            text: root.draft.issuer
            title: "Service"

            onEdited: text => root.draft.issuer = text
        }
        CodesFormField {
            objectName: "websiteField"
            width: column.width
            text: root.draft.website
            title: "Website (for the icon)"

            onEdited: text => root.draft.website = text
        }
        Column {
            spacing: 5

            Text {
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                text: "Color"
                textFormat: Text.PlainText
            }
            Row {
                spacing: 7

                Swatch {
                    hex: ""
                }
                Repeater {
                    model: ServicePalette.swatches

                    Swatch {
                        required property string modelData

                        hex: modelData
                    }
                }
            }
        }
        Item {
            width: column.width
            height: pinToggle.height

            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                text: "Pin to top"
                textFormat: Text.PlainText
            }
            PillToggle {
                id: pinToggle

                objectName: "pinToggle"
                anchors.right: parent.right
                checked: root.draft.isPinned
                tint: Theme.varneloBlue

                Accessible.name: "Pin to top"
                onToggled: root.draft.isPinned = pinToggle.checked
            }
        }
        T.AbstractButton {
            objectName: "deleteAccountButton"
            enabled: !root.deleting
            focusPolicy: Qt.NoFocus
            implicitHeight: deleteText.implicitHeight
            implicitWidth: deleteText.implicitWidth
            text: "Delete account"

            Accessible.name: "Delete account"
            onClicked: confirmation.open()

            contentItem: Text {
                id: deleteText

                color: "#FF453A"
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                opacity: root.deleting ? 0.4 : 1
                text: "Delete account"
                textFormat: Text.PlainText
            }
        }
    }

    // One colour choice: "" is Automatic, the colour the icon takes by itself.
    component Swatch: PressableButton {
        id: swatch

        required property string hex
        readonly property bool selected: root.draft.hasColor ? root.draft.colorHex === swatch.hex : swatch.hex === ""

        objectName: swatch.hex === "" ? "swatchAutomatic" : "swatch" + swatch.hex
        pressedScale: 0.9

        Accessible.name: swatch.hex === "" ? "Automatic color" : "Color " + swatch.hex
        Accessible.selected: swatch.selected
        ToolTip.delay: 800
        ToolTip.text: swatch.hex === "" ? "Automatic" : "Color"
        ToolTip.visible: swatch.hovered
        onClicked: root.draft.chooseColor(swatch.hex)

        contentItem: Item {
            implicitWidth: 22
            implicitHeight: 22

            Rectangle {
                anchors.centerIn: parent
                width: 18
                height: 18
                radius: 9
                color: swatch.hex === "" ? root.draft.automaticColor : ServicePalette.colorFor(swatch.hex)
            }
            SymbolIcon {
                anchors.centerIn: parent
                color: "white"
                name: "wand.and.stars"
                size: 8
                visible: swatch.hex === ""
            }
            Rectangle {
                anchors.fill: parent
                radius: 11
                color: "transparent"
                border.color: Theme.primaryAt(swatch.selected ? 0.7 : 0)
                border.width: 1.5
            }
        }
    }
}
