pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtMultimedia
import Varnelo.Look
import Varnelo.Codes
import Varnelo.Codes.Adding

// The camera window's content: the live picture (or why there is none), where to find
// the export on the phone, the import's progress, the flow's message, and a way to pick
// an image file instead.
Item {
    id: root

    required property ImportReviewModel model
    required property CameraScanState scanState

    readonly property bool isDenied: root.scanState.cameraName === "denied"
    readonly property bool isBlocked: root.isDenied || root.scanState.cameraName === "unavailable"
    readonly property string progress: root.model ? root.model.status : ""

    implicitWidth: 420
    // As tall as what it shows, so no empty band opens above the link.
    implicitHeight: stack.implicitHeight + 40

    Column {
        id: stack

        x: 20
        y: 20
        width: root.width - 40
        spacing: 14

        RoundedClip {
            width: stack.width
            height: 300
            radius: 12

            Rectangle {
                anchors.fill: parent
                color: "black"
            }
            // Mirrored, so moving the phone feels like moving it in a mirror.
            VideoOutput {
                id: preview

                objectName: "cameraPreview"
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectCrop
                visible: !root.isBlocked

                transform: Scale {
                    origin.x: preview.width / 2
                    xScale: -1
                }
            }
            Rectangle {
                objectName: "cameraBlocked"
                anchors.fill: parent
                color: Qt.rgba(0.12, 0.12, 0.12, 1)
                visible: root.isBlocked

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
                        objectName: "cameraBlockedText"
                        width: parent.width
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        horizontalAlignment: Text.AlignHCenter
                        text: root.isDenied
                              ? "Allow camera access: add your account to the video group, or turn the camera on in your desktop's privacy settings"
                              : (root.scanState.detail !== "" ? root.scanState.detail : "No camera found")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    Button {
                        objectName: "openSettingsButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        highlighted: true
                        text: "Open Settings"
                        // Only where the desktop has a camera privacy page to open.
                        visible: root.isDenied && root.scanState.hasSettings

                        onClicked: Qt.openUrlExternally(root.scanState.settingsUrl)
                    }
                }
            }
        }
        Text {
            width: stack.width
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            text: "On your phone: Google Authenticator → ⋯ → Transfer accounts → Export"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "cameraProgress"
            width: stack.width
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            opacity: root.progress !== "" ? 1 : 0
            text: root.progress
            textFormat: Text.PlainText
            visible: root.progress !== ""
            wrapMode: Text.Wrap

            Behavior on opacity {
                MotionAnimation {
                    spring: Motion.text
                }
            }
        }
        CodesInlineMessage {
            objectName: "cameraMessage"
            width: stack.width
            text: AddAccountFlow.message
        }
        Button {
            objectName: "chooseImageLink"
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: AddAccountFlow.canStartSource
            flat: true
            text: "Or choose an image"

            onClicked: AddAccountFlow.startChooseImage()

            contentItem: Text {
                color: Theme.varneloBlue
                font.family: Theme.fontFamily
                font.pixelSize: 13
                opacity: AddAccountFlow.canStartSource ? 1 : 0.4
                text: "Or choose an image"
                textFormat: Text.PlainText
            }
            background: null
        }
    }
}
