import QtQuick

// The settings window's content. The settings pages fill it as they are built.
Item {
    id: root

    required property QtObject switchStore

    Rectangle {
        anchors.fill: parent
        color: "#1c1c1e"
    }
}
