pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Core
import Varnelo.Codes

// The list of codes: a search field once there are more than four accounts (or while a
// search is typed; Ctrl+F goes to it), then one row per matching account, "No matches"
// when none does. Beyond six rows the list scrolls inside a 477 pt frame. The codes
// move every second only while the panel is on screen.
Item {
    id: root

    required property PanelPresence presence
    readonly property CodesStore store: CodesViewContext.store

    signal editRequested(string accountId)
    signal togglePinRequested(string accountId)
    signal deleteConfirmed(string accountId, string displayName)

    implicitHeight: column.implicitHeight + 24

    CodeList {
        id: codeList

        objectName: "codeList"
        context: CodesViewContext
        ticking: root.presence.isVisible
    }

    Shortcut {
        enabled: codeList.showsSearch
        sequence: "Ctrl+F"

        onActivated: searchInput.forceActiveFocus()
    }

    Column {
        id: column

        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 12
        spacing: 8

        Rectangle {
            id: searchField

            objectName: "searchField"
            width: column.width
            height: 36
            radius: 12
            color: Theme.cardFill
            visible: codeList.showsSearch

            SymbolIcon {
                id: magnifier

                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                name: "magnifyingglass"
                size: 13
            }
            TextInput {
                id: searchInput

                objectName: "searchInput"
                anchors.left: magnifier.right
                anchors.leftMargin: 8
                anchors.right: clearButton.visible ? clearButton.left : parent.right
                anchors.rightMargin: clearButton.visible ? 8 : 12
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                selectByMouse: true
                selectedTextColor: "white"
                selectionColor: Theme.varneloBlue
                text: root.store.searchText

                Accessible.name: "Search"
                onTextEdited: root.store.searchText = searchInput.text

                Text {
                    anchors.fill: parent
                    color: Theme.tertiary
                    font: searchInput.font
                    text: "Search"
                    textFormat: Text.PlainText
                    visible: searchInput.text === ""
                }
            }
            AbstractButton {
                id: clearButton

                objectName: "clearSearchButton"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                focusPolicy: Qt.NoFocus
                visible: root.store.searchText !== ""

                Accessible.name: "Clear search"
                ToolTip.delay: 800
                ToolTip.text: "Clear search"
                ToolTip.visible: clearButton.hovered
                onClicked: root.store.searchText = ""

                contentItem: SymbolIcon {
                    color: Theme.tertiary
                    name: "xmark.circle.fill"
                    size: 11
                }
            }
        }
        Text {
            objectName: "noMatches"
            width: column.width
            bottomPadding: 18
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            text: "No matches"
            textFormat: Text.PlainText
            topPadding: 18
            visible: codeList.count === 0
        }
        // Up to six rows stand in the column; from seven they scroll in a fixed frame.
        Flickable {
            id: scroller

            readonly property bool scrolls: codeList.count >= 7

            objectName: "rowScroller"
            width: column.width
            height: scroller.scrolls ? 477 : rows.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: scroller.scrolls
            contentHeight: rows.implicitHeight
            contentWidth: scroller.width
            interactive: scroller.scrolls
            visible: codeList.count > 0

            ScrollBar.vertical: ScrollBar {
                policy: scroller.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            Column {
                id: rows

                width: scroller.width
                spacing: 8

                Repeater {
                    model: codeList

                    CodeRowView {
                        id: row

                        required property string accountId

                        objectName: "codeRow"
                        width: rows.width
                        siteImage: rowIcon.source

                        onCopyRequested: codeList.copy(row.accountId)
                        onDeleteConfirmed: root.deleteConfirmed(row.accountId, row.displayName)
                        onEditRequested: root.editRequested(row.accountId)
                        onTogglePinRequested: root.togglePinRequested(row.accountId)

                        SiteIconSource {
                            id: rowIcon

                            accountId: row.accountId
                        }
                    }
                }
            }
        }
    }
}
