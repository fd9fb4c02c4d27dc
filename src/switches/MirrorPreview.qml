pragma ComponentBehavior: Bound

import QtQuick
import QtMultimedia
import Varnelo.Switches.Mirror

// The live, mirrored camera picture of the mirror card. The camera runs while this
// item exists; when there is no picture, the reason is shown in its place.
Rectangle {
    id: root

    readonly property alias errorText: camera.errorText
    readonly property alias isRunning: camera.isRunning

    color: "black"

    VideoOutput {
        id: output

        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
        visible: root.errorText === ""
        // Flipped left to right, as a mirror shows a face rather than a photo.
        transform: Scale {
            origin.x: output.width / 2
            xScale: -1
        }
    }

    MirrorCameraPreviewView {
        id: camera

        previewState: MirrorPreviewState
        videoSink: output.videoSink
    }

    Text {
        anchors.fill: parent
        anchors.margins: 16
        color: "white"
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        text: root.errorText
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        visible: root.errorText !== ""
        wrapMode: Text.WordWrap
    }
}
