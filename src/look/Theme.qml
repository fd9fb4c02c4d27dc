pragma Singleton

import QtQuick

// The colours, card fills and fonts every view shares. The panel is always drawn in
// the dark scheme, so "primary" and "secondary" are the light foregrounds of that scheme
// and the card fills derived from them are faint white tints.
QtObject {
    id: root

    readonly property color varneloBlue: Qt.rgba(47 / 255, 123 / 255, 255 / 255, 1)
    readonly property color varneloNavy: Qt.rgba(13 / 255, 63 / 255, 174 / 255, 1)
    readonly property color varneloAmber: Qt.rgba(245 / 255, 177 / 255, 61 / 255, 1)
    readonly property color panelGround: Qt.rgba(18 / 255, 18 / 255, 18 / 255, 1)
    // Menus and dialogs opened from the panel.
    readonly property color menuGround: Qt.rgba(42 / 255, 42 / 255, 45 / 255, 1)
    readonly property color menuEdge: Qt.rgba(1, 1, 1, 0.14)
    // The dark scheme's red of warnings and destructive states.
    readonly property color systemRed: Qt.rgba(1, 69 / 255, 58 / 255, 1)

    // Foreground styles of the dark scheme.
    readonly property color primary: "white"
    readonly property color secondary: Qt.rgba(1, 1, 1, 0.55)
    readonly property color tertiary: Qt.rgba(1, 1, 1, 0.25)

    readonly property real cardFillOpacity: 0.055
    readonly property real cardHoverFillOpacity: 0.085
    readonly property color cardFill: root.primaryAt(root.cardFillOpacity)
    readonly property color cardHoverFill: root.primaryAt(root.cardHoverFillOpacity)

    // The system sans; its digits are all one width, so counting numbers do not jitter.
    readonly property string fontFamily: Application.font.family
    readonly property string monospacedDigitFamily: Application.font.family

    // The primary colour at an opacity: fills that animate their opacity as a number
    // (springs move numbers, not colours) derive their colour through this.
    function primaryAt(opacity: real): color {
        return Qt.rgba(1, 1, 1, opacity);
    }
}
