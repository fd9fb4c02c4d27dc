import QtQuick
import Varnelo.Look
import Varnelo.Core

// The square tile that stands for an account: the site's own icon on a white tile when
// site icons are on, the account chose no colour and an icon is at hand; otherwise the
// account's initial on a faint tile. The icon store hands the icon in as `siteImage`.
Item {
    id: root

    required property string letter
    // The account's own colour text; "" for the automatic colour.
    property string colorHex: ""
    // The cached icon of the account's site; empty while there is none.
    property string siteImage: ""
    property real size: 34

    readonly property bool wantsSiteIcon: siteIcons.value && root.colorHex === ""
    readonly property bool showsSiteIcon: root.wantsSiteIcon && root.siteImage !== ""

    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size

    Accessible.ignored: true

    BoolPreference {
        id: siteIcons

        defaultValue: true
        key: "codes.siteIcons"
        preferences: AppPreferences
    }

    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.26
        color: root.showsSiteIcon ? "white" : Theme.primaryAt(0.1)
    }
    Image {
        anchors.fill: parent
        anchors.margins: root.size * 0.12
        fillMode: Image.PreserveAspectFit
        mipmap: true
        smooth: true
        source: root.showsSiteIcon ? root.siteImage : ""
        visible: root.showsSiteIcon
    }
    Text {
        objectName: "tileLetter"
        anchors.centerIn: parent
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(root.size * 0.44)
        font.weight: Font.Bold
        text: root.letter
        textFormat: Text.PlainText
        visible: !root.showsSiteIcon
    }
}
