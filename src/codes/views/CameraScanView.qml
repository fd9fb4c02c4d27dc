pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Codes

// The camera window's content, 420 × 520: the live picture (or why there is none), where
// to find the export on the phone, the import's progress, the flow's message, and a link
// to pick an image instead. The window's owner puts the camera's picture in `preview`
// and says what the camera is doing through `camera`.
Item {
    id: root

    // "starting", "running", "denied" or "unavailable".
    property string camera: "starting"
    // The camera's live picture, filling the preview area; black until frames arrive.
    property Item preview: null
    // The import's progress line; "" for none.
    property string status: ""
    property string message: ""
    property bool canStartSource: true
    // Whether this desktop has a camera privacy page to open.
    property bool hasPrivacySettings: false

    signal chooseImage
    signal openPrivacySettings

    implicitWidth: 420
    implicitHeight: 520
    width: 420
    height: 520

    Rectangle {
        anchors.fill: parent
        color: Theme.panelGround
    }

    Column {
        id: column

        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        RoundedClip {
            id: previewArea

            objectName: "previewArea"
            width: column.width
            height: 300
            radius: 12

            Rectangle {
                anchors.fill: parent
                color: "black"
                visible: root.camera === "starting" || root.camera === "running"
            }
            Item {
                anchors.fill: parent
                children: root.preview && (root.camera === "starting" || root.camera === "running") ? [root.preview] : []
            }
            Rectangle {
                objectName: "blockedPanel"
                anchors.fill: parent
                color: Theme.primaryAt(0.06)
                visible: root.camera === "denied" || root.camera === "unavailable"

                Column {
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 12

                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        color: Theme.secondary
                        name: "video.slash"
                        size: 28
                    }
                    Text {
                        objectName: "blockedText"
                        width: parent.width
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        horizontalAlignment: Text.AlignHCenter
                        text: root.camera === "denied" ? "Allow camera access in System Settings → Privacy & Security → Camera"
                                                       : "No camera found"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    Button {
                        objectName: "openSettingsButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Open Settings"
                        // Only where the desktop has a page to open; the text stays either way.
                        visible: root.camera === "denied" && root.hasPrivacySettings

                        onClicked: root.openPrivacySettings()
                    }
                }
            }
        }
        Text {
            width: column.width
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            text: "On your phone: Google Authenticator → ⋯ → Transfer accounts → Export"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "scanStatus"
            width: column.width
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            text: root.status
            textFormat: Text.PlainText
            visible: root.status !== ""
            wrapMode: Text.Wrap
        }
        CodesInlineMessage {
            width: column.width
            text: root.message
        }
    }
    AbstractButton {
        id: imageLink

        objectName: "chooseImageLink"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        enabled: root.canStartSource
        focusPolicy: Qt.NoFocus
        opacity: imageLink.enabled ? 1 : 0.4
        text: "Or choose an image"

        onClicked: root.chooseImage()

        contentItem: Text {
            color: Theme.varneloBlue
            font.family: Theme.fontFamily
            font.pixelSize: 12
            text: imageLink.text
            textFormat: Text.PlainText
        }
    }
}
