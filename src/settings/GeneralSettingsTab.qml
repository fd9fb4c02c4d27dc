pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Core
import Varnelo.Settings

// The General page: the product card with its figures, start at login, the status-item
// icon and automatic update checks.
SettingsPane {
    id: root

    readonly property LoginItemSettings loginItem: loginItemSettings

    title: "General"

    Component.onCompleted: root.loginItem.refresh()

    LoginItemSettings {
        id: loginItemSettings

        services: SettingsServices
    }

    StringPreference {
        id: menuBarIcon

        preferences: AppPreferences
        key: SettingsServices.menuBarIconKey
    }

    BrandHeroCard {
        width: parent.width
    }

    SettingsGroup {
        width: parent.width
        label: "Startup"

        SettingsRow {
            title: "Start at Login"
            caption: StatusItemHome.isTray ? "Varnelo opens quietly in the tray" : "Varnelo opens quietly in its status strip"

            SettingsToggle {
                objectName: "startAtLoginToggle"
                label: "Start at Login"
                isOn: root.loginItem.isEnabled
                onFlipped: wanted => root.loginItem.set(wanted)
            }
        }
        RowDivider {
            visible: root.loginItem.requiresApproval
        }
        SettingsRow {
            visible: root.loginItem.requiresApproval
            title: "Varnelo needs your approval to start at login."
        }
        Text {
            objectName: "loginItemError"
            width: parent.width
            visible: root.loginItem.lastError.length > 0
            padding: 14
            color: "#ff453a"
            font.pixelSize: 12
            text: root.loginItem.lastError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }

    SettingsGroup {
        width: parent.width
        label: StatusItemHome.title

        SettingsRow {
            title: "Icon"

            MenuBarIconStrip {
                selection: menuBarIcon.value.length > 0 ? menuBarIcon.value : "switches"
                onChosen: value => menuBarIcon.value = value
            }
        }
    }

    SettingsGroup {
        width: parent.width
        label: "Updates"

        SettingsRow {
            title: "Check automatically"
            caption: SettingsServices.lastCheckedCaption

            SettingsToggle {
                objectName: "checkAutomaticallyToggle"
                // Off and out of reach where there is nothing to check; the caption says why.
                enabled: SettingsServices.hasUpdateSource
                label: "Check automatically"
                isOn: SettingsServices.automaticallyChecksForUpdates
                onFlipped: wanted => SettingsServices.automaticallyChecksForUpdates = wanted
            }
        }
    }
}
