pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Core
import Varnelo.Look
import Varnelo.Panel
import Varnelo.Switches.Network

// The row of status cards at the top of the Controls tab: the Network card, and the
// Development card while the panel shows the Deploys or the Localhost Tracker switch.
// A click on a card opens its detail below the row; at most one detail is open, and
// the choice survives restarts in "panel.expandedStatus". The strip starts no work:
// its sources are refreshed by the panel window, the Network detail and the trackers.
Item {
    id: root

    // The panel's visible switch rows include the Deploys switch.
    required property bool showsDeploys
    // The panel's visible switch rows include the Localhost Tracker switch.
    required property bool showsLocalhost

    // The process-wide sources, taken once for the strip's life.
    property NetworkState network: NetworkState
    property LocalhostTrackerState localhost: LocalhostTrackerState
    // Deploy watching's state (isEnabled, errors, deployments, subtitle). There is none
    // until deploy watching joins the panel, and none reads as watching switched off;
    // until then it has no type of its own to name here.
    property var deploys: null
    // The expanded Development card's content, supplied by deploy watching. The strip
    // hands the loaded item showsDeploys and showsLocalhost, and forwards its
    // showSettings(settingsTab) signal. Without it the Development card opens nothing.
    property Component developmentDetail: null

    // The stored value the last click chose while this strip lives; once set it decides
    // what is open, and the preference only mirrors it.
    property string clickedExpanded
    property bool hasClickedExpanded: false

    readonly property bool showsDevelopment: root.showsDeploys || root.showsLocalhost

    // "network", "development" or "" when no detail is open. A stored "development"
    // opens nothing while there is no Development card, and is kept for when there is.
    readonly property string expanded: {
        const raw = root.hasClickedExpanded ? root.clickedExpanded : expandedStatus.value;
        if (raw === "network")
            return raw;
        if (raw === "development" && root.showsDevelopment)
            return raw;
        return "";
    }

    readonly property bool deploysEnabled: root.deploys !== null && root.deploys.isEnabled
    readonly property color developmentDot: {
        if (root.showsDeploys && root.deploysEnabled && root.deploys.errors.length > 0)
            return root.systemRed;
        // Active deployments count even while the Deploys row is hidden.
        if (root.deploysEnabled && root.deploys.deployments.length > 0)
            return Theme.varneloAmber;
        if (root.showsLocalhost && root.localhost.hasServers)
            return root.systemGreen;
        return Theme.secondary;
    }
    // "" stands for no summary.
    readonly property string deploysSummary: {
        if (!root.showsDeploys)
            return "";
        if (!root.deploysEnabled)
            return qsTr("Deploys off");
        return qsTr("Deploys · %1").arg(root.deploys.subtitle);
    }
    readonly property string localhostSummary: root.showsLocalhost ? root.localhost.summary : ""

    // The system's green and red in the dark scheme the panel is drawn in.
    readonly property color systemGreen: Qt.rgba(48 / 255, 209 / 255, 88 / 255, 1)
    readonly property color systemRed: Qt.rgba(255 / 255, 69 / 255, 58 / 255, 1)

    // Opens the settings window on a tab, given by its stored value.
    signal showSettings(string settingsTab)

    // A click on a card: the open card closes, another card opens in its place. The
    // height and the details animate with the layout spring (or the short curve under
    // Reduce Motion) through their own behaviours.
    function toggle(section: string) {
        const next = section === root.expanded ? "" : section;
        root.clickedExpanded = next;
        root.hasClickedExpanded = true;
        expandedStatus.value = next;
    }

    implicitWidth: 336
    implicitHeight: column.implicitHeight

    StringPreference {
        id: expandedStatus

        preferences: AppPreferences
        key: "panel.expandedStatus"
    }

    // One line of a card whose text changes cross-fade: the last text fades out on one
    // slot, then the new one fades in on the other. The two never show at once, so a
    // quick "Scanning…" and the count after it are never drawn over each other.
    component CrossFadeText: Item {
        id: fade

        required property string text
        required property real pixelSize
        required property int weight
        required property bool monospaced
        required property color color
        // How far the text shrinks to fit before it is truncated.
        required property real minimumScale

        property bool firstIsCurrent: true
        property string firstText
        property string secondText
        property bool started: false

        function show(newText: string) {
            if (!fade.started) {
                fade.firstText = newText;
                fade.started = true;
                return;
            }
            if ((fade.firstIsCurrent ? fade.firstText : fade.secondText) === newText)
                return;
            if (fade.firstIsCurrent)
                fade.secondText = newText;
            else
                fade.firstText = newText;
            fade.firstIsCurrent = !fade.firstIsCurrent;
        }

        implicitHeight: first.implicitHeight
        onTextChanged: fade.show(fade.text)
        Component.onCompleted: fade.show(fade.text)

        FadeSlot {
            id: first

            color: fade.color
            isCurrent: fade.firstIsCurrent
            mayShow: second.opacity < 0.02
            minimumScale: fade.minimumScale
            monospaced: fade.monospaced
            line: fade.firstText
            pixelSize: fade.pixelSize
            weight: fade.weight
        }
        FadeSlot {
            id: second

            color: fade.color
            isCurrent: !fade.firstIsCurrent
            mayShow: first.opacity < 0.02
            minimumScale: fade.minimumScale
            monospaced: fade.monospaced
            line: fade.secondText
            pixelSize: fade.pixelSize
            weight: fade.weight
        }
    }

    // One slot of a line. A line that does not fit even at its smallest size is cut
    // after the last whole word that fits, never inside a word; a single word too
    // long for the card is elided like any text.
    component FadeSlot: Text {
        id: slot

        required property bool isCurrent
        // The line's other slot has faded out.
        required property bool mayShow
        required property real pixelSize
        required property int weight
        required property bool monospaced
        required property real minimumScale
        // The whole line; `text` is what of it is shown.
        required property string line
        // 1 while shown, 0 when not; moves with the text spring.
        property real presence: slot.isCurrent && slot.mayShow ? 1 : 0
        readonly property string fitted: {
            const room = slot.width - 1;
            if (room <= 0 || smallest.advanceWidth(slot.line) <= room)
                return slot.line;
            const words = slot.line.split(" ");
            for (let count = words.length - 1; count > 0; --count) {
                // No dangling separator before the ellipsis.
                const kept = words.slice(0, count).join(" ").replace(/[\s\u00b7:,;\-\u2013\u2014]+$/, "");
                if (kept !== "" && smallest.advanceWidth(kept + "\u2026") <= room)
                    return kept + "\u2026";
            }
            return slot.line;
        }

        width: parent.width
        elide: Text.ElideRight
        font.family: slot.monospaced ? "monospace" : Theme.fontFamily
        // Whole pixels: 12.5 shows at 13.
        font.pixelSize: Math.round(slot.pixelSize)
        font.weight: slot.weight
        fontSizeMode: Text.HorizontalFit
        maximumLineCount: 1
        minimumPixelSize: Math.round(slot.pixelSize * slot.minimumScale)
        opacity: Math.max(0, Math.min(1, slot.presence))
        text: slot.fitted
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap

        FontMetrics {
            id: smallest

            font.family: slot.font.family
            font.pixelSize: slot.minimumPixelSize
            font.weight: slot.weight
        }

        Behavior on presence {
            MotionAnimation {
                spring: Motion.text
            }
        }
    }

    // A status card: a dot, the title and a chevron, then one or two lines.
    component StatusCard: PressableButton {
        id: card

        required property string title
        required property color dot
        required property string primary
        // "" stands for no second line.
        required property string secondary
        required property bool monospaced
        required property bool isExpanded
        readonly property string helpText: (card.isExpanded ? qsTr("Hide %1 details") : qsTr("Show %1 details")).arg(card.title)
        readonly property bool isHovered: hoverTracker.hovered
        // Expanded wins over hover, whose fill is the same tint.
        property real fillOpacity: card.isExpanded || card.isHovered ? Theme.cardHoverFillOpacity : Theme.cardFillOpacity

        pressedScale: 0.98
        leftPadding: 14
        rightPadding: 14
        topPadding: 12
        bottomPadding: 12
        implicitWidth: card.implicitContentWidth + card.leftPadding + card.rightPadding
        implicitHeight: card.implicitContentHeight + card.topPadding + card.bottomPadding
        ToolTip.delay: 700
        ToolTip.text: card.helpText
        ToolTip.visible: card.isHovered
        // The shared tooltip takes its text when it is shown: one still waiting out its
        // delay when a click changes the card would appear with the old text.
        onHelpTextChanged: {
            if (card.isHovered)
                ToolTip.show(card.helpText);
        }

        Behavior on fillOpacity {
            MotionAnimation {
                spring: Motion.state
            }
        }

        background: Rectangle {
            border.color: card.isExpanded ? Theme.primaryAt(0.14) : "transparent"
            border.width: 0.75
            color: Theme.primaryAt(card.fillOpacity)
            radius: 18
        }

        HoverHandler {
            id: hoverTracker
        }

        contentItem: Column {
            spacing: 5

            Item {
                width: parent.width
                height: Math.max(titleText.implicitHeight, 9)

                Rectangle {
                    id: dotCircle

                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 7
                    radius: 3.5
                    color: card.dot

                    Behavior on color {
                        ColorAnimation {
                            duration: Motion.reduceMotion ? Motion.reducedDuration : Motion.state.response * 1000
                            easing.type: Motion.reduceMotion ? Motion.reducedEasing : Easing.OutCubic
                        }
                    }
                }
                Text {
                    id: titleText

                    anchors.left: dotCircle.right
                    anchors.leftMargin: 7
                    anchors.right: chevron.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    color: card.isExpanded ? Theme.primary : Theme.secondary
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 // 12.5, rounded to whole pixels
                    font.weight: card.isExpanded ? Font.DemiBold : Font.Medium
                    text: card.title
                    textFormat: Text.PlainText
                }
                SymbolIcon {
                    id: chevron

                    objectName: "chevron"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.secondary
                    name: "chevron.down"
                    rotation: card.isExpanded ? 180 : 0
                    size: 9

                    Behavior on rotation {
                        MotionAnimation {
                            spring: Motion.layout
                        }
                    }
                }
            }
            CrossFadeText {
                width: parent.width
                color: Theme.primary
                minimumScale: 0.75
                monospaced: card.monospaced
                pixelSize: 15
                text: card.primary
                weight: Font.DemiBold
            }
            CrossFadeText {
                width: parent.width
                visible: card.secondary !== ""
                color: Theme.secondary
                minimumScale: 0.8
                monospaced: card.monospaced
                pixelSize: 12.5
                text: card.secondary
                weight: Font.Normal
            }
        }
    }

    // The slot of a detail: it makes the detail when it is to be shown and drops it once
    // it has faded out. The detail enters fading in and growing from 0.97 of its size at
    // its top edge, and leaves fading out. (Made with createObject: a Loader cannot make
    // this file's bound components.)
    component DetailReveal: Item {
        id: reveal

        required property bool isShown
        required property Component sourceComponent
        property Item item: null
        // The component `item` was made from.
        property Component madeFrom: null
        // 1 while shown, 0 when gone; moves with the layout spring.
        property real presence: reveal.isShown ? 1 : 0
        readonly property real clampedPresence: Math.max(0, Math.min(1, reveal.presence))
        readonly property bool isPresent: reveal.sourceComponent !== null && (reveal.isShown || reveal.presence > 0.01)

        // A detail was made; the owner hands it what it needs.
        signal loaded

        function sync() {
            if (reveal.item && (!reveal.isPresent || reveal.madeFrom !== reveal.sourceComponent)) {
                reveal.item.destroy();
                reveal.item = null;
                reveal.madeFrom = null;
            }
            if (reveal.isPresent && !reveal.item) {
                const made = reveal.sourceComponent.createObject(reveal, {
                    width: Qt.binding(() => reveal.width)
                });
                reveal.madeFrom = reveal.sourceComponent;
                reveal.item = made;
                reveal.loaded();
            }
        }

        implicitHeight: reveal.item ? reveal.item.implicitHeight : 0
        opacity: reveal.clampedPresence
        scale: reveal.isShown ? 0.97 + 0.03 * reveal.clampedPresence : 1
        transformOrigin: Item.Top
        visible: reveal.isPresent
        onIsPresentChanged: reveal.sync()
        onSourceComponentChanged: reveal.sync()
        Component.onCompleted: reveal.sync()

        Behavior on presence {
            MotionAnimation {
                spring: Motion.layout
            }
        }
    }

    Column {
        id: column

        width: root.width

        Item {
            id: cardRow

            width: column.width
            // The cards share the row and take the height of the taller one.
            height: Math.max(networkCard.implicitHeight, root.showsDevelopment ? developmentCard.implicitHeight : 0)

            StatusCard {
                id: networkCard

                objectName: "networkCard"
                width: root.showsDevelopment ? (cardRow.width - 8) / 2 : cardRow.width
                height: cardRow.height
                title: qsTr("Network")
                dot: root.network.isOnline ? root.systemGreen : Theme.secondary
                primary: root.network.summary
                secondary: root.network.detail
                monospaced: true
                isExpanded: root.expanded === "network"
                onClicked: root.toggle("network")
            }
            StatusCard {
                id: developmentCard

                objectName: "developmentCard"
                visible: root.showsDevelopment
                x: networkCard.width + 8
                width: (cardRow.width - 8) / 2
                height: cardRow.height
                title: qsTr("Development")
                dot: root.developmentDot
                primary: root.deploysSummary !== "" ? root.deploysSummary : root.localhostSummary
                secondary: root.deploysSummary !== "" ? root.localhostSummary : ""
                monospaced: false
                isExpanded: root.expanded === "development"
                onClicked: root.toggle("development")
            }
        }

        RevealStack {
            id: detail

            width: column.width
            height: detail.implicitHeight
            isEmpty: root.expanded === "" || (root.expanded === "development" && root.developmentDetail === null)
            topPadding: 8

            Behavior on height {
                MotionAnimation {
                    spring: Motion.layout
                }
            }

            // As tall as the detail being shown; a leaving detail overlaps it, clipped.
            Item {
                width: detail.width
                height: root.expanded === "network" ? networkDetail.implicitHeight : root.expanded === "development" ? developmentDetail.implicitHeight : 0

                DetailReveal {
                    id: networkDetail

                    objectName: "networkDetail"
                    width: parent.width
                    isShown: root.expanded === "network"

                    sourceComponent: NetworkDetailView {
                        network: root.network
                    }
                }
                DetailReveal {
                    id: developmentDetail

                    objectName: "developmentDetail"
                    width: parent.width
                    isShown: root.expanded === "development" && root.developmentDetail !== null
                    sourceComponent: root.developmentDetail

                    onLoaded: {
                        const item = developmentDetail.item;
                        item.showsDeploys = Qt.binding(() => root.showsDeploys);
                        item.showsLocalhost = Qt.binding(() => root.showsLocalhost);
                        item.showSettings.connect(root.showSettings);
                    }
                }
            }
        }
    }
}
