import QtQuick
import Varnelo.Codes
import Varnelo.Codes.Adding

// The add-account flow's current screen: the sources, the confirm screen, setup-key
// entry or the import review; nothing while the flow is closed. The Codes tab shows it
// while the flow has a screen. Qt 6.4's Loader cannot make a bound component, so this
// file stays unbound and the linter's scope check is off for the screens.
Item {
    id: root

    // The tab's "Move from Google Authenticator" handler, passed on from the sources.
    signal moveFromGoogle

    implicitHeight: screen.item ? (screen.item as Item).implicitHeight : 0

    CodesScreenLoader {
        id: screen

        objectName: "addScreen"
        width: root.width
        focus: true
        sourceComponent: {
            switch (AddAccountFlow.screenName) {
            case "sources":
                return sourcesScreen;
            case "confirm":
                return confirmScreen;
            case "manualEntry":
                return manualScreen;
            case "importReview":
                // The model's type lives in this module, which the flow's module cannot see.
                return AddAccountFlow.importModel ? reviewScreen : null; // qmllint disable type
            }
            return null;
        }
    }

    // qmllint disable unqualified
    Component {
        id: sourcesScreen

        AddAccountView {
            onMoveFromGoogle: root.moveFromGoogle()
        }
    }
    Component {
        id: confirmScreen

        ConfirmAccountView {}
    }
    Component {
        id: manualScreen

        ManualEntryView {}
    }
    Component {
        id: reviewScreen

        ImportReviewView {
            message: AddAccountFlow.message
            model: AddAccountFlow.importModel // qmllint disable type
            progress: AddAccountFlow.importProgress

            onCancel: AddAccountFlow.close()
            onImportRequested: AddAccountFlow.startImportReviewed()
        }
    }

    // qmllint enable unqualified
}
