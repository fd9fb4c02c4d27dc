pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Core as Core
import Varnelo.Settings

// The Codes page: how many accounts there are and where they are kept, Unlock while
// locked, site icons on or off, and password-protected backups.
Item {
    id: root

    readonly property CodesSettings codes: codes

    CodesSettings {
        id: codes

        services: SettingsServices
        // Closing the settings window only hides it, and a page on its way out is
        // disabled: an import's end shown meanwhile is told again on the page the user
        // sees next.
        seen: root.visible && root.enabled && root.Window.window !== null && root.Window.window.visible
    }

    Core.BoolPreference {
        id: siteIcons

        preferences: Core.AppPreferences
        key: "codes.siteIcons"
        defaultValue: true
    }

    SettingsPane {
        anchors.fill: parent
        title: "Codes"
        subtitle: "Two-factor codes, kept in your login keyring."

        SettingsGroup {
            width: parent.width
            label: "Accounts"

            SettingsRow {
                objectName: "accountsRow"
                title: codes.accountCountTitle
                // A failure says what to do about it where it shows, before Export or Import is tried.
                caption: codes.failureAdvice.length > 0 ? codes.failureAdvice : codes.syncCaption

                PushButton {
                    objectName: "unlockButton"
                    visible: codes.needsUnlock
                    enabled: !codes.isUnlocking
                    text: "Unlock"
                    onClicked: codes.unlock()
                }
            }
        }

        SettingsGroup {
            width: parent.width
            label: "Icons"

            SettingsRow {
                title: "Show site icons"
                caption: "Fetches each service's icon from its website. Turn off to keep which services you use private."

                SettingsToggle {
                    objectName: "siteIconsToggle"
                    label: "Show site icons"
                    isOn: siteIcons.value
                    onFlipped: wanted => SettingsServices.setPreferenceBool("codes.siteIcons", wanted)
                }
            }
        }

        SettingsGroup {
            width: parent.width
            label: "Backup"

            SettingsRow {
                title: "Export"
                caption: "Save every account in a password-protected file."

                PushButton {
                    objectName: "exportButton"
                    enabled: !codes.isUnlocking
                    text: "Export backup…"
                    onClicked: codes.startExport()
                }
            }
            RowDivider {}
            SettingsRow {
                title: "Import"
                caption: "Add accounts from a .varnelocodes file."

                PushButton {
                    objectName: "importButton"
                    enabled: !codes.isUnlocking
                    text: "Import backup…"
                    onClicked: codes.startImport()
                }
            }
        }

        // Imports started from a page since closed, while they run.
        Row {
            objectName: "importsProgressLine"
            width: parent.width
            visible: codes.importsProgress.length > 0
            spacing: 6

            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                running: parent.visible
            }
            Text {
                objectName: "importsProgressText"
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                font.pixelSize: 12
                text: codes.importsProgress
                textFormat: Text.PlainText
            }
        }

        Row {
            id: resultLine

            objectName: "resultLine"
            width: parent.width
            visible: codes.resultKind.length > 0
            spacing: 6

            SymbolIcon {
                name: codes.resultKind === "success" ? "checkmark.circle.fill" : "xmark.octagon.fill"
                color: codes.resultKind === "success" ? "#32d74b" : "#ff453a"
                size: 14
            }
            // A failure with what to do about it takes more than one line.
            Text {
                objectName: "resultText"
                width: resultLine.width - 14 - resultLine.spacing
                color: Theme.primary
                font.pixelSize: 12
                text: codes.resultMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
    }

    // The password sheet covers the whole window while it is up, as a sheet does: the
    // sidebar cannot switch pages in the middle of a backup.
    Rectangle {
        objectName: "sheetCover"
        parent: root.Window.contentItem
        anchors.fill: parent
        z: 1000
        visible: root.codes.sheetMode.length > 0
        color: Qt.rgba(0, 0, 0, 0.45)

        MouseArea {
            anchors.fill: parent
        }
        BackupPasswordSheet {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 40
            settings: root.codes
        }
    }
}
