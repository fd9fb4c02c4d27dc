import QtQuick
import QtQuick.Controls
import Varnelo.Look
import Varnelo.Core
import Varnelo.Codes

// The Codes tab. Which screen shows is the tab state's decision (first run or locked,
// loading, failed; once loaded: the add-account flow's screen, the account being edited,
// the empty screen or the list); this builds the one it names. The add-account flow's
// screens come from its owner through `addScreenContent`; the import review is built
// here once the flow hands in its model.
Item {
    id: root

    required property PanelPresence presence
    readonly property CodesStore store: CodesViewContext.store
    readonly property alias tabState: tabState
    // The flow's current screen, built by the flow's owner; shown while the state says "add".
    property Component addScreenContent: null
    // The pending authenticator import and the flow's message line, for the import review.
    property ImportReviewModel importModel: null
    property string addFlowMessage: ""
    // How far the flow's import has come; empty while none runs.
    property string importProgress: ""
    // Where the list stood when an account's edit screen took its place, so it comes back
    // there rather than at the top (see CodesListView's place properties).
    property var listPlace: null

    // Asks the panel to open the add-account flow on its sources screen.
    signal addAccountRequested
    // The import review's buttons, for the add-account flow.
    signal importCancelled
    signal importRequested

    implicitHeight: screenLoader.item ? (screenLoader.item as Item).implicitHeight : 0

    CodesTabState {
        id: tabState

        context: CodesViewContext
        hasImportModel: root.importModel !== null
    }

    CodesScreenLoader {
        id: screenLoader

        objectName: "codesScreen"
        width: root.width
        sourceComponent: {
            switch (tabState.screen) {
            case "firstRun":
                return firstRunScreen;
            case "locked":
                return lockedScreen;
            case "loading":
                return loadingScreen;
            case "failed":
                return failedScreen;
            case "add":
                return tabState.addScreen === "importReview" ? (root.importModel ? importScreen : null)
                                                            : root.addScreenContent;
            case "edit":
                return editScreen;
            case "empty":
                return emptyScreen;
            case "list":
                return listScreen;
            }
            return null;
        }
    }

    Dialog {
        id: errorAlert

        objectName: "actionErrorAlert"
        anchors.centerIn: parent
        closePolicy: Popup.CloseOnEscape
        modal: true
        padding: 16
        parent: Overlay.overlay
        visible: tabState.actionError !== ""
        width: Math.min(300, root.width - 24)

        onClosed: tabState.dismissError()

        background: Rectangle {
            border.color: Qt.rgba(1, 1, 1, 0.12)
            border.width: 1
            color: Qt.rgba(40 / 255, 40 / 255, 42 / 255, 1)
            radius: 12
        }
        Overlay.modal: CardDim {}
        contentItem: Text {
            objectName: "actionErrorTitle"
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            text: tabState.actionError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: Item {
            implicitHeight: okButton.implicitHeight + 14

            Button {
                id: okButton

                objectName: "actionErrorOk"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.top: parent.top
                text: "OK"

                onClicked: errorAlert.close()

                background: Rectangle {
                    implicitHeight: 28
                    radius: 6
                    color: okButton.down ? Qt.darker(Theme.varneloBlue, 1.2) : Theme.varneloBlue
                }
                contentItem: Text {
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    horizontalAlignment: Text.AlignHCenter
                    text: okButton.text
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    // Qt 6.4's Loader cannot make a bound component, so this file stays unbound and the
    // linter's scope check is off for the screens.
    // qmllint disable unqualified
    Component {
        id: firstRunScreen

        CodesFirstRunView {
            onDone: tabState.finishFirstRun()
        }
    }
    Component {
        id: lockedScreen

        CodesLockedView {
            failure: root.store.unlockFailure

            onUnlock: tabState.unlock()
        }
    }
    Component {
        id: loadingScreen

        Item {
            implicitHeight: busy.implicitHeight + 88

            BusyIndicator {
                id: busy

                objectName: "loadingIndicator"
                anchors.centerIn: parent
                implicitWidth: 20
                implicitHeight: 20
                running: true
            }
            Text {
                objectName: "loadingText"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: busy.bottom
                anchors.topMargin: 10
                color: Theme.secondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                text: "Reading your codes from the login keyring\u2026"
                textFormat: Text.PlainText
            }
        }
    }
    Component {
        id: failedScreen

        CodesFailedView {
            title: root.store.loadFailureMessage
            message: root.store.loadFailureAdvice

            onRetry: tabState.retry()
        }
    }
    Component {
        id: importScreen

        ImportReviewView {
            message: root.addFlowMessage
            model: root.importModel as ImportReviewModel
            progress: root.importProgress

            onCancel: root.importCancelled()
            onImportRequested: root.importRequested()
        }
    }
    Component {
        id: editScreen

        EditAccountView {
            deleteTitle: tabState.deleteTitle
            deleting: tabState.isDeletingDraft
            draft: tabState.draft as AccountDraft

            onCancel: tabState.endEditing()
            onDeleteConfirmed: tabState.deleteAccount(tabState.draft.accountId, tabState.draft.storedDisplayName)
            onSave: tabState.save()
        }
    }
    Component {
        id: emptyScreen

        Column {
            UnreadableNote {
                count: root.store.unreadableCount
                width: root.width
            }
            CodesEmptyView {
                width: root.width

                onAddAccount: root.addAccountRequested()
            }
        }
    }
    Component {
        id: listScreen

        Column {
            // The notice above the list, growing in and out on the layout spring.
            Item {
                id: slot

                property real shown: tabState.showsNotice ? 1 : 0

                width: root.width
                clip: true
                implicitHeight: (notice.implicitHeight + 10) * slot.shown
                opacity: slot.shown

                Behavior on shown {
                    MotionAnimation {
                        spring: Motion.layout
                    }
                }

                CodesNotice {
                    id: notice

                    objectName: "codesNotice"
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    y: 10
                    text: tabState.notice
                }
            }
            UnreadableNote {
                count: root.store.unreadableCount
                width: root.width
            }
            CodesListView {
                id: list

                placeAccountId: root.listPlace ? root.listPlace.accountId : ""
                placeIndex: root.listPlace ? root.listPlace.index : 0
                placeOffset: root.listPlace ? root.listPlace.offset : 0
                presence: root.presence
                width: root.width

                onDeleteConfirmed: (accountId, displayName) => tabState.deleteAccount(accountId, displayName)
                onEditRequested: accountId => {
                    root.listPlace = list.currentPlace();
                    tabState.beginEditing(accountId);
                }
                // Used once: a list made later (after a lock, after adding) starts at the top.
                onPlaceTaken: root.listPlace = null
                onTogglePinRequested: accountId => tabState.togglePin(accountId)
            }
        }
    }

    // qmllint enable unqualified

    // Items of the keyring that could not be read as accounts are left out of the list;
    // this says how many, so none goes missing unremarked (the log names each).
    component UnreadableNote: Item {
        id: note

        property int count: 0

        objectName: "unreadableNote"
        implicitHeight: note.count > 0 ? unreadableText.implicitHeight + 12 : 0
        visible: note.count > 0

        Text {
            id: unreadableText

            objectName: "unreadableText"
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.rightMargin: 14
            y: 8
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 11
            text: note.count === 1 ? "1 item in your login keyring couldn't be read"
                                   : note.count + " items in your login keyring couldn't be read"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
