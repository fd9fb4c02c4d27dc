pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Settings

// The About page: the mark, the name and version with "Check for Updates", two figures,
// and at the bottom the product's pages and "Report a Problem".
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

            BrandMark {
                id: mark

                anchors.verticalCenter: parent.verticalCenter
                size: 64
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

    Row {
        x: 28
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        spacing: 14

        FooterLink {
            text: "Website"
            onActivated: SettingsServices.openWebsite()
        }
        FooterLink {
            text: "Privacy"
            onActivated: SettingsServices.openPrivacy()
        }
        FooterLink {
            text: "Terms"
            onActivated: SettingsServices.openTerms()
        }
        FooterLink {
            objectName: "reportProblem"
            text: "Report a Problem"
            onActivated: SettingsServices.reportProblem()
        }
    }

    component FooterLink: Text {
        id: link

        signal activated

        color: Theme.varneloBlue
        font.pixelSize: 12
        font.underline: hover.hovered
        Accessible.role: Accessible.Link
        Accessible.name: link.text

        HoverHandler {
            id: hover

            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: link.activated()
        }
    }
}
