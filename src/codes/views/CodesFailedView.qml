import QtQuick
import Varnelo.Codes

// Reading the accounts failed: the failure itself is the title, what to do about it the
// message, and "Retry" reads again.
CodesMessageView {
    id: root

    signal retry

    buttonTitle: "Retry"
    systemImage: "exclamationmark.triangle.fill"

    onAction: root.retry()
}
