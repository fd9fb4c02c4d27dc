pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Core as Core
import Varnelo.Settings

// The Switches page: a tile per switch available here, blue while it is on the panel.
// A click shows or hides it; dragging a tile over another moves it there at once. The
// Codes and Usage tabs of the panel are switched below, and the preview on the right
// follows every change.
Item {
    id: root

    readonly property CustomizeSettings settings: settings

    CustomizeSettings {
        id: settings

        services: SettingsServices
    }

    Core.BoolPreference {
        id: codesTabEnabled

        preferences: Core.AppPreferences
        key: "codes.tabEnabled"
        defaultValue: true
    }
    Core.BoolPreference {
        id: usageTabEnabled

        preferences: Core.AppPreferences
        key: "usage.tabEnabled"
        defaultValue: true
    }

    SettingsPane {
        id: pane

        width: root.width - preview.width
        height: root.height
        title: "Switches"
        subtitle: settings.subtitle

        Grid {
            id: grid

            readonly property real columnWidth: (grid.width - 3 * grid.columnSpacing) / 4

            objectName: "tileGrid"
            width: parent.width
            columns: 4
            columnSpacing: 8
            rowSpacing: 8

            move: Transition {
                SpringAnimation {
                    properties: "x,y"
                    damping: tileSpring.damping
                    epsilon: tileSpring.epsilon
                    spring: tileSpring.spring
                }
            }

            Repeater {
                model: settings.tiles

                SwitchTile {
                    id: tile

                    required property string switchId

                    objectName: "tile_" + tile.switchId
                    width: grid.columnWidth
                    isDragged: settings.draggedID === tile.switchId
                    onToggleRequested: settings.toggle(tile.switchId)
                    onDragStarted: settings.beginDrag(tile.switchId)
                    onDragEnded: {
                        ghost.Drag.drop();
                        settings.endDrag();
                    }
                    onDragEnteredTile: settings.dragEntered(tile.switchId)
                    ghost: ghost
                }
            }
        }

        Text {
            width: parent.width
            color: Theme.tertiary
            font.pixelSize: 12
            text: "Dimmed tiles are available on this computer but hidden from the panel."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        SettingsGroup {
            width: parent.width
            label: "Tabs"

            SettingsRow {
                title: "Show Codes tab"
                caption: "2FA codes beside your switches"

                SettingsToggle {
                    objectName: "codesTabToggle"
                    label: "Show Codes tab"
                    isOn: codesTabEnabled.value
                    onFlipped: wanted => SettingsServices.setPreferenceBool("codes.tabEnabled", wanted)
                }
            }
            RowDivider {}
            SettingsRow {
                title: "Show Usage tab"
                caption: "Claude and Codex plan limits"

                SettingsToggle {
                    objectName: "usageTabToggle"
                    label: "Show Usage tab"
                    isOn: usageTabEnabled.value
                    onFlipped: wanted => SettingsServices.setPreferenceBool("usage.tabEnabled", wanted)
                }
            }
        }
    }

    PanelPreview {
        id: preview

        x: pane.width
        width: 216
        height: root.height
        settings: settings
    }

    MotionSpring {
        id: tileSpring

        response: 0.3
        dampingFraction: 0.85
    }

    // What a drag carries: a small item under the pointer holding the switch's stored
    // value as plain text; the tiles' drop areas react to it.
    Item {
        id: ghost

        width: 1
        height: 1
        Drag.keys: ["text/plain"]
        Drag.mimeData: ({
                "text/plain": settings.draggedID
            })
    }
}
