#pragma once

#include "codes/model/ImportReviewModel.h"
#include "codes/model/OTPAccount.h"
#include "platform/ProvidedSingleton.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>

class Clock;
class CodesAddProgress;
class CodesPresentation;
class CodesStore;
class GoogleImportPresenting;
class ImageFilePicker;
struct MigrationBatch;
class Preferences;
class WindowCapture;

// The one main-thread object behind every way of adding an authenticator account:
// which add screen shows, the one-line error of those screens, and the authenticator
// export being assembled. It reads QR codes from an image file and from a window
// picked on screen itself, and coordinates the camera through the camera-scan window.
// Every QR result is routed the same way: one account goes to the confirm screen, an
// export to the import review.
//
// A result that arrives after the user left the source list is dropped. No two
// sources run at once: while an image or window is read, or while a system window
// (the open panel, the window picker) is up, no source starts.
class AddAccountFlow : public QObject, public ProvidedSingleton<AddAccountFlow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    // The screen by name, for the views: "", "confirm", "sources", "manualEntry" or
    // "importReview".
    Q_PROPERTY(QString screenName READ screenName NOTIFY screenChanged)
    // The account of the confirm screen; empty on every other screen.
    Q_PROPERTY(OTPAccount confirmAccount READ confirmAccount NOTIFY screenChanged)
    // Empty while there is none.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    // How far this flow's import has come ("Importing 120 of 300…"); empty while none runs.
    Q_PROPERTY(QString importProgress READ importProgress NOTIFY importProgressChanged)
    Q_PROPERTY(ImportReviewModel *importModel READ importModel NOTIFY importModelChanged)
    // Empty while there is none.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool canStartSource READ canStartSource NOTIFY canStartSourceChanged)
    // Whether the machine has a camera to hold a phone up to, asked again on every change of
    // screen (a camera may be plugged in between).
    Q_PROPERTY(bool hasCamera READ hasCamera NOTIFY screenChanged)

