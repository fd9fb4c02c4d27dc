pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Core
import Varnelo.Deploys
import Varnelo.Look

// The expanded Development card: deploy watching (its switch, the platforms that fail,
// the running deployments and the recent ones) and the local development servers.
// Everything shown follows the two state objects; the view keeps nothing of its own.
Rectangle {
    id: root

    property DeployWatchState deploys: DeployWatchState
    // The localhost tracker (Varnelo.Switches.Network), handed over by the app shell:
    // servers, isLoading, lastError, scan(), open(), copyURL(), stop(), asksBeforeStopping().
    property var localhost: null
    // The switch store, through which the watch switch runs the Deploys switch.
    property SwitchStore store: null
    property bool showsDeploys: false
    property bool showsLocalhost: false

    readonly property bool isEnabled: root.deploys.isEnabled
    readonly property bool hasLocalhostError: root.localhost !== null && root.localhost.lastError !== ""
    readonly property bool isHistoryExpanded: root.deploys.isHistoryExpanded

    // The timing of the card's layout changes and of rows coming and going: the layout
    // spring's response, or the short plain curve under Reduce Motion.
    readonly property int motionDuration: Motion.reduceMotion ? Motion.reducedDuration : Math.round(Motion.layout.response * 1000)
    readonly property int motionEasing: Motion.reduceMotion ? Motion.reducedEasing : Easing.OutCubic

    // Opens the settings window at a tab, by its stored value.
    signal showSettings(string settingsTab)

    color: Theme.cardFill
    radius: 18
    // Every change of the flag asks whether the history is due a load, but only while its
    // header is on screen: the flag also changes as the card is made, whether or not the
    // panel shows deploys, and a load costs a request of every platform against its rate
    // limit. A header that comes on screen later asks for itself.
    onIsHistoryExpandedChanged: {
        if (historyHeader.isMade && historyHeader.isOnScreen)
            root.deploys.loadHistoryIfStale();
    }
    implicitHeight: card.implicitHeight + 12

    Behavior on implicitHeight {
        MotionAnimation {
            spring: Motion.layout
        }
    }

    // Lines that move because others came, went or grew slide to their new place.
    component LayoutMove: Transition {
        NumberAnimation {
            duration: root.motionDuration
            easing.type: root.motionEasing
            properties: "y"
        }
    }

    // A row's entrance and exit: it fades in while moving down from the top edge of its
    // place, and leaves the same way back. Its list keeps it until the exit has run.
    component RowMotion: Item {
        id: motion

        required property Item row
        // The row's shift from its place, for its Translate.
        property real offset: 0
        // While true, a row that has left keeps its place empty, so the rows below do not
        // slide under a pointer that is still on the list; they close up once it is false.
        property bool holdsPlace: false
        // The exit has run and the place is held.
        property bool isHolding: false

        function enter() {
            leaving.stop();
            entering.start();
        }
        function leave() {
            entering.stop();
            leaving.start();
        }
        function finishLeaving() {
            if (motion.holdsPlace)
                motion.isHolding = true;
            else
                release.start();
        }

        visible: false
        onHoldsPlaceChanged: {
            if (!motion.holdsPlace && motion.isHolding) {
                motion.isHolding = false;
                release.start();
            }
        }

        ParallelAnimation {
            id: entering

            NumberAnimation {
                duration: root.motionDuration
                easing.type: root.motionEasing
                from: 0
                property: "opacity"
                target: motion.row
                to: 1
            }
            NumberAnimation {
                duration: root.motionDuration
                easing.type: root.motionEasing
                from: -motion.row.height
                property: "offset"
                target: motion
                to: 0
            }
        }
        SequentialAnimation {
            id: leaving

            PropertyAction {
                property: "ListView.delayRemove"
                target: motion.row
                value: true
            }
            // A row on its way out takes no clicks: its server is gone.
            PropertyAction {
                property: "enabled"
                target: motion.row
                value: false
            }
            ParallelAnimation {
                NumberAnimation {
                    duration: root.motionDuration
                    easing.type: root.motionEasing
                    property: "opacity"
                    target: motion.row
                    to: 0
                }
                NumberAnimation {
                    duration: root.motionDuration
                    easing.type: root.motionEasing
                    property: "offset"
                    target: motion
                    to: -motion.row.height
                }
            }
            ScriptAction {
                script: motion.finishLeaving()
            }
        }
        PropertyAction {
            id: release

            property: "ListView.delayRemove"
            target: motion.row
            value: false
        }
    }

    // A list of rows kept by their keys, as tall as its rows; rows enter and leave with
    // RowMotion, and the others slide into place.
    component RowList: ListView {
        id: list

        width: card.width
        height: list.contentHeight
        // Kept on screen while its last row leaves.
        visible: list.count > 0 || list.contentHeight > 0
        boundsBehavior: Flickable.StopAtBounds
        interactive: false

        // The pointer is over the list.
        readonly property bool isHovered: listHover.hovered

        displaced: LayoutMove {}
        move: LayoutMove {}

        HoverHandler {
            id: listHover
        }
    }

    // A small text button in the card's accent colour with a tinted hover, drawn for the
    // dark card; the shared LinkButton is drawn for the panel's ground.
    component CardLinkButton: PressableButton {
        id: link

        pressedScale: 0.96
        leftPadding: 6
        rightPadding: 6
        topPadding: 3
        bottomPadding: 3

        background: Rectangle {
            color: link.hovered || link.down ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.16) : "transparent"
            radius: 5
        }
        contentItem: Text {
            color: root.accent
            font.family: Theme.fontFamily
            font.pixelSize: Math.round(10.5)
            font.weight: Font.DemiBold
            text: link.text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
        }
    }

    // A button of the stop confirmation, in the dark alert's style.
    component AlertButton: PressableButton {
        id: alertButton

        required property color fill

        implicitHeight: 28
        pressedScale: 1

        background: Rectangle {
            color: alertButton.down ? Qt.darker(alertButton.fill, 1.2) : alertButton.fill
            radius: 6
        }
        contentItem: Text {
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            text: alertButton.text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
        }
    }

    // A small coloured word in a fixed 46 × 18 box.
    component StatusTag: Rectangle {
        id: tag

        required property string text
        required property color tint

        width: 46
        height: 18
        radius: 6
        color: Qt.rgba(tag.tint.r, tag.tint.g, tag.tint.b, 0.16)

        Text {
            anchors.centerIn: parent
            color: tag.tint
            font.bold: true
            font.family: Theme.fontFamily
            font.letterSpacing: 0.3
            font.pixelSize: Math.round(9.5)
            text: tag.text
            textFormat: Text.PlainText
        }
    }

    // A small icon button of the headers and rows.
    component HeaderIconButton: PressableButton {
        id: iconButton

        required property string systemImage
        required property string help

        pressedScale: 0.85
        containmentMask: iconLabel
        ToolTip.delay: 700
        ToolTip.text: iconButton.help
        ToolTip.visible: iconButton.hovered

        contentItem: HoverIconLabel {
            id: iconLabel

            frame: 22
            handlesClicks: false
            size: 10.5
            systemImage: iconButton.systemImage
        }
    }

    // A section's title in capitals, with its accessories at the right end.
    component SectionHeader: Item {
        id: header

        required property string title
        default property alias accessories: accessoryRow.data

        width: card.width
        height: 30

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.letterSpacing: 0.8
            font.pixelSize: 11
            font.weight: Font.DemiBold
            text: header.title.toUpperCase()
            textFormat: Text.PlainText
        }
        Row {
            id: accessoryRow

            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
        }
    }

    // A grey note for an empty section; it fades in.
    component EmptyNote: Text {
        id: note

        width: card.width
        height: Math.max(30, note.implicitHeight)
        leftPadding: 8
        rightPadding: 8
        verticalAlignment: Text.AlignVCenter
        color: Theme.secondary
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(12.5)
        textFormat: Text.PlainText

        NumberAnimation on opacity {
            from: 0
            to: 1
            duration: 150
        }
    }

    // A red line of outside text that wraps.
    component ErrorText: Text {
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        color: root.systemRed
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(10.5)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    // One deployment: its tag, app, platform and commit, and its elapsed time or age.
    component DeploymentRow: PressableButton {
        id: row

        required property deploymentRowData deployment
        required property date now
        readonly property string timeText: row.deployment.timeText(row.now)

        objectName: "deploymentRow"
        width: card.width
        height: 34
        pressedScale: 1
        ToolTip.delay: 700
        ToolTip.text: row.deployment.help
        ToolTip.visible: row.hovered
        onClicked: root.deploys.openDeployment(row.deployment.id)
        ListView.onRemove: rowMotion.leave()
        Component.onCompleted: rowMotion.enter()

        transform: Translate {
            y: rowMotion.offset
        }

        RowMotion {
            id: rowMotion

            row: row
        }

        contentItem: Item {
            StatusTag {
                id: rowTag

                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.deployment.tagText
                tint: root.toneColour(row.deployment.tone)
            }
            Text {
                id: appName

                anchors.left: rowTag.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(appName.implicitWidth, parent.width * 0.4)
                color: Theme.primary
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                text: row.deployment.appName
                textFormat: Text.PlainText
            }
            Text {
                anchors.left: appName.right
                anchors.leftMargin: 8
                anchors.right: timeLabel.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Math.round(11.5)
                text: row.deployment.detail
                textFormat: Text.PlainText
            }
            Text {
                id: timeLabel

                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: row.deployment.hasTime
                color: row.deployment.tone === "building" ? Theme.varneloAmber : Theme.secondary
                font.family: Theme.monospacedDigitFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                text: row.timeText
                textFormat: Text.PlainText
            }
        }
    }

    // One listening local server: open, copy and stop.
    component LocalhostServerRow: Item {
        id: serverRow

        required property var server
        readonly property string address: "http://localhost:" + serverRow.server.port

        objectName: "serverRow"
        width: card.width
        height: 34
        ListView.onRemove: serverMotion.leave()
        Component.onCompleted: serverMotion.enter()

        transform: Translate {
            y: serverMotion.offset
        }

        RowMotion {
            id: serverMotion

            // After a stop the next row's buttons stay where the pointer is.
            holdsPlace: serverList.isHovered
            row: serverRow
        }

        StatusTag {
            id: liveTag

            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("LIVE")
            tint: root.systemGreen
        }
        PressableButton {
            anchors.left: liveTag.right
            anchors.leftMargin: 8
            anchors.right: copyButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            height: 34
            pressedScale: 1
            ToolTip.delay: 700
            ToolTip.text: qsTr("Open %1").arg(serverRow.address)
            ToolTip.visible: hovered
            onClicked: root.localhost.open(serverRow.server)

            contentItem: Row {
                spacing: 6

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    text: "localhost:" + serverRow.server.port
                    textFormat: Text.PlainText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.secondary
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.round(11.5)
                    text: serverRow.server.command
                    textFormat: Text.PlainText
                }
            }
        }
        HeaderIconButton {
            id: copyButton

            objectName: "copyButton"
            anchors.right: stopButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            help: qsTr("Copy %1").arg(serverRow.address)
            systemImage: "doc.on.doc"
            onClicked: root.localhost.copyURL(serverRow.server)
        }
        HeaderIconButton {
            id: stopButton

            objectName: "stopButton"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            help: qsTr("Stop PID %1").arg(serverRow.server.pid)
            systemImage: "xmark.circle"
            onClicked: {
                if (root.localhost.asksBeforeStopping(serverRow.server))
                    confirmation.open();
                else
                    root.localhost.stop(serverRow.server);
            }
        }
        Dialog {
            id: confirmation

            objectName: "stopConfirmation"
            anchors.centerIn: Overlay.overlay
            closePolicy: Popup.CloseOnEscape
            modal: true
            padding: 16
            topPadding: 18
            width: Math.min(300, root.width - 24)

            background: Rectangle {
                border.color: Qt.rgba(1, 1, 1, 0.12)
                border.width: 1
                color: Qt.rgba(40 / 255, 40 / 255, 42 / 255, 1)
                radius: 12
            }

            Overlay.modal: CardDim {}

            // The process name comes from outside: shown as plain text.
            contentItem: Column {
                spacing: 6

                Text {
                    width: parent.width
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Stop %1 on port %2?").arg(serverRow.server.command).arg(serverRow.server.port)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    color: Theme.primary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("This looks like a database or model server. Stopping it can lose unsaved data.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
            footer: Row {
                bottomPadding: 14
                leftPadding: 16
                rightPadding: 16
                spacing: 8

                AlertButton {
                    objectName: "stopCancelButton"
                    width: (confirmation.width - 40) / 2
                    fill: Theme.primaryAt(0.14)
                    text: qsTr("Cancel")
                    onClicked: confirmation.close()
                }
                AlertButton {
                    objectName: "stopConfirmButton"
                    width: (confirmation.width - 40) / 2
                    fill: root.systemRed
                    text: qsTr("Stop")
                    onClicked: {
                        confirmation.close();
                        root.localhost.stop(serverRow.server);
                    }
                }
            }
        }
    }

    // The system's green, red and blue in the dark scheme the panel is drawn in.
    readonly property color systemGreen: Qt.rgba(48 / 255, 209 / 255, 88 / 255, 1)
    readonly property color systemRed: Qt.rgba(255 / 255, 69 / 255, 58 / 255, 1)
    readonly property color accent: Qt.rgba(10 / 255, 132 / 255, 255 / 255, 1)

    function toneColour(tone: string): color {
        switch (tone) {
        case "done":
            return root.systemGreen;
        case "failed":
            return root.systemRed;
        case "building":
            return Theme.varneloAmber;
        }
        return Theme.secondary;
    }

    // The running list ticks every second, the history every 30 s. Each starts from the
    // moment its rows appear, so the first ages and elapsed times are measured from then.
    Timer {
        id: secondTick

        property date now: new Date()

        interval: 1000
        repeat: true
        running: root.visible && activeList.visible && activeList.count > 0
        onRunningChanged: {
            if (secondTick.running)
                secondTick.now = new Date();
        }
        onTriggered: secondTick.now = new Date()
    }
    Timer {
        id: historyTick

        property date now: new Date()

        interval: 30000
        repeat: true
        running: root.visible && historyList.visible && historyRows.count > 0
        onRunningChanged: {
            if (historyTick.running)
                historyTick.now = new Date();
        }
        onTriggered: historyTick.now = new Date()
    }

    Column {
        id: card

        x: 6
        y: 6
        width: root.width - 12
        spacing: 2

        move: LayoutMove {}

        // ---- Deploys ----
        SectionHeader {
            visible: root.showsDeploys
            title: qsTr("Deploys")

            HeaderIconButton {
                objectName: "checkNowButton"
                visible: root.isEnabled
                help: qsTr("Check now")
                systemImage: "arrow.clockwise"
                onClicked: root.deploys.checkNow()
            }
            HeaderIconButton {
                help: qsTr("Deploy Settings")
                systemImage: "gearshape"
                onClicked: root.showSettings("deploys")
            }
            PillToggle {
                id: watchToggle

                objectName: "watchToggle"
                anchors.verticalCenter: parent.verticalCenter
                checked: root.isEnabled
                tint: root.accent
                // Its label is not drawn, but a screen reader says it.
                Accessible.checkable: true
                Accessible.checked: root.isEnabled
                Accessible.name: qsTr("Watch deploys")
                Accessible.role: Accessible.CheckBox
                ToolTip.delay: 700
                ToolTip.text: root.isEnabled ? qsTr("Stop watching deploys") : qsTr("Watch deploys")
                ToolTip.visible: toggleHover.hovered
                onToggled: {
                    const wanted = watchToggle.checked;
                    // The state decides what is shown; the store runs the Deploys switch.
                    watchToggle.checked = Qt.binding(() => root.isEnabled);
                    if (root.store !== null)
                        root.store.setSwitch("coolifyDeploys", wanted);
                    else
                        root.deploys.setEnabled(wanted);
                }

                HoverHandler {
                    id: toggleHover
                }
            }
        }
        EmptyNote {
            visible: root.showsDeploys && !root.isEnabled
            text: qsTr("Not watching deploys.")
        }
        Row {
            visible: root.showsDeploys && root.isEnabled && !root.deploys.hasConfiguredPlatforms
            spacing: 6

            EmptyNote {
                width: implicitWidth
                text: qsTr("No platforms connected.")
            }
            CardLinkButton {
                objectName: "connectButton"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Connect")
                onClicked: root.showSettings("deploys")
            }
        }
        Column {
            id: deploysContent

            readonly property bool isShown: root.showsDeploys && root.isEnabled && root.deploys.hasConfiguredPlatforms

            visible: deploysContent.isShown
            width: card.width
            spacing: 2

            move: LayoutMove {}

            Repeater {
                model: deploysContent.isShown ? root.deploys.errors : []

                delegate: Item {
                    id: errorRow

                    required property deployErrorLine modelData

                    width: card.width
                    height: errorText.implicitHeight

                    ErrorText {
                        id: errorText

                        anchors.left: parent.left
                        anchors.right: settingsButton.left
                        anchors.rightMargin: 6
                        text: errorRow.modelData.text
                    }
                    CardLinkButton {
                        id: settingsButton

                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.baseline: errorText.baseline
                        text: qsTr("Settings")
                        onClicked: root.showSettings("deploys")
                    }
                }
            }
            EmptyNote {
                visible: !root.deploys.hasLoaded
                text: qsTr("Checking…")
            }
            EmptyNote {
                visible: root.deploys.hasLoaded && root.deploys.deployments.length === 0 && root.deploys.errors.length === 0
                text: qsTr("No deploys running.")
            }
            RowList {
                id: activeList

                objectName: "activeList"
    
                model: KeyedRowModel {
                    rows: deploysContent.isShown && root.deploys.hasLoaded ? root.deploys.deployments : []
                }
                delegate: DeploymentRow {
                    required property deploymentRowData row

                    deployment: row
                    now: secondTick.now
                }
            }

            // The recent deploys, behind their header.
            PressableButton {
                id: historyHeader

                // Shown in a window that is itself shown: an item keeps its own visible
                // while the panel it stands in is hidden.
                readonly property bool isOnScreen: historyHeader.visible && historyHeader.Window.window !== null && historyHeader.Window.window.visible
                // Set once the card is made: while it is being made, the header passes
                // through states it never shows (in the window before its section is hidden).
                property bool isMade: false

                objectName: "historyHeader"
                width: card.width
                height: 30
                pressedScale: 1
                ToolTip.delay: 700
                ToolTip.text: root.deploys.isHistoryExpanded ? qsTr("Hide recent deploys") : qsTr("Show recent deploys")
                ToolTip.visible: historyHeader.hovered
                onClicked: root.deploys.setHistoryExpanded(!root.deploys.isHistoryExpanded)
                // The watch state reloads the history only while a header shows it, and
                // loads it when one comes on screen.
                onIsOnScreenChanged: {
                    if (historyHeader.isMade)
                        root.deploys.setHistoryShown(historyHeader, historyHeader.isOnScreen);
                }
                Component.onCompleted: {
                    historyHeader.isMade = true;
                    root.deploys.setHistoryShown(historyHeader, historyHeader.isOnScreen);
                }
                Component.onDestruction: root.deploys.setHistoryShown(historyHeader, false)

                contentItem: Item {
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Math.round(12.5)
                        text: qsTr("Last %1 deploys").arg(5)
                        textFormat: Text.PlainText
                    }
                    SymbolIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.tertiary
                        name: "chevron.down"
                        rotation: root.deploys.isHistoryExpanded ? 180 : 0
                        size: 8

                        Behavior on rotation {
                            MotionAnimation {
                                spring: Motion.layout
                            }
                        }
                    }
                }
            }
            Column {
                id: historyList

                readonly property bool hasContent: root.deploys.recentDeployments.length > 0 || root.deploys.historyFailureLines.length > 0

                visible: root.deploys.isHistoryExpanded
                width: card.width

                move: LayoutMove {}

                RowList {
                    id: historyRows

                    objectName: "historyList"

                    model: KeyedRowModel {
                        rows: historyList.visible ? root.deploys.recentDeployments : []
                    }
                    delegate: DeploymentRow {
                        required property deploymentRowData row

                        deployment: row
                        now: historyTick.now
                    }
                }
                EmptyNote {
                    visible: !historyList.hasContent
                    text: root.deploys.isLoadingHistory ? qsTr("Loading…") : qsTr("No finished deploys yet.")
                }
                Repeater {
                    model: historyList.visible ? root.deploys.historyFailureLines : []

                    delegate: ErrorText {
                        required property string modelData

                        width: card.width
                        text: modelData
                    }
                }
            }
        }

        // ---- Localhost ----
        SectionHeader {
            visible: root.showsLocalhost && root.localhost !== null
            title: qsTr("Localhost")

            HeaderIconButton {
                help: qsTr("Scan Localhost")
                systemImage: "arrow.clockwise"
                onClicked: root.localhost.scan()
            }
        }
        ErrorText {
            visible: root.showsLocalhost && root.hasLocalhostError
            width: card.width
            maximumLineCount: 3
            elide: Text.ElideRight
            text: root.hasLocalhostError ? root.localhost.lastError : ""
        }
        RowList {
            id: serverList

            objectName: "serverList"

            model: KeyedRowModel {
                rows: root.showsLocalhost && root.localhost !== null && !root.hasLocalhostError ? root.localhost.servers : []
            }
            delegate: LocalhostServerRow {
                required property var row

                server: row
            }
        }
        EmptyNote {
            visible: root.showsLocalhost && root.localhost !== null && !root.hasLocalhostError && root.localhost.servers.length === 0
            text: root.localhost !== null && root.localhost.isLoading ? qsTr("Scanning…") : qsTr("No local servers running.")
        }
    }
}
