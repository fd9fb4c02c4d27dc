pragma ComponentBehavior: Bound

import QtQuick
import Varnelo.Look
import Varnelo.Usage

// A link the browser did not open: the sentence that says so, the link itself (to select,
// or copied whole with "Copy Link"), for the user to open in a browser by hand.
Column {
    id: root

    required property string accountId
    required property string note
    required property string link

    spacing: 3

    onLinkChanged: copyLink.copied = false

    Text {
        objectName: "linkNote"
        width: root.width
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
        text: root.note
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    Row {
        width: root.width
        spacing: 10

        // The link is the tool's or the vendor's: drawn plain, cut in the middle when long;
        // "Copy Link" copies all of it.
        Text {
            objectName: "failedLink"
            width: Math.min(implicitWidth, root.width - copyLink.width - 10)
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.primary
            elide: Text.ElideMiddle
            font.family: Theme.fontFamily
            font.pixelSize: 11
            maximumLineCount: 1
            text: root.link
            textFormat: Text.PlainText
        }
        LinkButton {
            id: copyLink

            property bool copied: false

            objectName: "copyLink"
            anchors.verticalCenter: parent.verticalCenter
            text: copyLink.copied ? "Copied" : "Copy Link"

            onClicked: {
                UsageTabState.copyFailedLink(root.accountId);
                copyLink.copied = true;
            }
        }
    }
}
