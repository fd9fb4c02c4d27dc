pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Core
import Varnelo.Look
import Varnelo.Panel

// The Controls tab's switches as tiles, two to a row. Tiles are kept per switch: a
// re-published or reordered row list moves the existing tiles (with their hover and
// bounce) instead of building them anew.
Item {
    id: root

    required property SwitchStore store
    // Entries of SwitchStore.visibleRows, in display order.
    required property var rows
    // Stored values of the switches whose tiles carry the highlight border.
    property var highlighted: []

    readonly property int tileCount: tiles.count
    readonly property int rowCount: Math.ceil(tiles.count / 2)

    // The tile of a switch, or null when the grid shows none for it.
    function tileFor(switchId: string) {
        for (let index = 0; index < tiles.count; ++index) {
            const tile = tiles.itemAt(index);
            if (tile && tile.switchId === switchId)
                return tile;
        }
        return null;
    }

    // Brings the tile list to the order of `rows` with the fewest removals, moves and
    // insertions, so every switch that stays keeps its tile.
    function syncTiles() {
        const wanted = root.rows ? Array.from(root.rows) : [];
        const wantedIds = wanted.map(row => row.id);
        for (let index = tileModel.count - 1; index >= 0; --index) {
            if (!wantedIds.includes(tileModel.get(index).switchId))
                tileModel.remove(index);
        }
        for (let index = 0; index < wanted.length; ++index) {
            let found = -1;
            for (let later = index; later < tileModel.count; ++later) {
                if (tileModel.get(later).switchId === wantedIds[index]) {
                    found = later;
                    break;
                }
            }
            if (found < 0) {
                const row = wanted[index];
                tileModel.insert(index, {
                    "switchId": row.id,
                    "kind": row.kind,
                    "title": row.title,
                    "symbol": row.symbol
                });
            } else if (found !== index) {
                tileModel.move(found, index, 1);
            }
        }
    }

    implicitWidth: grid.implicitWidth
    implicitHeight: grid.implicitHeight

    onRowsChanged: root.syncTiles()
    Component.onCompleted: root.syncTiles()

    ListModel {
        id: tileModel
    }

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

            model: tileModel

            delegate: SwitchTile {
                width: grid.tileWidth
                store: root.store
                isHighlighted: Array.from(root.highlighted ?? []).includes(switchId)
            }
        }
    }
}
