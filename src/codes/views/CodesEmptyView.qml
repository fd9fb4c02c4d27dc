import QtQuick
import Varnelo.Codes

// No accounts yet: an invitation to add the first one.
CodesMessageView {
    id: root

    signal addAccount

    buttonTitle: "Add account"
    message: "Bring your codes over from Google Authenticator or any site's 2FA setup."
    systemImage: "key.fill"
    title: "Add your first account"

    onAction: root.addAccount()
}
