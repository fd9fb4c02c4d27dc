pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Codes

// The ways to add an account: the authenticator export through the camera, a QR code on
// screen, an image (also dropped anywhere on the screen; only the first file counts),
// or a typed setup key. Every source hands over to the add-account flow, whose progress
// and one-line message this screen shows; while the flow works, nothing here reacts.
FocusScope {
    id: root

    property bool isWorking: false
    // Whether a new source may start (no decode running, no picker open).
    property bool canStartSource: true
    property string message: ""
    // True while a drag of files hovers over the screen.
    readonly property bool isDropTargeted: dropArea.containsDrag

    signal close
    signal moveFromGoogle
    signal scanScreen
    signal chooseImage
    signal enterSetupKey
    // The first file of a drop; the flow checks that it is an image.
    signal fileDropped(url file)

    focus: true
    implicitHeight: column.implicitHeight + 28

    DropArea {
        id: dropArea

        anchors.fill: parent
        keys: ["text/uri-list"]

        onDropped: drop => {
            if (!root.canStartSource || drop.urls.length === 0)
                return;
            drop.accept();
            root.fileDropped(drop.urls[0]);
        }
    }

    Column {
        id: column

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.top: parent.top
        anchors.topMargin: 14
        enabled: !root.isWorking
        spacing: 8

        CodesScreenHeader {
            width: column.width
            backTitle: "Codes"
            title: "Add account"

            onBack: root.close()
        }
        Item {
            width: 1
            height: 2
        }
        PressableButton {
            id: googleCard

            objectName: "moveFromGoogleCard"
            width: column.width
            pressedScale: 0.98

            Accessible.name: "Move from Google Authenticator"
            onClicked: root.moveFromGoogle()

            contentItem: Rectangle {
                implicitHeight: Math.max(36, googleText.implicitHeight) + 24
                radius: 12
                color: Qt.rgba(Theme.varneloBlue.r, Theme.varneloBlue.g, Theme.varneloBlue.b, 0.16)
                border.color: Theme.varneloBlue
                border.width: 1

                Rectangle {
                    id: phoneTile

                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 9
                    color: "white"

                    SymbolIcon {
                        anchors.centerIn: parent
                        color: Qt.rgba(26 / 255, 115 / 255, 232 / 255, 1)
                        name: "iphone"
                        size: 18
                    }
                }
                Column {
                    id: googleText

                    anchors.left: phoneTile.right
                    anchors.leftMargin: 12
                    anchors.right: chevron.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        width: googleText.width
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        text: "Move from Google Authenticator"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: googleText.width
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        text: "Hold your phone up to the camera. All accounts at once."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }
                SymbolIcon {
                    id: chevron

                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.secondary
                    name: "chevron.right"
                    size: 11
                }
            }
        }
        Text {
            leftPadding: 4
            topPadding: 4
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            text: "Add one account"
            textFormat: Text.PlainText
        }
        SourceRow {
            objectName: "scanScreenRow"
            subtitle: "When a website shows its 2FA QR"
            symbol: "qrcode.viewfinder"
            tint: Theme.varneloBlue
            title: "Scan QR on screen"

            onClicked: root.scanScreen()
        }
        SourceRow {
            objectName: "fromImageRow"
            isHighlighted: root.isDropTargeted
            subtitle: "Drop a screenshot of a QR"
            symbol: "photo"
            tint: Qt.rgba(52 / 255, 199 / 255, 89 / 255, 1)
            title: "From image"

            onClicked: root.chooseImage()
        }
        SourceRow {
            objectName: "setupKeyRow"
            subtitle: "Paste the key a site gives you"
            symbol: "keyboard"
            tint: Qt.rgba(142 / 255, 142 / 255, 147 / 255, 1)
            title: "Enter setup key"

            onClicked: root.enterSetupKey()
        }
        Item {
            width: column.width
            height: busy.implicitHeight
            visible: root.isWorking

            BusyIndicator {
                id: busy

                anchors.centerIn: parent
                implicitWidth: 20
                implicitHeight: 20
                running: root.isWorking
            }
        }
        CodesInlineMessage {
            width: column.width
            text: root.message
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 4
            spacing: 4

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                name: "lock.fill"
                size: 10
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
                text: "Secrets stay in your Mac's Keychain"
                textFormat: Text.PlainText
            }
        }
    }

    // One source: a tinted symbol tile, a title and a subtitle; an accent outline while
    // highlighted, always laid out so highlighting moves nothing.
    component SourceRow: PressableButton {
        id: row

        required property string title
        required property string subtitle
        required property string symbol
        required property color tint
        property bool isHighlighted: false

        width: column.width
        pressedScale: 0.98

        Accessible.name: row.title

        contentItem: Rectangle {
            implicitHeight: 50
            radius: 10
            color: Theme.primaryAt(0.06)
            border.color: Qt.rgba(Theme.varneloBlue.r, Theme.varneloBlue.g, Theme.varneloBlue.b, row.isHighlighted ? 1 : 0)
            border.width: 1.5

            Rectangle {
                id: tile

                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                radius: 8
                color: row.tint

                SymbolIcon {
                    anchors.centerIn: parent
                    color: "white"
                    name: row.symbol
                    size: 14
                }
            }
            Column {
                anchors.left: tile.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1

                Text {
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    text: row.title
                    textFormat: Text.PlainText
                }
                Text {
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    text: row.subtitle
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
