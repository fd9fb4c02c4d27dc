import QtQuick
import QtQuick.Window
import Varnelo.Look
import Varnelo.Codes

// The floating window "Move from Google Authenticator": fixed at 420 × 520, closable,
// above other windows. Its controller builds it for each opening and tears the camera
// down when it closes.
Window {
    id: root

    required property ImportReviewModel model
    required property CameraScanState scanState

    color: Theme.panelGround
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
           | Qt.WindowStaysOnTopHint
    height: 520
    maximumHeight: 520
    maximumWidth: 420
    minimumHeight: 520
    minimumWidth: 420
    title: "Move from Google Authenticator"
    width: 420

    CameraScanView {
        objectName: "cameraScanView"
        anchors.fill: parent
        model: root.model
        scanState: root.scanState
    }
}
