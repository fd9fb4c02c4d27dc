pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Core
import Varnelo.Codes

// The list of codes: a search field once there are more than four accounts (or while a
// search is typed; Ctrl+F goes to it), then one row per matching account, "No matches"
// when none does. Beyond six rows the list scrolls inside a 477 pt frame. The codes
// move every second only while the panel is on screen. Tab reaches the search field, then
// goes from row to row in the list's order, scrolling the row it reaches into sight.
Item {
    id: root

    required property PanelPresence presence
    readonly property CodesStore store: CodesViewContext.store
    // Where the list stands when it is made: the account whose row is then the first in
    // sight (or, once that account is gone, the row at `placeIndex`), and how far the
    // frame's top is below that row's top. An empty id stands at the top.
    property string placeAccountId: ""
    property int placeIndex: 0
    property real placeOffset: 0

    signal editRequested(string accountId)
    signal togglePinRequested(string accountId)
    signal deleteConfirmed(string accountId, string displayName)
    // The list was made and stood at its place; the place is not wanted again.
    signal placeTaken

    // Where the list stands now, in the terms of the place properties. Left without types, as
    // is the list's `standAt`.
    function currentPlace() {
        if (!rowList.scrolls)
            return {"accountId": "", "index": 0, "offset": 0};
        const index = rowList.rowInSight(true);
        const row = rowList.itemAtIndex(index);
        return {
            "accountId": row ? row.accountId : "",
            "index": index,
            "offset": row ? rowList.contentY - row.y : 0
        };
    }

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
                // Tab reaches the search before the rows it narrows.
                activeFocusOnTab: true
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
            // Drawn inside its edge: whatever the field takes keys from, the ring says so.
            FocusRing {
                outset: 0
                radius: searchField.radius
                shown: searchInput.activeFocus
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
        // Only the rows in sight are made, and a row scrolled out of sight is reused for
        // the one coming in. The frame clips them all.
        ListView {
            id: rowList

            readonly property bool scrolls: codeList.count >= 7
            // Set while a row hands the keyboard focus to another row itself.
            property bool passingFocus: false

            // Moves the keyboard focus to the row at `index`, scrolled into sight; false
            // when there is none.
            function focusRow(index: int, reason: int): bool {
                if (index < 0 || index >= rowList.count)
                    return false;
                rowList.positionViewAtIndex(index, ListView.Contain);
                const next = rowList.itemAtIndex(index);
                if (!next)
                    return false;
                rowList.passingFocus = true;
                next.forceActiveFocus(reason);
                rowList.passingFocus = false;
                return true;
            }
            // The index of the first row in sight, or the last; a point in the spacing
            // between two rows is moved past it.
            function rowInSight(first: bool): int {
                const edge = first ? rowList.contentY + 1 : rowList.contentY + rowList.height - 1;
                const step = first ? rowList.spacing : -rowList.spacing;
                const found = rowList.indexAt(0, edge) >= 0 ? rowList.indexAt(0, edge) : rowList.indexAt(0, edge + step);
                return found >= 0 ? found : (first ? 0 : rowList.count - 1);
            }
            // Tab from outside lands on whichever row was made first, or on one put aside
            // for reuse: the keyboard enters at the first row in sight, Backtab at the last.
            function enter(row: Item, reason: int) {
                if (!row.activeFocus)
                    return;
                const wanted = rowList.rowInSight(reason === Qt.TabFocusReason);
                if (rowList.itemAtIndex(wanted) !== row && rowList.focusRow(wanted, reason))
                    return;
                rowList.positionViewAtIndex(rowList.indexAt(row.x, row.y), ListView.Contain);
            }
            // Tab or Backtab on a row: the next or previous row, else out of the list.
            function step(from: Item, index: int, forward: bool) {
                const next = forward ? index + 1 : index - 1;
                if (!rowList.focusRow(next, forward ? Qt.TabFocusReason : Qt.BacktabFocusReason))
                    rowList.leave(from, forward);
            }
            function holds(item: Item): bool {
                for (let at = item; at; at = at.parent) {
                    if (at === rowList)
                        return true;
                }
                return false;
            }
            // Tab past the last row or Backtab before the first leaves the list for what
            // follows or precedes it: the made rows stand in the focus chain in the order
            // they were made, not in the list's. Left without types: Qt 6.4's QML compiler,
            // which qmllint runs over typed functions, now and then crashes on the call
            // through the loop's variable.
            function leave(from, forward) {
                let next = from.nextItemInFocusChain(forward);
                for (let step = 0; next && next !== from && rowList.holds(next) && step < 1000; ++step)
                    next = next.nextItemInFocusChain(forward);
                if (next && next !== from)
                    next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
            }

            // Stands at a place given as the list's place properties are; none for an empty
            // id. Left without types: Qt 6.4's QML compiler mis-compiles reading a row
            // found by index.
            function standAt(accountId, fallbackIndex, offset) {
                if (accountId === "" || !rowList.scrolls)
                    return;
                const found = codeList.indexOf(accountId);
                const index = found >= 0 ? found : Math.min(fallbackIndex, rowList.count - 1);
                rowList.positionViewAtIndex(index, ListView.Beginning);
                const row = rowList.itemAtIndex(index);
                if (!row)
                    return;
                const last = rowList.originY + rowList.contentHeight - rowList.height;
                rowList.contentY = Math.max(rowList.originY, Math.min(row.y + offset, last));
            }

            objectName: "rowScroller"
            width: column.width
            height: rowList.scrolls ? 477 : rowList.contentHeight
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: 0
            clip: true
            currentIndex: -1
            // Rows that stand without scrolling are all made, so their height is known
            // before the list takes it.
            displayMarginEnd: rowList.scrolls ? 0 : 1000
            interactive: rowList.scrolls
            keyNavigationEnabled: false
            model: codeList
            reuseItems: true
            spacing: 8
            visible: codeList.count > 0

            // Holding the focus a row scrolled out of sight handed it (see the rows), the
            // list takes the keyboard back in where it stands: Tab at the first row in sight,
            // Backtab at the last.
            Keys.onBacktabPressed: rowList.focusRow(rowList.rowInSight(false), Qt.BacktabFocusReason)
            Keys.onTabPressed: event => {
                const forward = (event.modifiers & Qt.ShiftModifier) === 0;
                rowList.focusRow(rowList.rowInSight(forward), forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
            }
            onScrollsChanged: {
                if (!rowList.scrolls)
                    rowList.positionViewAtBeginning();
            }
            Component.onCompleted: {
                rowList.standAt(root.placeAccountId, root.placeIndex, root.placeOffset);
                root.placeTaken();
            }

            ScrollBar.vertical: ScrollBar {
                policy: rowList.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            delegate: CodeRowView {
                id: row

                required property string accountId
                required property int index

                objectName: "codeRow"
                width: rowList.width
                siteImage: rowIcon.source

                Keys.onBacktabPressed: rowList.step(row, row.index, false)
                Keys.onTabPressed: event => rowList.step(row, row.index, (event.modifiers & Qt.ShiftModifier) === 0)
                ListView.onPooled: {
                    // A row scrolled away with the focus would take it to its next account.
                    if (row.activeFocus) {
                        row.focus = false;
                        rowList.forceActiveFocus();
                    }
                    row.setAside();
                }
                ListView.onReused: row.takeUp()
                onActiveFocusChanged: {
                    const byTab = row.focusReason === Qt.TabFocusReason || row.focusReason === Qt.BacktabFocusReason;
                    if (!row.activeFocus || rowList.passingFocus || !byTab)
                        return;
                    // Once the focus has settled, not while it moves.
                    Qt.callLater(rowList.enter, row, row.focusReason);
                }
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
