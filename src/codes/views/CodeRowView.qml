pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Codes

// One account's card in the codes list: its tile, name (with a pin mark), detail line,
// the code in two halves (or a short "Copied" pill right after a copy) and the countdown
// ring. A click copies; the context menu, from a secondary click or the Menu key (or
// Shift+F10), copies, edits, pins and deletes, the last after a confirmation.
PressableButton {
    id: root

    required property string displayName
    required property string detail
    required property string letter
    required property string colorHex
    required property bool isPinned
    required property int period
    required property string code
    required property string groupedCode
    required property int secondsRemaining
    required property bool isExpiring
    required property bool isCopied
    required property string deleteTitle
    property string siteImage: ""
    // The row's menu and delete confirmation, made when first wanted: few rows ever open
    // them, and a list that appears makes all its rows in sight at once.
    property BoundedMenu menu: null
    property DeleteConfirmation confirmation: null

    // False while the list keeps the row aside to stand for another account: its looks
    // then rest, so the next account starts from its own, never from the last one's.
    property bool inUse: true
    // False while the looks jump to their values rather than spring to them.
    property bool springs: true
    // 0 resting … 1 hovered, and 0 code … 1 pill; both spring.
    property real hover: root.inUse && root.hovered ? 1 : 0
    property real copied: root.inUse && root.isCopied ? 1 : 0

    signal copyRequested
    signal editRequested
    signal togglePinRequested
    signal deleteConfirmed

    // The list clips its rows at its edges, which are the rows' own: the ring follows
    // the card's edge inside it, whole wherever the row stands.
    focusRingOutset: 0
    focusRingRadius: 16
    pressedScale: 0.98

    // Screen readers here take a button's name and description only, so the value (the
    // code as digits, or "Copied" right after a copy) follows the name.
    Accessible.description: "Copies the code"
    Accessible.name: root.displayName + ", " + (root.isCopied ? "Copied" : root.code)
    Accessible.role: Accessible.Button
    ToolTip.delay: 800
    ToolTip.text: "Copy code"
    ToolTip.visible: root.hovered && !(root.menu && root.menu.visible)
    onClicked: root.copyRequested()
    Keys.onPressed: event => {
        const menuKey = event.key === Qt.Key_Menu
                      || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier);
        if (!menuKey)
            return;
        event.accepted = true;
        root.openMenu(root.width / 2, root.height / 2);
    }

    Behavior on copied {
        enabled: root.springs

        MotionAnimation {
            spring: Motion.text
        }
    }
    Behavior on hover {
        enabled: root.springs

        MotionAnimation {
            spring: Motion.state
        }
    }

    function openMenu(x: real, y: real) {
        if (!root.menu)
            root.menu = menuComponent.createObject(root) as BoundedMenu;
        root.menu.popup(x, y);
    }
    function confirmDelete() {
        if (!root.confirmation)
            root.confirmation = confirmationComponent.createObject(root) as DeleteConfirmation;
        root.confirmation.open();
    }
    // Closes the menu and the delete confirmation, before the row stands for another account.
    function dismiss() {
        if (root.menu)
            root.menu.close();
        if (root.confirmation)
            root.confirmation.close();
    }
    // The list keeps the row aside, to stand for another account: what is open on it
    // closes, and its looks come to rest at once.
    function setAside() {
        root.dismiss();
        root.springs = false;
        root.inUse = false;
    }
    // Taken up again, standing for its next account: its looks jump to that account's,
    // and spring from there on.
    function takeUp() {
        root.inUse = true;
        root.springs = true;
    }

    TapHandler {
        acceptedButtons: Qt.RightButton

        onTapped: eventPoint => root.openMenu(eventPoint.position.x, eventPoint.position.y)
    }

    // Whole on the panel's card, moved in from its edges.
    Component {
        id: menuComponent

        BoundedMenu {
            objectName: "rowMenu"

            MenuItem {
                objectName: "menuCopy"
                text: "Copy code"

                onTriggered: root.copyRequested()
            }
            MenuItem {
                objectName: "menuEdit"
                text: "Edit…"

                onTriggered: root.editRequested()
            }
            MenuItem {
                objectName: "menuPin"
                text: root.isPinned ? "Unpin" : "Pin"

                onTriggered: root.togglePinRequested()
            }
            MenuSeparator {
            }
            MenuItem {
                objectName: "menuDelete"
                text: "Delete…"

                onTriggered: root.confirmDelete()
            }
        }
    }
    Component {
        id: confirmationComponent

        // Over the window, though the row stays its owner and takes it along when it goes.
        DeleteConfirmation {
            parent: root.Overlay.overlay
            text: root.deleteTitle

            onConfirmed: root.deleteConfirmed()
        }
    }

    contentItem: Item {
        implicitHeight: Math.max(66, Math.max(34, lines.implicitHeight) + 20)
        implicitWidth: 200

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.primaryAt(Theme.cardFillOpacity + (Theme.cardHoverFillOpacity - Theme.cardFillOpacity) * root.hover)
        }
        ServiceIcon {
            id: icon

            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            colorHex: root.colorHex
            letter: root.letter
            siteImage: root.siteImage
            size: 34
        }
        Column {
            id: lines

            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Item {
                id: mainLine

                width: lines.width
                height: Math.max(nameRow.implicitHeight, codeSlot.implicitHeight, ring.height)

                Row {
                    id: nameRow

                    anchors.left: parent.left
                    anchors.right: codeSlot.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    Text {
                        objectName: "rowName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, nameRow.width - (pin.visible ? pin.width + 4 : 0))
                        color: Theme.primary
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        maximumLineCount: 1
                        text: root.displayName
                        textFormat: Text.PlainText
                    }
                    SymbolIcon {
                        id: pin

                        objectName: "pinMark"
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.tertiary
                        name: "pin.fill"
                        size: 8
                        visible: root.isPinned

                        Accessible.name: "Pinned"
                    }
                }
                Item {
                    id: codeSlot

                    anchors.right: ring.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: Math.max(codeText.implicitWidth * (1 - root.copied), pill.implicitWidth * root.copied)
                    implicitHeight: Math.max(codeText.implicitHeight, pill.implicitHeight)
                    width: codeSlot.implicitWidth
                    height: codeSlot.implicitHeight

                    Text {
                        id: codeText

                        objectName: "rowCode"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.isExpiring ? "#FF453A" : Theme.primary
                        font.family: "monospace"
                        font.pixelSize: 19
                        font.weight: Font.DemiBold
                        opacity: 1 - root.copied
                        text: root.groupedCode
                        textFormat: Text.PlainText
                        visible: opacity > 0
                    }
                    Rectangle {
                        id: pill

                        objectName: "copiedPill"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: pillText.implicitWidth + 20
                        implicitHeight: pillText.implicitHeight + 8
                        width: pill.implicitWidth
                        height: pill.implicitHeight
                        radius: height / 2
                        color: Theme.varneloBlue
                        opacity: root.copied
                        scale: 0.9 + 0.1 * root.copied
                        visible: root.isCopied || opacity > 0

                        Text {
                            id: pillText

                            anchors.centerIn: parent
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            text: "Copied"
                            textFormat: Text.PlainText
                        }
                    }
                }
                CountdownRing {
                    id: ring

                    objectName: "countdownRing"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    isExpiring: root.isExpiring
                    period: root.period
                    secondsRemaining: root.secondsRemaining
                    size: 22
                    springs: root.springs
                }
            }
            Text {
                objectName: "rowDetail"
                width: lines.width
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12 // 12.5, rounded to whole pixels
                text: root.detail
                textFormat: Text.PlainText
                visible: root.detail !== ""
                wrapMode: Text.Wrap
            }
        }
    }
}
