import QtQuick

// The panel a tray app keeps loaded but hidden until its status item is clicked.
Window {
    id: root

    width: 320
    height: 240
    color: "#1f1f22"
    flags: Qt.Tool | Qt.FramelessWindowHint
    visible: false

    Text {
        anchors.centerIn: parent
        color: "white"
        text: "Floor"
    }
}
