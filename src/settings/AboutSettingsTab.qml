pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Settings

// The About page: the mark, the name and version with "Check for Updates", two figures,
// and at the bottom the product's pages and "Report a Problem" (with the address to write
// to where no mail app took the report).
Item {
    id: root

    Column {
        id: top

        x: 28
        y: 14
        width: root.width - 56
        spacing: 16

        Row {
            width: parent.width
            spacing: 16

            // The mark floats on a blue glow below it.
            Item {
                id: mark

                anchors.verticalCenter: parent.verticalCenter
                width: brandMark.width
                height: brandMark.height

                SoftShadow {
                    objectName: "markShadow"
                    anchors.fill: parent
                    blurRadius: 14
                    color: Qt.rgba(Theme.varneloBlue.r, Theme.varneloBlue.g, Theme.varneloBlue.b, 0.45)
                    cornerRadius: brandMark.radius
                    offsetY: 6
                }
                BrandMark {
                    id: brandMark

                    objectName: "aboutMark"
                    size: 64
                }
            }
            Column {
                id: names

                anchors.verticalCenter: parent.verticalCenter
                spacing: 3

                Text {
                    color: Theme.primary
                    font.bold: true
                    font.pixelSize: 22
                    text: "Varnelo"
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "aboutVersion"
                    color: Theme.secondary
                    font.pixelSize: 13
                    text: "Version " + SettingsServices.versionText
                    textFormat: Text.PlainText
                }
            }
            Item {
                width: Math.max(12, parent.width - mark.width - names.width - updateButton.width - 3 * 16)
                height: 1
            }
            PushButton {
                id: updateButton

                objectName: "updateButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Check for Updates"
                onClicked: SettingsServices.checkForUpdates()
            }
        }

        Row {
            width: parent.width
            spacing: 10

            StatTile {
                objectName: "flipsTile"
                width: (parent.width - 10) / 2
                value: SettingsServices.flipCountText
                caption: "switches flipped"
            }
            StatTile {
                objectName: "availableTile"
                width: (parent.width - 10) / 2
                value: SettingsServices.availableCountText
                caption: "switches available on this computer"
            }
        }
    }

    // Where no mail app took the problem report: said so, with the address to write to.
    Column {
        objectName: "noMailClientNote"
        x: 28
        width: root.width - 56
        anchors.bottom: footer.top
        anchors.bottomMargin: 14
        spacing: 4
        visible: SettingsServices.mailClientMissing

        onVisibleChanged: copyAddress.copied = false

        Text {
            width: parent.width
            color: Theme.secondary
            font.pixelSize: 12
            text: "No mail app is set up to open the report. Write to this address from any mail app or webmail:"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Row {
            spacing: 10

            TextEdit {
                objectName: "supportAddress"
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.primary
                font.pixelSize: 12
                readOnly: true
                selectByMouse: true
                selectedTextColor: Theme.primary
                selectionColor: Theme.primaryAt(0.25)
                text: SettingsServices.supportAddress
                textFormat: TextEdit.PlainText
            }
            FooterLink {
                id: copyAddress

                property bool copied: false

                objectName: "copySupportAddress"
                anchors.verticalCenter: parent.verticalCenter
                text: copyAddress.copied ? "Copied" : "Copy Address"
                onClicked: {
                    SettingsServices.copySupportAddress();
                    copyAddress.copied = true;
                }
            }
        }
    }

    Row {
        id: footer

        x: 28
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        spacing: 14

        FooterLink {
            objectName: "websiteLink"
            text: "Website"
            onClicked: SettingsServices.openWebsite()
        }
        FooterLink {
            text: "Privacy"
            onClicked: SettingsServices.openPrivacy()
        }
        FooterLink {
            text: "Terms"
            onClicked: SettingsServices.openTerms()
        }
        FooterLink {
            objectName: "reportProblem"
            text: "Report a Problem"
            onClicked: SettingsServices.reportProblem()
        }
    }

    component FooterLink: LinkButton {
        fontSize: 12
        underlinesOnHover: true
        Accessible.role: Accessible.Link

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
