pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Settings

// The settings window's left column: the mark, name and version; one row per tab with
// its live badge; "Quit Varnelo" at the bottom. A click on a row asks for its tab through
// `picked`; the blue highlight glides to the row of `selectedTab`. From the keyboard, Tab
// reaches each row, and the Up and Down arrows pick the row above or below, as in a list.
Rectangle {
    id: root

    required property string selectedTab

    signal picked(string tab)

    // Picks the row `step` away from `index` and gives it the keyboard focus; the ends stay.
    function pickNeighbour(index: int, step: int) {
        const next = rowRepeater.itemAt(index + step) as SidebarRow;
        if (!next)
            return;
        next.forceActiveFocus(Qt.TabFocusReason);
        root.picked(next.tab);
    }

    width: 214
    color: Qt.rgba(1, 1, 1, 0.04)

    SettingsSidebarModel {
        id: sidebarModel

        services: SettingsServices
    }

    // 24 from the top: the window's title bar is a real one above the sidebar, so no room
    // is kept for window buttons drawn over it.
    Column {
        id: header

        x: 18
        y: 24
        width: root.width - 36

        Row {
            spacing: 10

            BrandMark {
                anchors.verticalCenter: parent.verticalCenter
                size: 34
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1

                Text {
                    color: Theme.primary
                    font.bold: true
                    font.pixelSize: 15
                    text: "Varnelo"
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "sidebarVersion"
                    color: Theme.secondary
                    font.pixelSize: 11
                    text: "Version " + SettingsServices.shortVersion
                    textFormat: Text.PlainText
                }
            }
        }
    }

    Item {
        id: rowsArea

        x: 10
        y: header.y + header.implicitHeight + 18
        width: root.width - 20
        height: rows.implicitHeight

        // The selection highlight, moved to the selected row's place.
        Rectangle {
            id: highlight

            property Item target: null

            x: 0
            y: highlight.target ? highlight.target.y : 0
            width: rowsArea.width
            height: highlight.target ? highlight.target.height : 0
            visible: highlight.target !== null
            radius: 7
            color: Theme.varneloBlue

            Behavior on y {
                enabled: highlight.target !== null
                MotionAnimation {
                    spring: Motion.layout
                }
            }
        }

        Column {
            id: rows

            width: parent.width
            spacing: 2

            Repeater {
                id: rowRepeater

                model: sidebarModel

                SidebarRow {
                    id: row

                    required property int index

                    objectName: "sidebarRow_" + row.tab
                    width: rows.width
                    isSelected: row.tab === root.selectedTab
                    onClicked: root.picked(row.tab)
                    Keys.onDownPressed: root.pickNeighbour(row.index, 1)
                    Keys.onUpPressed: root.pickNeighbour(row.index, -1)
                    onIsSelectedChanged: if (row.isSelected) highlight.target = row
                    Component.onCompleted: if (row.isSelected) highlight.target = row
                }
            }
        }
    }

    LinkButton {
        objectName: "quitButton"
        x: 18
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        fontSize: 13
        text: "Quit Varnelo"
        tint: Qt.rgba(1, 0.42, 0.42, 1)
        onClicked: SettingsServices.quit()
    }
}
