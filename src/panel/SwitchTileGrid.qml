pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Core
import Varnelo.Look
import Varnelo.Panel

// The Controls tab's switches as tiles, two to a row. Each row of the store's switch list
// keeps its tile: the list moves, inserts and removes rows, so a reordered switch slides
// with its hover and bounce instead of being built anew. Rows placed on the status strip
// get no tile.
Item {
    id: root

    required property SwitchStore store

    readonly property int tileCount: root.store.switches.tileCount
    readonly property int rowCount: Math.ceil(root.tileCount / 2)

    // The tile of a switch by its stored value, or null when the grid shows none for it.
    function tileFor(switchId: string) {
        for (let index = 0; index < tiles.count; ++index) {
            const tile = tiles.itemAt(index);
            if (tile && tile.visible && tile.switchId === switchId)
                return tile;
        }
        return null;
    }

    implicitWidth: grid.implicitWidth
    implicitHeight: grid.implicitHeight

    Grid {
        id: grid

        readonly property real tileWidth: Math.max(10, (root.width - grid.columnSpacing) / 2)

        width: root.width
        columns: 2
        columnSpacing: 8
        rowSpacing: 8

        // Reordered tiles slide on the layout spring, or ease under Reduce Motion.
        move: Transition {
            SequentialAnimation {
                NumberAnimation {
                    duration: Motion.reducedDuration
                    easing.type: Motion.reducedEasing
                    loops: Motion.reduceMotion ? 1 : 0
                    properties: "x,y"
                }
                SpringAnimation {
                    damping: Motion.layout.damping
                    epsilon: Motion.layout.epsilon
                    properties: "x,y"
                    spring: Motion.reduceMotion ? 0 : Motion.layout.spring
                }
            }
        }

        Repeater {
            id: tiles

            model: root.store.switches

            delegate: SwitchTile {
                id: tile

                required property string placement
                required property bool isEnabled

                width: grid.tileWidth
                // The grid lays out visible items only.
                visible: tile.isEnabled && tile.placement === "tile"
                store: root.store
            }
        }
    }
}
