pragma ComponentBehavior: Bound

import QtQuick

// The panel window's root: the dark card under the status item, with the padding the
// window adds around the measured content (6 above, 30 below, 22 either side).
Item {
    id: root

    required property QtObject presence

    // The content's measured height, reported on a later turn once it is positive.
    signal contentHeightReported(real height)
    signal closeRequested()
    signal settingsRequested(string settingsTab)

    function reportContentHeight() {
        if (content.implicitHeight > 0)
            root.contentHeightReported(content.implicitHeight);
    }

    Rectangle {
        id: card

        x: 22
        y: 6
        width: 360
        height: Math.max(0, root.height - 36)
        radius: 16
        color: "#1c1c1f"
        border.color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1

        Column {
            id: content

            width: card.width

            onImplicitHeightChanged: Qt.callLater(root.reportContentHeight)
        }
    }
}
