pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Core
import Varnelo.Look
import Varnelo.Panel
import Varnelo.Switches.Timers

// One switch tile: the symbol in a circle, the title and a one-line subtitle, following
// the switch's last known state. A tap asks the store for on (an action switch) or for
// the opposite of the state shown (a toggle). The tile of a switch that takes a duration
// is split: its icon toggles, its text opens the duration menu.
Item {
    id: root

    required property SwitchStore store
    // The switch's stored value, handed back to the store as it is.
    required property string switchId
    // "toggle" or "action".
    required property string kind
    required property string title
    required property string symbol
    required property bool isOn
    // The line under the title; empty for none.
    required property string subtitle
    required property bool isCountingDown
    required property bool isHighlighted
    // {"rawValue", "title"} of each duration the switch takes, in menu order; empty when
    // it takes none.
    required property var durations
    // Grows on every tap and every picked duration; each change bounces the icon.
    property int tapCount: 0

    // The buttons take hover events for themselves, so they are asked too.
    readonly property bool isHovered: hover.hovered || tileButton.hovered || splitIcon.hovered
                                      || durationButton.hovered
    // The card drawn behind the content.
    readonly property Item chrome: root.takesDuration ? splitChrome : ordinaryChrome
    readonly property bool takesDuration: root.durations.length > 0
    readonly property color subtitleColor: root.isCountingDown ? Theme.varneloAmber : Theme.secondary

    // The tile's tap: an action switch is always asked for on, a toggle for the opposite
    // of what it shows now (which already includes an earlier tap's requested state).
    function activate() {
        root.tapCount += 1;
        root.store.setSwitch(root.switchId, root.kind === "action" ? true : !root.isOn);
    }

    function pickDuration(rawValue: string) {
        root.tapCount += 1;
        root.store.setSwitchDuration(root.switchId, rawValue);
    }

    implicitHeight: 54

    HoverHandler {
        id: hover
    }

    // The card behind the content: fill by state and hover, the highlight border inside
    // its edge. Colour changes move as opacities on the state spring.
    component TileChrome: Rectangle {
        id: chrome

        required property bool isOn
        required property bool isHovered
        required property bool isHighlighted
        property real fillOpacity: chrome.isOn ? (chrome.isHovered ? 0.13 : 0.1)
                                               : (chrome.isHovered ? Theme.cardHoverFillOpacity
                                                                   : Theme.cardFillOpacity)
        property real borderOpacity: chrome.isHighlighted ? 0.6 : 0

        anchors.fill: parent
        radius: 16
        color: Theme.primaryAt(chrome.fillOpacity)
        border.width: 1
        border.color: Qt.rgba(Theme.varneloBlue.r, Theme.varneloBlue.g, Theme.varneloBlue.b, chrome.borderOpacity)

        Behavior on fillOpacity {
            MotionAnimation {
                spring: Motion.state
            }
        }
        Behavior on borderOpacity {
            MotionAnimation {
                spring: Motion.state
            }
        }
    }

    // The symbol in a 32-point circle: the accent fill and a white symbol when on, a
    // faint fill and a dimmed symbol when off. Each change of bounceCount bounces it.
    component IconCircle: Item {
        id: circle

        required property bool isOn
        required property string symbol
        required property int bounceCount
        property real onAmount: circle.isOn ? 1 : 0

        implicitWidth: 32
        implicitHeight: 32
        containmentMask: offFill

        onBounceCountChanged: bounce.restart()

        Behavior on onAmount {
            MotionAnimation {
                spring: Motion.state
            }
        }

        Rectangle {
            id: offFill

            function contains(point: point): bool {
                const dx = point.x - offFill.width / 2;
                const dy = point.y - offFill.height / 2;
                return dx * dx + dy * dy <= offFill.radius * offFill.radius;
            }

            anchors.fill: parent
            radius: offFill.width / 2
            color: Theme.primaryAt(0.1)
            opacity: 1 - circle.onAmount
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.varneloBlue
            opacity: circle.onAmount
        }
        SymbolIcon {
            id: icon

            anchors.centerIn: parent
            name: circle.symbol
            color: Theme.primary
            size: 13
            opacity: 0.8 + 0.2 * circle.onAmount
        }

        // A symbol bounce at 1.4 times its normal speed.
        SequentialAnimation {
            id: bounce

            NumberAnimation {
                target: icon
                property: "scale"
                to: 1.22
                duration: 180 / 1.4
                easing.type: Easing.OutQuad
            }
            NumberAnimation {
                target: icon
                property: "scale"
                to: 1
                duration: 240 / 1.4
                easing.type: Easing.OutBack
            }
        }
    }

    // Every tile without durations: one button over the whole card, so the whole tile
    // shrinks while pressed and a click anywhere on it, gaps included, counts.
    PressableButton {
        id: tileButton

        objectName: "tileButton"
        anchors.fill: parent
        // Tab reaches it; a click does not move the keyboard focus.
        focusPolicy: Qt.TabFocus
        pressedScale: 0.97
        visible: !root.takesDuration

        ToolTip.delay: 800
        ToolTip.text: root.title
        ToolTip.visible: hovered

        onClicked: root.activate()

        TileChrome {
            id: ordinaryChrome

            isHighlighted: root.isHighlighted
            isHovered: root.isHovered
            isOn: root.isOn
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 11
            anchors.right: parent.right
            anchors.rightMargin: 11
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            IconCircle {
                id: ordinaryIcon

                anchors.verticalCenter: parent.verticalCenter
                bounceCount: root.tapCount
                isOn: root.isOn
                symbol: root.symbol
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                width: parent.width - ordinaryIcon.width - parent.spacing

                // As tall as the title is drawn, so the subtitle follows the drawn title.
                Item {
                    width: parent.width
                    height: titleText.height * titleText.fit

                    Text {
                        id: titleText

                        // A long title shrinks to as little as 80 % of its size: drawn scaled,
                        // and laid out as wide as the column is at that scale. One still too
                        // wide (a font with wide letters, as DejaVu Sans's bold) breaks between
                        // its words onto a second line, rather than losing the middle of a word.
                        readonly property real fit: Math.max(0.8, Math.min(1, parent.width / Math.max(1, titleText.implicitWidth)))
                        readonly property bool wraps: titleText.implicitWidth * 0.8 > parent.width

                        objectName: "tileTitle"
                        width: parent.width / titleText.fit
                        color: Theme.primary
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        maximumLineCount: titleText.wraps ? 2 : 1
                        scale: titleText.fit
                        text: root.title
                        textFormat: Text.PlainText
                        transformOrigin: Item.TopLeft
                        wrapMode: titleText.wraps ? Text.WordWrap : Text.NoWrap
                    }
                }
                Text {
                    objectName: "subtitle"
                    width: parent.width
                    visible: root.subtitle !== ""
                    color: root.subtitleColor
                    elide: Text.ElideRight
                    // Digits of equal width, so a countdown does not jitter.
                    font.family: Theme.monospacedDigitFamily
                    font.pixelSize: 12 // 11.5, rounded to whole pixels
                    maximumLineCount: 1
                    text: root.subtitle
                    textFormat: Text.PlainText
                }
            }
        }
    }

    // A switch with durations: no tile-wide button, so the card itself does not shrink; the
    // icon toggles and the text opens the durations.
    Item {
        anchors.fill: parent
        visible: root.takesDuration

        TileChrome {
            id: splitChrome

            isHighlighted: root.isHighlighted
            isHovered: root.isHovered
            isOn: root.isOn
        }
        PressableButton {
            id: splitIcon

            objectName: "iconButton"
            anchors.left: parent.left
            anchors.leftMargin: 11
            anchors.verticalCenter: parent.verticalCenter
            containmentMask: iconCircle
            focusPolicy: Qt.TabFocus
            implicitWidth: 32
            implicitHeight: 32
            pressedScale: 0.88

            ToolTip.delay: 800
            ToolTip.text: root.title
            ToolTip.visible: hovered

            onClicked: root.activate()

            IconCircle {
                id: iconCircle

                bounceCount: root.tapCount
                isOn: root.isOn
                symbol: root.symbol
            }
        }
        KeepAwakeDurationMenu {
            id: durationButton

            objectName: "durationButton"
            anchors.left: splitIcon.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 11
            anchors.verticalCenter: parent.verticalCenter
            durations: root.durations
            subtitle: root.subtitle
            subtitleColor: root.subtitleColor
            title: root.title

            onDurationSelected: rawValue => root.pickDuration(rawValue)
        }
    }
}
