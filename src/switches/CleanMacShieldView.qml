import QtQuick
import QtQuick.Controls

// The black content of one shield window; the main screen's also carries Exit.
Rectangle {
    id: root

    required property bool showsExit

    signal exitRequested()

    color: "black"

    Button {
        id: exitButton

        objectName: "exitButton"
        anchors.centerIn: parent
        width: 112
        height: 46
        visible: root.showsExit
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        ToolTip.text: "Exit Clean Screen"
        ToolTip.visible: exitButton.hovered
        ToolTip.delay: 500

        contentItem: Text {
            text: "Exit"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        background: Rectangle {
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.12)
            border.color: Qt.rgba(1, 1, 1, 0.72)
            border.width: 1
        }

        onClicked: root.exitRequested()
    }
}
