pragma Singleton

import QtQuick

// The part of its window a menu drawn inside the window keeps to: the panel's card, not
// the transparent margins around it that hold its shadow, where a menu would look cut off
// from the card and be cut by the window's edge. Distances from the window's edges; the
// view that draws the card sets them for the menus of its engine, and they are nought
// (the whole window) elsewhere.
QtObject {
    property real left: 0
    property real top: 0
    property real right: 0
    property real bottom: 0

    // How far down the window, from its top, the menu open now reaches from where it was
    // opened; nought while none is. The view that draws the card keeps the card at least
    // that tall meanwhile, so a menu opened on a short card (a list with one row) is drawn
    // whole rather than cut at the card's bottom edge.
    property real reach: 0
}
