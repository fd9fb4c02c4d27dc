import QtQuick

// A full-width slot for content that comes and goes. It adds topPadding above its
// content only while there is something to show, so a hidden child leaves no gap, and
// clips an entering or leaving child to itself while it animates. The caller gives
// the content its own transition and animates the change.
Item {
    id: root

    default property alias content: holder.data
    property real topPadding: 0
    property bool isEmpty: false

    clip: true
    implicitHeight: (root.isEmpty ? 0 : root.topPadding) + holder.childrenRect.height
    implicitWidth: holder.childrenRect.width

    Item {
        id: holder

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: root.isEmpty ? 0 : root.topPadding
        height: holder.childrenRect.height
    }
}