public:
    enum class Screen {
        closed,       // no add screen: the Codes tab shows the account list
        confirm,      // confirm one scanned account (confirmAccount) before adding it
        sources,      // the source list
        manualEntry,  // setup-key entry
        importReview, // review of a complete authenticator export
    };
    Q_ENUM(Screen)

    static inline const QString saveFailedText = QStringLiteral("Couldn't save the account to the login keyring");
    static inline const QString duplicateText = QStringLiteral("Already in Varnelo");
    static inline const QString unreadableImageText = QStringLiteral("Couldn't read that image");
    static inline const QString captureFailedText = QStringLiteral("Couldn't read the screen");
    static inline const QString noQRCodeText = QStringLiteral("No QR code found");
    static inline const QString selectedTabKey = QStringLiteral("panel.selectedTab");
    static inline const QString codesTab = QStringLiteral("codes");

    // Everything passed in must outlive the flow, except `presenter`: a QObject that
    // implements GoogleImportPresenting, held weakly; calls to it are skipped once it
    // is gone. `clock` times the window picker and should count time asleep.
    AddAccountFlow(CodesStore &store, CodesPresentation &presentation, QObject *presenter, Preferences &preferences,
                   WindowCapture &windowCapture, ImageFilePicker &imagePicker, Clock &clock, QObject *parent = nullptr);
    ~AddAccountFlow() override;

    [[nodiscard]] Screen screen() const { return m_screen; }
    [[nodiscard]] QString screenName() const;
    [[nodiscard]] const OTPAccount &confirmAccount() const { return m_confirmAccount; }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] bool isWorking() const { return m_isWorking; }
    [[nodiscard]] QString importProgress() const;
    [[nodiscard]] ImportReviewModel *importModel() const { return m_importModel; }
    [[nodiscard]] const QString &notice() const { return m_notice; }
    // True only on the source list, while nothing is being read and no system window is up.
    [[nodiscard]] bool canStartSource() const;
    [[nodiscard]] bool hasCamera() const { return m_hasCamera && m_hasCamera(); }
    // How the flow tells whether there is a camera; until it is given, there is none.
    void setCameraPresence(std::function<bool()> hasCamera) { m_hasCamera = std::move(hasCamera); }

    // The views clear the message when the user edits, and the notice when it expires.
    Q_INVOKABLE void clearMessage() { setMessage({}); }
    Q_INVOKABLE void clearNotice() { setNotice({}); }

    // Changes the screen and clears the message. Going to confirm or setup-key entry,
    // or from the review back to the source list, drops a pending import.
    Q_INVOKABLE void show(AddAccountFlow::Screen screen);
    // The two screens the views go to by themselves: the source list (the back buttons
    // of the confirm and setup-key screens) and setup-key entry.
    Q_INVOKABLE void showSources() { show(Screen::sources); }
    Q_INVOKABLE void showManualEntry() { show(Screen::manualEntry); }
    // The confirm screen for `account`.
    Q_INVOKABLE void showConfirm(const OTPAccount &account);
    // Closes the flow, dropping a pending import.
    Q_INVOKABLE void close();
    // Adds one account; on success closes the flow and clears the search text. A store
    // failure or a duplicate leaves the screen showing with its message.
    Q_INVOKABLE void add(const OTPAccount &account);
    // "Move from Google Authenticator": the camera window where there is a camera, else
    // the image chooser; nothing unless a source can start.
    Q_INVOKABLE void moveFromGoogle();
    // Opens the camera window on the pending import.
    Q_INVOKABLE void scanWithCamera();
    // One payload from the camera scanner, applied while the source list shows an import.
    Q_INVOKABLE void scanned(const QString &payload);
    // One export batch decoded from an image or a window.
    void receive(const MigrationBatch &batch);
    // The camera window closed: an incomplete import is dropped.
    Q_INVOKABLE void cameraClosed();
    // The status panel hid: the review and its scanned accounts are abandoned.
    Q_INVOKABLE void panelHidden();
    // Imports the rows selected on the review, saving them off the main thread while
    // the flow is working; on success closes the review and leaves the summary as the
    // notice. A failure, with how many were saved and why the rest were not, shows on
    // the review if it is still open, else as the notice.
    QCoro::Task<> importReviewed();
    Q_INVOKABLE void startImportReviewed();

    // The image and window sources. Each reports its failure in the message and never
    // throws; a cancelled dialog or picker reports nothing. A screen that could not be
    // read (the picker or capture failed, or the picture shows nothing) is reported as
    // such, never as a screen without a code.
    QCoro::Task<> chooseImage();
    QCoro::Task<> importImage(QString path);
    QCoro::Task<> scanScreen();
    // The views start the sources here; each runs until it has reported.
    Q_INVOKABLE void startChooseImage();
    Q_INVOKABLE void startImportImage(const QUrl &url);
    Q_INVOKABLE void startScanScreen();

    // Whether `url` names an image file: the drop target's test.
    [[nodiscard]] Q_INVOKABLE static bool isImageFile(const QUrl &url);

Q_SIGNALS:
    void screenChanged();
    void messageChanged();
    void isWorkingChanged();
    void importProgressChanged();
    void importModelChanged();
    void noticeChanged();
    void canStartSourceChanged();

private:
    // What a decode on a worker thread ended with.
    struct Decoded {
        QStringList payloads;
        std::exception_ptr error;
    };

    [[nodiscard]] GoogleImportPresenting *presenter() const;
    void setScreen(Screen screen, const OTPAccount &account = {});
    void setMessage(const QString &message);
    void setNotice(const QString &notice);
    void setIsWorking(bool working);
    void setImportModel(ImportReviewModel *model);
    void raisePresentation();
    void lowerPresentation();
    void discardPendingImport();
    ImportReviewModel *activeImportModel();
    void finishScanning();
    void returnToCodesTab();
    void handle(const QStringList &payloads);
    void reportIfOnSources(const QString &message);
    QCoro::Task<Decoded> decodeOffMainThread(std::function<QStringList()> decode);

    CodesStore &m_store;
    CodesPresentation &m_presentation;
    QPointer<QObject> m_presenter;
    Preferences &m_preferences;
    WindowCapture &m_windowCapture;
    ImageFilePicker &m_imagePicker;
    Clock &m_clock;

    Screen m_screen = Screen::closed;
    OTPAccount m_confirmAccount;
    QString m_message;
    bool m_isWorking = false;
    ImportReviewModel *m_importModel = nullptr;
    CodesAddProgress *m_importProgress;
    QString m_notice;
    bool m_canStartSource = false;
    std::function<bool()> m_hasCamera;

    void refreshCanStartSource();
};
