import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Varnelo.Core
import Varnelo.Look
import Varnelo.Panel
import Varnelo.Switches.Mirror
import Varnelo.Switches.Timers
import Varnelo.Usage

// The root of the menu-bar panel: a 360 pt card, as tall as its content, with an opaque
// ground, a soft shadow and the dark scheme, hanging from the top of its window. Where a
// compositor blends them, the window leaves 22 pt either side, 6 above and 30 below for
// the shadow; elsewhere the window is the card alone.
//
// It measures its content and reports each positive height to the window on a later
// turn, so the window never resizes inside a layout pass; the card's own frame follows
// the measurement (at once the first time, then on the layout spring). Nothing here
// reads the window's height, so the window's resize cannot feed back.
Item {
    id: root

    required property SwitchStore switchStore
    required property PanelPresence presence
    // The transparent margins around the card for its shadow; without a compositor to
    // blend them they would show black, and the window is the card alone.
    property bool hasMargins: true
    // The card's left edge in the window: its margin, less what was cut at a screen edge.
    property real cardX: root.hasMargins ? 22 : 0
    // The tallest the card may be: the window's height cap less its margins. Content
    // taller than that scrolls inside the card, so the footer can still be reached.
    property real maximumCardHeight: Infinity
    // Deploy watching's state and the Development card's detail, supplied by the app
    // (deploy watching is a subsystem of its own); none leaves the card closed.
    property var deploys: null
    property Component developmentDetail: null

    // The height the card frame shows; 0 until the content was first measured.
    property real chromeHeight: 0
    readonly property real measuredHeight: container.implicitHeight
    // The height the card asks for: its content's, or more while a menu open on the card
    // reaches further down (MenuRoom), so the menu shows whole.
    readonly property real wantedHeight: Math.max(container.implicitHeight, MenuRoom.reach - frame.y)

    readonly property bool showsMirrorPreview: MirrorPreviewState.isPresented && root.switchStore.switches.hasMirror
    readonly property bool showsEmptyMessage: root.switchStore.switches.count === 0

    // The card's content, for the window's hooks into the tabs.
    readonly property alias tabContainer: container
    // The Codes tab's content, built by the app only while that tab is in effect, and the
    // codes store's load state by name.
    property Component codesComponent: null
    property string codesLoadState: "locked"

    signal closePanel
    // The stored value of a settings tab.
    signal showSettings(string settingsTab)
    signal contentHeightDidChange(real height)
    signal checkForUpdates
    signal quitApplication
    // The Codes tab's requests: the once-per-run unlock, the footer's lock and add buttons,
    // and the panel going off screen.
    signal autoUnlockRequested
    signal lockRequested
    signal addAccountRequested
    signal panelHidden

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

    Component.onCompleted: root.contentHeightChanged(root.wantedHeight)
    onWantedHeightChanged: root.contentHeightChanged(root.wantedHeight)

    // Re-reads the switches when a focus period starts or ends and on every Keep Awake change.
    SwitchRefreshWatch {
        changes: AppChanges
        pomodoroRunning: PomodoroTimerController.remainingSeconds > 0
        store: root.switchStore
    }

    PanelShadow {
        visible: root.hasMargins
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

    // The menus of the panel's views stay on the card.
    Binding {
        property: "left"
        target: MenuRoom
        value: frame.x
    }
    Binding {
        property: "top"
        target: MenuRoom
        value: frame.y
    }
    Binding {
        property: "right"
        target: MenuRoom
        value: Math.max(0, root.width - frame.x - frame.width)
    }
    Binding {
        property: "bottom"
        target: MenuRoom
        value: Math.max(0, root.height - frame.y - frame.height)
    }

    AnimatedHeight {
        id: frame

        objectName: "panelFrame"
        targetHeight: Math.min(root.chromeHeight, root.maximumCardHeight)
        x: root.cardX
        y: root.hasMargins ? 6 : 0
        width: 360

        Flickable {
            id: scroller

            objectName: "panelScroller"
            width: frame.width
            height: frame.height
            boundsBehavior: Flickable.StopAtBounds
            contentHeight: container.implicitHeight
            contentWidth: frame.width
            interactive: scroller.contentHeight > scroller.height

            ScrollBar.vertical: ScrollBar {
                policy: scroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

        PanelTabContainer {
            id: container

            controls: Loader {
                active: container.tab === "controls"
                sourceComponent: controlsContent
                width: frame.width
            }
            codesContent: Loader {
                active: container.tab === "codes" && root.codesComponent !== null
                sourceComponent: root.codesComponent
                width: frame.width
            }
            codesLoadState: root.codesLoadState
            presence: root.presence
            // qmllint disable unqualified
            usageContent: Loader {
                active: container.tab === "usage"
                width: frame.width

                sourceComponent: UsageTabView {
                    isOnScreen: root.presence.isVisible
                    width: frame.width
                }
            }
            // qmllint enable unqualified
            usageIsRefreshing: UsageMonitor.isRefreshing
            width: frame.width

            onAddAccountRequested: root.addAccountRequested()
            onAutoUnlockRequested: root.autoUnlockRequested()
            onCheckForUpdates: root.checkForUpdates()
            onLockRequested: root.lockRequested()
            onPanelHidden: {
                // The keyboard focus goes back to the panel itself: the next opening, by a
                // click or a shortcut, shows no control as reached by the keyboard until
                // Tab moves to one.
                root.forceActiveFocus();
                root.panelHidden();
            }
            onClosePanel: root.closePanel()
            onQuitApplication: root.quitApplication()
            onRefreshUsageRequested: UsageTabState.refresh()
            onShowSettings: settingsTab => root.showSettings(settingsTab)
            onUsagePanelOpened: UsageTabState.panelOpened()
        }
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
