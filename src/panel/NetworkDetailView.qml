pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Panel
import Varnelo.Switches.Network

// The card under the expanded Network card: which DNS servers the active connection
// uses (Google's, Cloudflare's or the network's own), a refresh of the addresses, and
// the progress and last failure of either. Everything it shows follows the network
// state; it keeps nothing of its own.
Rectangle {
    id: root

    // The process-wide network state.
    property NetworkState network: NetworkState
    // Stored values of the providers offered, in display order.
    property list<string> providers: ["google", "cloudflare", "systemDefault"]

    readonly property string activeProvider: root.network.activeProvider
    readonly property string applyingProvider: root.network.applyingProvider
    readonly property bool isRefreshing: root.network.isRefreshing
    readonly property string errorMessage: root.network.errorMessage
    // Set where the DNS servers cannot be switched at all: said in place of the providers.
    readonly property string dnsUnavailableText: root.network.dnsUnavailableText
    // The segment under the selection highlight; none when the active provider is not offered.
    readonly property Item selectedSegment: {
        const index = segments.count > 0 ? root.providers.indexOf(root.activeProvider) : -1;
        return index >= 0 ? segments.itemAt(index) : null;
    }

    function displayName(provider: string): string {
        switch (provider) {
        case "google":
            return qsTr("Google");
        case "cloudflare":
            return qsTr("Cloudflare");
        case "systemDefault":
            return qsTr("Default");
        case "custom":
            return qsTr("Custom DNS");
        }
        return "";
    }

    color: Theme.cardFill
    radius: 18
    implicitWidth: content.implicitWidth + 28
    implicitHeight: content.implicitHeight + 20

    // A line under the header that fades in and out and takes its height with the
    // layout spring; while it fades out it keeps showing its last text.
    component RevealLine: Item {
        id: line

        // "" stands for no line.
        required property string text
        required property real pixelSize
        required property color color
        readonly property bool isShown: line.text !== ""
        property string shownText
        property real presence: line.isShown ? 1 : 0
        property real textHeight: label.implicitHeight
        readonly property string displayedText: label.text

        function remember() {
            if (line.text !== "")
                line.shownText = line.text;
        }

        height: (6 + line.textHeight) * Math.max(0, line.presence)
        clip: true
        opacity: Math.max(0, Math.min(1, line.presence))
        visible: line.presence > 0.001
        onTextChanged: line.remember()
        Component.onCompleted: line.remember()

        Behavior on presence {
            MotionAnimation {
                spring: Motion.layout
            }
        }
        Behavior on textHeight {
            MotionAnimation {
                spring: Motion.layout
            }
        }

        Text {
            id: label

            y: 6
            width: line.width
            color: line.color
            font.family: Theme.fontFamily
            // Whole pixels: 10.5 shows at 11.
            font.pixelSize: Math.round(line.pixelSize)
            text: line.shownText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }

    // The refresh button's label: the arrow turns for as long as a refresh runs.
    component SpinningRefreshIcon: HoverIconLabel {
        id: icon

        required property bool isSpinning
        // The arrow is turning; it finishes its turn after the refresh ends.
        readonly property bool isTurning: turn.running

        frame: 22
        size: 10.5
        systemImage: "arrow.clockwise"

        RotationAnimation on rotation {
            id: turn

            // A stopped arrow finishes its turn instead of jumping back.
            alwaysRunToEnd: true
            duration: 1000
            from: 0
            loops: Animation.Infinite
            running: icon.isSpinning
            to: 360
        }
    }

    Column {
        id: content

        x: 14
        y: 10
        width: root.width - 28

        Item {
            width: content.width
            implicitWidth: dnsLabel.implicitWidth + 4 + (selector.visible ? selector.implicitWidth : unavailableText.implicitWidth) + 6 + refreshButton.implicitWidth
            height: Math.max(dnsLabel.implicitHeight, selector.height, refreshButton.implicitHeight)

            Text {
                id: dnsLabel

                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                text: qsTr("DNS")
                textFormat: Text.PlainText
            }

            Text {
                id: unavailableText

                objectName: "dnsUnavailableText"
                anchors.left: dnsLabel.right
                anchors.leftMargin: 4
                anchors.right: refreshButton.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                visible: root.dnsUnavailableText !== ""
                color: Theme.secondary
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 12
                horizontalAlignment: Text.AlignRight
                text: root.dnsUnavailableText
                textFormat: Text.PlainText
            }

            // The provider selector: segments on a faint track, the active one under a
            // highlight that slides from segment to segment.
            Rectangle {
                id: selector

                visible: root.dnsUnavailableText === ""
                anchors.right: refreshButton.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.primaryAt(0.06)
                radius: 10
                implicitWidth: segmentRow.implicitWidth + 4
                width: selector.implicitWidth
                height: segmentRow.implicitHeight + 4

                Rectangle {
                    id: highlight

                    objectName: "selectionHighlight"
                    readonly property bool isShown: root.selectedSegment !== null
                    property real presence: highlight.isShown ? 1 : 0

                    x: root.selectedSegment ? segmentRow.x + root.selectedSegment.x : highlight.x
                    y: segmentRow.y
                    width: root.selectedSegment ? root.selectedSegment.width : highlight.width
                    height: segmentRow.implicitHeight
                    color: Theme.primaryAt(0.12)
                    opacity: Math.max(0, Math.min(1, highlight.presence))
                    radius: 8

                    Behavior on presence {
                        MotionAnimation {
                            spring: Motion.layout
                        }
                    }
                    Behavior on width {
                        MotionAnimation {
                            spring: Motion.layout
                        }
                    }
                    Behavior on x {
                        MotionAnimation {
                            spring: Motion.layout
                        }
                    }
                }

                Row {
                    id: segmentRow

                    x: 2
                    y: 2
                    spacing: 2

                    Repeater {
                        id: segments

                        model: root.providers

                        PressableButton {
                            id: segment

                            required property string modelData
                            readonly property string provider: segment.modelData
                            readonly property bool isSelected: root.activeProvider !== "" && root.activeProvider === segment.provider
                            readonly property string helpText: segment.provider === "systemDefault" ? qsTr("Restore DNS supplied by this network") : qsTr("Use %1 DNS").arg(root.displayName(segment.provider))

                            objectName: "provider-" + segment.provider
                            pressedScale: 0.94
                            leftPadding: 9
                            rightPadding: 9
                            topPadding: 4
                            bottomPadding: 4
                            implicitWidth: segment.implicitContentWidth + segment.leftPadding + segment.rightPadding
                            implicitHeight: segment.implicitContentHeight + segment.topPadding + segment.bottomPadding
                            // No second change while one runs, none during a refresh, and
                            // the active provider cannot be chosen again.
                            enabled: !root.isRefreshing && root.applyingProvider === "" && !segment.isSelected
                            ToolTip.delay: 700
                            ToolTip.text: segment.helpText
                            ToolTip.visible: segment.hovered
                            onClicked: NetworkActions.setProvider(root.network, segment.provider)

                            contentItem: Text {
                                color: segment.isSelected ? Theme.primary : Theme.secondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                font.weight: segment.isSelected ? Font.DemiBold : Font.Normal
                                horizontalAlignment: Text.AlignHCenter
                                text: root.displayName(segment.provider)
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }
            }

            PressableButton {
                id: refreshButton

                objectName: "refreshButton"
                readonly property string helpText: qsTr("Refresh local and global IP addresses")
                readonly property Item spinner: refreshIcon

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                pressedScale: 0.85
                implicitWidth: refreshIcon.implicitWidth
                implicitHeight: refreshIcon.implicitHeight
                // Only the icon's circle takes hits.
                containmentMask: refreshIcon
                enabled: !root.isRefreshing
                ToolTip.delay: 700
                ToolTip.text: refreshButton.helpText
                ToolTip.visible: refreshButton.hovered
                onClicked: NetworkActions.refresh(root.network)

                contentItem: SpinningRefreshIcon {
                    id: refreshIcon

                    handlesClicks: false
                    isSpinning: root.isRefreshing
                }
            }
        }

        RevealLine {
            objectName: "applyingLine"
            width: content.width
            color: Theme.secondary
            pixelSize: 10
            text: root.applyingProvider !== "" ? qsTr("Applying %1…").arg(root.displayName(root.applyingProvider)) : ""
        }
        RevealLine {
            objectName: "errorLine"
            width: content.width
            color: Qt.rgba(255 / 255, 69 / 255, 58 / 255, 1)
            pixelSize: 10.5
            text: root.errorMessage
        }
    }
}
