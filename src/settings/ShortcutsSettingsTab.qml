pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Settings

// The Shortcuts page: a recorder per switch available here, shown on the panel or not.
// A recorded or cleared shortcut acts at once.
SettingsPane {
    id: root

    title: "Shortcuts"
    // "From anywhere" only where shortcuts fire while another app has the focus.
    subtitle: SettingsServices.shortcutReachNote.length > 0 ? "Record a shortcut for any switch."
                                                            : "Record a shortcut to flip any switch from anywhere."

    CustomizeSettings {
        id: switches

        services: SettingsServices
    }

    // Where the desktop keeps shortcuts from firing everywhere, it says how far they reach.
    Text {
        objectName: "shortcutReachNote"
        width: parent.width
        visible: SettingsServices.shortcutReachNote.length > 0
        color: Theme.secondary
        font.pixelSize: 12
        text: SettingsServices.shortcutReachNote
        wrapMode: Text.Wrap
    }

    SettingsGroup {
        width: parent.width

        Repeater {
            model: switches.tiles

            Column {
                id: entry

                required property int index
                required property string switchId
                required property string title
                required property string symbol

                width: parent.width

                Item {
                    width: parent.width
                    height: 1
                    visible: entry.index > 0

                    Rectangle {
                        x: 48
                        width: parent.width - 48
                        height: 1
                        color: Theme.primaryAt(0.1)
                    }
                }
                ShortcutRow {
                    width: parent.width
                    switchId: entry.switchId
                    title: entry.title
                    symbol: entry.symbol
                }
            }
        }
    }
}
