import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Varnelo.Core
import Varnelo.Look
import Varnelo.Panel
import Varnelo.Switches.Mirror
import Varnelo.Switches.Timers

// The root of the menu-bar panel: a 360 pt card, as tall as its content, with an opaque
// ground, a soft shadow and the dark scheme, hanging from the top of its window. The
// window leaves 22 pt either side, 6 above and 30 below for the shadow.
//
// It measures its content and reports each positive height to the window on a later
// turn, so the window never resizes inside a layout pass; the card's own frame follows
// the measurement (at once the first time, then on the layout spring). Nothing here
// reads the window's height, so the window's resize cannot feed back.
Item {
    id: root

    required property SwitchStore switchStore
    required property PanelPresence presence
    // Deploy watching's state and the Development card's detail, supplied by the app
    // (deploy watching is a subsystem of its own); none leaves the card closed.
    property var deploys: null
    property Component developmentDetail: null

    // The height the card frame shows; 0 until the content was first measured.
    property real chromeHeight: 0
    readonly property real measuredHeight: container.implicitHeight

    readonly property bool showsMirrorPreview: MirrorPreviewState.isPresented && root.switchStore.switches.hasMirror
    readonly property bool showsEmptyMessage: root.switchStore.switches.count === 0

    // The card's content, for the window's hooks into the tabs.
    readonly property alias tabContainer: container

    signal closePanel
    // The stored value of a settings tab.
    signal showSettings(string settingsTab)
    signal contentHeightDidChange(real height)
    signal checkForUpdates
    signal quitApplication

    function contentHeightChanged(height: real) {
        if (height <= 0)
            return;
        // Every positive measurement is reported, equal ones included; the window drops repeats.
        // Through a local: Qt 6.4 describes Qt.callLater as a value, not a method, so its
        // linter rejects a direct call.
        const callLater = Qt.callLater;
        callLater(() => root.contentHeightDidChange(height));
        if (root.chromeHeight === 0) {
            frame.animates = false;
            root.chromeHeight = height;
            frame.animates = true;
        } else if (root.chromeHeight !== height) {
            root.chromeHeight = height;
        }
    }

    Component.onCompleted: root.contentHeightChanged(container.implicitHeight)

    // Re-reads the switches when a focus period starts or ends and on every Keep Awake change.
    SwitchRefreshWatch {
        changes: AppChanges
        pomodoroRunning: PomodoroTimerController.remainingSeconds > 0
        store: root.switchStore
    }

    PanelShadow {
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
    }

    PanelBackground {
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
    }

    AnimatedHeight {
        id: frame

        objectName: "panelFrame"
        targetHeight: root.chromeHeight
        x: 22
        y: 6
        width: 360

        PanelTabContainer {
            id: container

            controls: Loader {
                active: container.tab === "controls"
                sourceComponent: controlsContent
                width: frame.width
            }
            presence: root.presence
            width: frame.width

            onCheckForUpdates: root.checkForUpdates()
            onClosePanel: root.closePanel()
            onImplicitHeightChanged: root.contentHeightChanged(container.implicitHeight)
            onQuitApplication: root.quitApplication()
            onShowSettings: settingsTab => root.showSettings(settingsTab)
        }
    }

    // Loaders make this content and its mirror card, and Qt 6.4's Loader cannot make a
    // bound component, so the file stays unbound and the linter's scope check is off here.
    // qmllint disable unqualified
    Component {
        id: controlsContent

        Column {
            padding: 12
            spacing: 8

            StatusStripView {
                width: 360 - 24
                showsDeploys: root.switchStore.switches.hasDeploys
                showsLocalhost: root.switchStore.switches.hasLocalhost
                deploys: root.deploys
                developmentDetail: root.developmentDetail

                onShowSettings: settingsTab => root.showSettings(settingsTab)
            }

            Column {
                width: 360 - 24

                SwitchTileGrid {
                    objectName: "tileGrid"
                    store: root.switchStore
                    width: parent.width
                }

                RevealStack {
                    isEmpty: !root.showsMirrorPreview
                    topPadding: 8
                    width: parent.width

                    Loader {
                        active: root.showsMirrorPreview
                        width: parent.width

                        sourceComponent: MirrorPreviewCard {
                            onClose: root.switchStore.setSwitch("mirror", false)
                        }
                    }
                }
            }

            Text {
                id: emptyMessage

                objectName: "emptyMessage"

                width: 360 - 24
                bottomPadding: 16
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                opacity: root.showsEmptyMessage ? 1 : 0
                text: "All switches are hidden.\nOpen Customize to add some."
                textFormat: Text.PlainText
                topPadding: 16
                visible: emptyMessage.opacity > 0

                Behavior on opacity {
                    MotionAnimation {
                        spring: Motion.layout
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    // The camera mirror card under the tiles: 192 pt of live mirrored picture with a
    // close button in its top-trailing corner.
    component MirrorPreviewCard: Item {
        id: card

        signal close

        objectName: "mirrorPreviewCard"
        implicitHeight: 192
        // Comes in growing from 0.97 at its top edge while fading in.
        opacity: 0
        scale: 0.97
        transformOrigin: Item.Top

        Component.onCompleted: {
            card.opacity = 1;
            card.scale = 1;
        }

        Behavior on opacity {
            MotionAnimation {
                spring: Motion.layout
            }
        }
        Behavior on scale {
            MotionAnimation {
                spring: Motion.layout
            }
        }

        RoundedClip {
            anchors.fill: parent
            radius: 14

            MirrorPreview {
                anchors.fill: parent
                Accessible.name: "Mirror preview"
            }
        }

        Rectangle {
            anchors.fill: parent
            border.color: Theme.primaryAt(0.14)
            border.width: 1
            color: "transparent"
            radius: 14
        }

        T.AbstractButton {
            id: closeButton

            objectName: "hideMirrorButton"
            anchors.right: parent.right
            anchors.top: parent.top
            background: null
            hoverEnabled: true
            // A 28 pt hit square, 6 pt in from the corner.
            padding: 6
            width: 28 + 12
            height: 28 + 12
            Accessible.name: "Hide Mirror"
            ToolTip.delay: 600
            ToolTip.text: "Hide Mirror"
            ToolTip.visible: closeButton.hovered

            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 1
                    color: Qt.rgba(0, 0, 0, 0.5)
                    name: "xmark.circle.fill"
                    size: 18
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    color: "white"
                    name: "xmark.circle.fill"
                    size: 18
                }
            }

            onClicked: card.close()
        }
    }

    SwitchErrorAlert {
        id: alert

        objectName: "switchErrorAlert"

        error: root.switchStore.lastError
        parent: frame
        width: frame.width - 40

        onDismissed: root.switchStore.dismissError()
    }
}
