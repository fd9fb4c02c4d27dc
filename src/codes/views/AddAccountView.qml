pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Codes
import Varnelo.Codes.Adding

// The ways to add an account: the authenticator export card, then one account from a
// window on screen, an image file or a typed setup key. Every source hands over to the
// flow; what goes wrong comes back as the flow's message line. An image file dropped
// anywhere on the screen is read like "From image": only the first dropped file counts.
FocusScope {
    id: root

    // Whether a drag of files hovers over the screen; lights the "From image" row.
    property bool isDropTargeted: false

    // The tab's "Move from Google Authenticator" handler.
    signal moveFromGoogle

    focus: true
    implicitHeight: stack.implicitHeight + 28

    DropArea {
        objectName: "imageDropArea"
        anchors.fill: parent

        onDropped: drop => {
            root.isDropTargeted = false;
            if (!AddAccountFlow.canStartSource || drop.urls.length === 0 || !AddAccountFlow.isImageFile(drop.urls[0])) {
                drop.accepted = false;
                return;
            }
            AddAccountFlow.startImportImage(drop.urls[0]);
            drop.accept();
        }
        onEntered: drag => {
            root.isDropTargeted = drag.hasUrls;
        }
        onExited: root.isDropTargeted = false
    }

    Column {
        id: stack

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.top: parent.top
        anchors.topMargin: 14
        enabled: !AddAccountFlow.isWorking
        spacing: 8

        Item {
            width: stack.width
            implicitHeight: header.implicitHeight + 2

            CodesScreenHeader {
                id: header

                width: parent.width
                backTitle: "Codes"
                title: "Add account"

                // Escape reaches the header even while the screen is disabled.
                onBack: {
                    if (!AddAccountFlow.isWorking)
                        AddAccountFlow.close();
                }
            }
        }
        PressableButton {
            id: googleCard

            objectName: "moveFromGoogleCard"
            width: stack.width
            padding: 12
            pressedScale: 0.98
            text: "Move from Google Authenticator"

            Accessible.name: googleCard.text
            onClicked: root.moveFromGoogle()

            background: Rectangle {
                border.color: Theme.varneloBlue
                border.width: 1
                color: Qt.rgba(47 / 255, 123 / 255, 1, 0.16)
                radius: 12
            }
            contentItem: Item {
                implicitHeight: Math.max(phoneTile.height, googleText.implicitHeight)

                Rectangle {
                    id: phoneTile

                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    color: "white"
                    radius: 9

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
                        width: parent.width
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        text: "Move from Google Authenticator"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        objectName: "moveFromGoogleHint"
                        text: AddAccountFlow.hasCamera ? "Hold your phone up to the camera. All accounts at once."
                                                       : "Choose a photo or screenshot of your phone's export QR. All accounts at once."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }
                SymbolIcon {
                    id: chevron

                    anchors.right: parent.right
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
        AddSourceRow {
            objectName: "scanScreenRow"
            width: stack.width
            subtitle: "When a website shows its 2FA QR"
            symbol: "qrcode.viewfinder"
            text: "Scan QR on screen"
            tint: Theme.varneloBlue

            onClicked: AddAccountFlow.startScanScreen()
        }
        AddSourceRow {
            objectName: "fromImageRow"
            width: stack.width
            isHighlighted: root.isDropTargeted
            subtitle: "Drop a screenshot of a QR"
            symbol: "photo"
            text: "From image"
            tint: "#30D158"

            onClicked: AddAccountFlow.startChooseImage()
        }
        AddSourceRow {
            objectName: "setupKeyRow"
            width: stack.width
            subtitle: "Paste the key a site gives you"
            symbol: "keyboard"
            text: "Enter setup key"
            tint: "#8E8E93"

            onClicked: AddAccountFlow.showManualEntry()
        }
        Item {
            width: stack.width
            implicitHeight: busy.implicitHeight
            visible: AddAccountFlow.isWorking

            BusyIndicator {
                id: busy

                objectName: "sourcesBusy"
                anchors.horizontalCenter: parent.horizontalCenter
                implicitWidth: 18
                implicitHeight: 18
                running: AddAccountFlow.isWorking
            }
        }
        CodesInlineMessage {
            objectName: "sourcesMessage"
            width: stack.width
            text: AddAccountFlow.message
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
                text: "Secrets stay in your login keyring"
                textFormat: Text.PlainText
            }
        }
    }
}
