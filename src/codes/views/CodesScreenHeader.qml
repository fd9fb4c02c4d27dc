pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Varnelo.Look

// The top bar of the add-account screens: a back button (Escape) in an 80 pt slot on the
// left, the title centred, and an optional action (Return) in an 80 pt slot on the
// right. The right slot keeps its width when empty, so the title stays centred.
Item {
    id: root

    required property string backTitle
    required property string title
    property string actionTitle: ""
    property bool isActionEnabled: true

    signal back
    signal action

    implicitHeight: Math.max(backButton.implicitHeight, titleText.implicitHeight, actionButton.implicitHeight)

    Shortcut {
        sequence: "Escape"

        onActivated: root.back()
    }
    Shortcut {
        enabled: root.actionTitle !== "" && root.isActionEnabled
        sequences: ["Return", "Enter"]

        onActivated: root.action()
    }

    T.AbstractButton {
        id: backButton

        objectName: "headerBackButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 80
        focusPolicy: Qt.NoFocus
        implicitHeight: backLabel.implicitHeight
        text: root.backTitle

        Accessible.name: root.backTitle
        onClicked: root.back()

        contentItem: Row {
            id: backLabel

            spacing: 3

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.primary
                name: "chevron.left"
                size: 11
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.primary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                text: root.backTitle
                textFormat: Text.PlainText
            }
        }
    }
    Text {
        id: titleText

        objectName: "headerTitle"
        anchors.centerIn: parent
        width: root.width - 160
        color: Theme.primary
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        text: root.title
        textFormat: Text.PlainText
    }
    T.AbstractButton {
        id: actionButton

        objectName: "headerActionButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 80
        enabled: root.isActionEnabled
        focusPolicy: Qt.NoFocus
        implicitHeight: actionText.implicitHeight
        opacity: root.isActionEnabled ? 1 : 0.4
        text: root.actionTitle
        visible: root.actionTitle !== ""

        Accessible.name: root.actionTitle
        onClicked: root.action()

        contentItem: Text {
            id: actionText

            color: Theme.varneloBlue
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignRight
            text: root.actionTitle
            textFormat: Text.PlainText
        }
    }
}
