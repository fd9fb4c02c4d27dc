import QtQuick
import Varnelo.Look

// A system symbol painted in one colour, fitted into a square of `size`. Draws nothing
// for a name the symbol table does not know.
Image {
    id: root

    required property string name
    property color color: Theme.primary
    property real size: 16

    width: root.size
    height: root.size
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: Symbols.url(root.name, root.color)
    sourceSize.width: Math.ceil(root.size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(root.size * Screen.devicePixelRatio)
}
