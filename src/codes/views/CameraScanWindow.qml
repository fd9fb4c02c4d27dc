import QtQuick
import QtQuick.Window
import Varnelo.Look
import Varnelo.Codes

// The floating window "Move from Google Authenticator": 420 wide and as tall as its
// content, closable with its close button or Escape, above other windows. Its controller
// builds it for each opening and tears the camera down when it closes.
Window {
    id: root

    required property ImportReviewModel model
    required property CameraScanState scanState

    color: Theme.panelGround
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
           | Qt.WindowStaysOnTopHint
    height: content.implicitHeight
    maximumHeight: content.implicitHeight
    maximumWidth: 420
    minimumHeight: content.implicitHeight
    minimumWidth: 420
    title: "Move from Google Authenticator"
    width: 420

    Shortcut {
        context: Qt.WindowShortcut
        sequence: "Escape"

        onActivated: root.close()
    }

    CameraScanView {
        id: content

        objectName: "cameraScanView"
        anchors.fill: parent
        model: root.model
        scanState: root.scanState
    }
}
