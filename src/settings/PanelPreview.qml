pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Core as Core
import Varnelo.Settings

// A miniature of the menu bar and of the panel's Controls page, drawn from the shown
// switches: the tiles in two columns, the Development card's switches in one status row.
// It shows which switches are on the panel and where, not their live state.
Rectangle {
    id: root

    required property CustomizeSettings settings

    color: Theme.primaryAt(0.03)
    Accessible.role: Accessible.Graphic
    Accessible.name: root.settings.previewAccessibleName

    // The chosen status-item symbol; the default one for a value that names no icon.
    function statusSymbol(value: string): string {
        for (const icon of SettingsServices.menuBarIcons) {
            if (icon.value === value)
                return icon.symbol;
        }
        return "slider.horizontal.2.square";
    }

    Core.StringPreference {
        id: menuBarIcon

        preferences: Core.AppPreferences
        key: SettingsServices.menuBarIconKey
    }

    Rectangle {
        width: 1
        height: root.height
        color: Theme.primaryAt(0.1)
    }

    Column {
        id: column

        x: 16
        y: 16
        width: root.width - 32
        height: root.height - 32
        spacing: 12

        // The menu bar, its items at the trailing end.
        Rectangle {
            width: parent.width
            height: 22
            radius: 6
            color: Theme.primaryAt(0.06)

            Row {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "wifi"
                    color: Theme.secondary
                    size: 11
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: statusIcon.width + 8
                    height: statusIcon.height + 2
                    radius: 4
                    color: Qt.rgba(1, 1, 1, 0.18)

                    SymbolIcon {
                        id: statusIcon

                        objectName: "previewStatusIcon"
                        anchors.centerIn: parent
                        name: root.statusSymbol(menuBarIcon.value)
                        color: Theme.secondary
                        size: 11
                    }
                }
                Text {
                    objectName: "previewClock"
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.secondary
                    font.pixelSize: 11
                    text: root.settings.previewClockText()
                    textFormat: Text.PlainText
                }
            }
        }

        ScrollView {
            width: parent.width
            height: parent.height - 22 - caption.height - 2 * column.spacing
            ScrollBar.vertical.policy: ScrollBar.AlwaysOff
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            contentWidth: availableWidth

            Item {
                width: column.width
                implicitHeight: miniPanel.height + 12

                Rectangle {
                    id: miniPanel

                    width: parent.width
                    height: mini.implicitHeight + 16
                    radius: 12
                    color: Qt.rgba(0.16, 0.16, 0.18, 0.92)
                    border.color: Theme.primaryAt(0.12)
                    border.width: 0.5

                    Column {
                        id: mini

                        x: 8
                        y: 8
                        width: parent.width - 16
                        spacing: 6

                        Grid {
                            objectName: "previewTiles"
                            width: parent.width
                            columns: 2
                            columnSpacing: 5
                            rowSpacing: 5

                            move: Transition {
                                SpringAnimation {
                                    properties: "x,y"
                                    damping: previewSpring.damping
                                    epsilon: previewSpring.epsilon
                                    spring: previewSpring.spring
                                }
                            }

                            Repeater {
                                model: root.settings.previewTiles

                                Rectangle {
                                    id: miniTile

                                    required property var modelData

                                    width: (mini.width - 5) / 2
                                    height: 30
                                    radius: 7
                                    color: Theme.primaryAt(0.055)

                                    Row {
                                        x: 6
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width - 12
                                        spacing: 5

                                        Rectangle {
                                            width: 18
                                            height: 18
                                            radius: 9
                                            color: Theme.primaryAt(0.12)

                                            SymbolIcon {
                                                anchors.centerIn: parent
                                                name: miniTile.modelData.symbol
                                                size: 9
                                            }
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: parent.width - 23
                                            color: Theme.primary
                                            elide: Text.ElideRight
                                            font.pixelSize: 9
                                            font.weight: Font.Medium
                                            fontSizeMode: Text.HorizontalFit
                                            minimumPixelSize: 7
                                            text: miniTile.modelData.title
                                            textFormat: Text.PlainText
                                        }
                                    }
                                }
                            }
                        }

                        Rectangle {
                            objectName: "previewStatusRow"
                            width: parent.width
                            height: 24
                            visible: root.settings.previewStatusText.length > 0
                            radius: 7
                            color: Theme.primaryAt(0.055)

                            Row {
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 5

                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "chevron.left.forwardslash.chevron.right"
                                    color: Theme.secondary
                                    size: 9
                                }
                                Text {
                                    objectName: "previewStatusText"
                                    color: Theme.secondary
                                    font.pixelSize: 9
                                    font.weight: Font.Medium
                                    text: root.settings.previewStatusText
                                    textFormat: Text.PlainText
                                }
                            }
                        }

                        Text {
                            objectName: "previewEmpty"
                            width: parent.width
                            visible: root.settings.previewIsEmpty
                            topPadding: 20
                            bottomPadding: 20
                            color: Theme.secondary
                            font.pixelSize: 11
                            horizontalAlignment: Text.AlignHCenter
                            text: "All switches are hidden."
                            textFormat: Text.PlainText
                        }
                    }

                    Behavior on height {
                        SpringAnimation {
                            damping: previewSpring.damping
                            epsilon: previewSpring.epsilon
                            spring: previewSpring.spring
                        }
                    }
                }
            }
        }

        Text {
            id: caption

            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.tertiary
            font.pixelSize: 11
            text: "Live preview of your panel"
            textFormat: Text.PlainText
        }
    }

    MotionSpring {
        id: previewSpring

        response: 0.3
        dampingFraction: 0.85
    }
}
