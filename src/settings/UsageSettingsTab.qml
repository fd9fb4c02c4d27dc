pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Varnelo.Core
import Varnelo.Look
import Varnelo.Usage
import Varnelo.Settings

// The Usage page: the connected accounts, the logins found on this machine with Connect
// and "Connect all N", a group that makes a new labelled profile and signs it in, and
// the switch of the usage badge. Its state lives in UsageSettings and the monitor.
Item {
    id: root

    readonly property UsageSettings settings: settings

    UsageSettings {
        id: settings

        monitor: UsageMonitor
    }

    SettingsPane {
        anchors.fill: parent
        title: "Usage"
        subtitle: "Claude and Codex plan limits, read through the logins Claude Code and Codex already have. Varnelo never sees your tokens.\nBeta: Relies on the Claude Code and Codex CLIs, so it may break when they update."

        SettingsGroup {
            objectName: "connectedGroup"
            width: parent.width
            visible: settings.connectedRows.count > 0
            label: "Connected"

            Repeater {
                model: settings.connectedRows

                delegate: Column {
                    id: connectedItem

                    required property string accountId
                    required property string provider
                    required property string label
                    required property string caption
                    required property bool showsSignIn
                    required property string toolMissing
                    required property url installPage
                    required property int index

                    width: parent ? parent.width : 0

                    RowDivider {
                        visible: connectedItem.index > 0
                    }
                    ConnectedAccountRow {
                        width: parent.width
                        settings: root.settings
                        accountId: connectedItem.accountId
                        provider: connectedItem.provider
                        storedLabel: connectedItem.label
                        caption: connectedItem.caption
                        showsSignIn: connectedItem.showsSignIn
                        toolMissing: connectedItem.toolMissing
                        installPage: connectedItem.installPage
                    }
                }
            }
        }

        SettingsGroup {
            objectName: "foundGroup"
            width: parent.width
            visible: settings.found.length > 0
            label: "Found on this computer"

            Repeater {
                model: settings.found

                delegate: Column {
                    id: foundItem

                    required property var modelData
                    required property int index

                    width: parent ? parent.width : 0

                    RowDivider {
                        visible: foundItem.index > 0
                    }
                    SettingsRow {
                        objectName: "foundRow"
                        title: foundItem.modelData.label
                        caption: foundItem.modelData.location

                        PushButton {
                            objectName: "connectButton"
                            text: "Connect"
                            onClicked: settings.connectFound(foundItem.modelData.id)
                        }
                    }
                }
            }
            RowDivider {
                visible: settings.found.length >= 2
            }
            SettingsRow {
                objectName: "connectAllRow"
                visible: settings.found.length >= 2
                title: "Connect all " + settings.found.length

                PushButton {
                    objectName: "connectAllButton"
                    text: "Connect all"
                    onClicked: settings.connectAll()
                }
            }
        }

        SettingsGroup {
            width: parent.width
            label: "Add an account"

            SettingsRow {
                title: "Service"

                Row {
                    width: 220
                    spacing: 0

                    Repeater {
                        model: [
                            {
                                value: "claude",
                                title: "Claude"
                            },
                            {
                                value: "codex",
                                title: "ChatGPT (Codex)"
                            }
                        ]

                        delegate: Rectangle {
                            id: segment

                            required property var modelData

                            function choose() {
                                settings.provider = segment.modelData.value;
                            }

                            objectName: "service_" + segment.modelData.value
                            width: 110
                            height: 24
                            radius: 6
                            color: settings.provider === segment.modelData.value ? Theme.primaryAt(0.2) : Theme.primaryAt(0.06)
                            border.width: 1
                            border.color: Theme.primaryAt(0.12)
                            activeFocusOnTab: true
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: segment.modelData.title
                            Accessible.checked: settings.provider === segment.modelData.value
                            Accessible.onPressAction: segment.choose()
                            Keys.onEnterPressed: segment.choose()
                            Keys.onReturnPressed: segment.choose()
                            Keys.onSpacePressed: segment.choose()

                            Text {
                                anchors.centerIn: parent
                                color: Theme.primary
                                font.pixelSize: 12
                                text: segment.modelData.title
                                textFormat: Text.PlainText
                            }
                            FocusRing {
                                radius: 8
                                shown: segment.activeFocus
                            }
                            TapHandler {
                                onTapped: segment.choose()
                            }
                        }
                    }
                }
            }
            RowDivider {}
            SettingsRow {
                objectName: "labelRow"
                title: "Label"
                caption: settings.newAccountCaption

                Row {
                    spacing: 8

                    TextField {
                        objectName: "newLabelInput"
                        width: 140
                        // More than any label kept, so an over-long paste is refused with
                        // a message, never cut to fit without a word.
                        maximumLength: 65536
                        placeholderText: "personal"
                        text: settings.label
                        Accessible.name: "Label"
                        onTextEdited: settings.label = text
                        onAccepted: settings.createAccount()
                    }
                    PushButton {
                        objectName: "createButton"
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: settings.canCreate
                        text: settings.signInTitle
                        onClicked: settings.createAccount()
                    }
                }
            }
        }

        SettingsGroup {
            width: parent.width
            label: StatusItemHome.title

            SettingsRow {
                title: "Show % near a limit"
                caption: "Appears next to the icon when any account passes 80%."

                SettingsToggle {
                    objectName: "badgeToggle"
                    label: "Show % near a limit"
                    isOn: UsageMonitor.menuBarBadgeEnabled
                    onFlipped: wanted => UsageMonitor.menuBarBadgeEnabled = wanted
                }
            }
        }
    }

    component ConnectedAccountRow: Item {
        id: row

        required property UsageSettings settings
        required property string accountId
        required property string provider
        required property string storedLabel
        required property string caption
        required property bool showsSignIn
        required property string toolMissing
        required property url installPage

        objectName: "accountRow"
        implicitHeight: Math.max(44, texts.implicitHeight + 18)

        // A new stored label (after a rename here or elsewhere) replaces the typed text.
        onStoredLabelChanged: labelField.text = row.storedLabel

        ProviderMark {
            id: mark

            objectName: "accountMark"
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            provider: row.provider
            size: 24
        }

        Column {
            id: texts

            anchors.left: mark.right
            anchors.leftMargin: 10
            anchors.right: buttons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            TextField {
                id: labelField

                objectName: "accountLabelInput"
                width: parent.width
                maximumLength: 65536
                padding: 0
                background: null
                color: Theme.primary
                font.pixelSize: 13
                font.weight: Font.Medium
                placeholderText: "Label"
                text: row.storedLabel
                Accessible.name: "Label"
                onAccepted: {
                    if (!row.settings.commitLabel(row.accountId, labelField.text))
                        labelField.text = row.storedLabel;
                }
            }
            Text {
                objectName: "accountCaption"
                width: parent.width
                color: Theme.secondary
                font.pixelSize: 12 // 11.5, rounded to whole pixels
                elide: Text.ElideMiddle
                maximumLineCount: 1
                text: row.settings.labelErrorAccount === row.accountId && row.settings.labelError !== "" ? row.settings.labelError : row.caption
                textFormat: Text.PlainText
            }
            // What the panel's card says of a tool not on this machine, with its setup page.
            Row {
                visible: row.toolMissing.length > 0
                spacing: 6

                Text {
                    objectName: "toolMissingText"
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.secondary
                    font.pixelSize: 12
                    text: row.toolMissing
                    textFormat: Text.PlainText
                }
                LinkButton {
                    objectName: "installLink"
                    anchors.verticalCenter: parent.verticalCenter
                    fontSize: 12
                    text: "Get it"
                    onClicked: SettingsServices.openLink(row.installPage)
                }
            }
        }

        Row {
            id: buttons

            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            PushButton {
                objectName: "signInButton"
                visible: row.showsSignIn
                text: "Sign in"
                onClicked: row.settings.signIn(row.accountId)
            }
            PushButton {
                objectName: "removeButton"
                text: "Remove"
                onClicked: row.settings.remove(row.accountId)
            }
        }
    }
}
