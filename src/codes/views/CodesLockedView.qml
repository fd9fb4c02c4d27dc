import QtQuick
import Varnelo.Codes

// The codes are locked: "Unlock" asks the device owner; the last failure, if any, shows
// under the button.
CodesMessageView {
    id: root

    property string failure: ""

    signal unlock

    buttonTitle: "Unlock"
    footnote: root.failure
    systemImage: "lock.fill"
    title: "Codes are locked"

    onAction: root.unlock()
}
