/*
 * Drives the add-account screens of the codes panel: which screen shows, its message and notice,
 * whether work is running, and the import model that a Google export fills. A single account goes
 * to the confirm screen and is added to the store at once; batches from the camera, a chosen image
 * or a captured window collect in an ImportReviewModel until it is complete, and the review screen
 * then saves the selection in the background. Each async source first checks canStartSource,
 * raises the presentation depth while a picker is up, decodes off the main thread, and after each
 * await checks that the flow still exists before touching its state. The presenter, when it
 * implements GoogleImportPresenting, shows the panel and the camera window.
 */
#include "codes/adding/AddAccountFlow.h"

#include "codes/adding/AddAccountRouter.h"
#include "codes/adding/GoogleImportPresenting.h"
#include "codes/adding/QRDecoder.h"
#include "codes/adding/WindowQRCapture.h"
#include "codes/model/Logging.h"
#include "codes/model/OTPImportError.h"
#include "codes/store/CodesAddFailure.h"
#include "codes/store/CodesAddProgress.h"
#include "codes/store/CodesPresentation.h"
#include "codes/store/CodesStore.h"
#include "platform/Cancellation.h"
#include "platform/ImageFilePicker.h"
#include "platform/Preferences.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QtConcurrent>

namespace {

// An import error's own message is shown; any other exception reads as "not an OTP code".
QString routingFailureText(const std::exception &error)
{
    if (const auto *importError = dynamic_cast<const OTPImportError *>(&error))
        return importError->message();
    return OTPImportError::text(OTPImportError::Kind::notAnOTPCode);
}

// True only for NothingCaptured, so a blank capture is reported as a failed capture rather than an
// unreadable image.
bool isNothingCaptured(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const WindowQRCapture::NothingCaptured &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

AddAccountFlow::AddAccountFlow(CodesStore &store, CodesPresentation &presentation, QObject *presenter,
                               Preferences &preferences, WindowCapture &windowCapture, ImageFilePicker &imagePicker,
                               Clock &clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_presentation(presentation)
    , m_presenter(presenter)
    , m_preferences(preferences)
    , m_windowCapture(windowCapture)
    , m_imagePicker(imagePicker)
    , m_clock(clock)
    , m_importProgress(new CodesAddProgress(this))
{
    // The progress object is a child of the flow; its changes are passed on as
    // importProgressChanged.
    connect(m_importProgress, &CodesAddProgress::changed, this, &AddAccountFlow::importProgressChanged);
}

AddAccountFlow::~AddAccountFlow() = default;

QString AddAccountFlow::importProgress() const
{
    return m_importProgress->text();
}

bool AddAccountFlow::canStartSource() const
{
    // A source can start only on the sources screen, with no work running and nothing presented
    // over it (depth 0).
    return m_screen == Screen::sources && !m_isWorking && m_presentation.depth < 1;
}

QString AddAccountFlow::screenName() const
{
    switch (m_screen) {
    case Screen::closed:
        return {};
    case Screen::confirm:
        return QStringLiteral("confirm");
    case Screen::sources:
        return QStringLiteral("sources");
    case Screen::manualEntry:
        return QStringLiteral("manualEntry");
    case Screen::importReview:
        return QStringLiteral("importReview");
    }
    return {};
}

// Emits only when the answer really changes; every setter that moves one of its three inputs calls
// this.
void AddAccountFlow::refreshCanStartSource()
{
    const bool can = canStartSource();
    if (can == m_canStartSource)
        return;
    m_canStartSource = can;
    Q_EMIT canStartSourceChanged();
}

// Null when the presenter is gone or does not implement GoogleImportPresenting; each caller then
// skips the step.
GoogleImportPresenting *AddAccountFlow::presenter() const
{
    return m_presenter ? qobject_cast<GoogleImportPresenting *>(m_presenter.data()) : nullptr;
}

void AddAccountFlow::setScreen(Screen screen, const OTPAccount &account)
{
    // Only the confirm screen keeps an account; any other screen stores an empty one, so leaving
    // confirm always counts as a change.
    const OTPAccount shown = screen == Screen::confirm ? account : OTPAccount();
    if (m_screen == screen && m_confirmAccount == shown)
        return;
    m_screen = screen;
    m_confirmAccount = shown;
    Q_EMIT screenChanged();
    refreshCanStartSource();
}

void AddAccountFlow::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void AddAccountFlow::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void AddAccountFlow::setIsWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    Q_EMIT isWorkingChanged();
    refreshCanStartSource();
}

void AddAccountFlow::setImportModel(ImportReviewModel *model)
{
    if (m_importModel == model)
        return;
    ImportReviewModel *old = m_importModel;
    m_importModel = model;
    Q_EMIT importModelChanged();
    // The camera window may still hold it until its own turn of the event loop.
    if (old)
        old->deleteLater();
}

void AddAccountFlow::raisePresentation()
{
    // Paired with lowerPresentation; each async source lowers the depth after its await, unless
    // the flow is gone by then.
    ++m_presentation.depth;
    refreshCanStartSource();
}

void AddAccountFlow::lowerPresentation()
{
    --m_presentation.depth;
    refreshCanStartSource();
}

void AddAccountFlow::show(Screen screen)
{
    // Going to confirm or manual entry, or back to sources from the review, drops the pending
    // import; showing sources again from sources keeps a scan in progress.
    if (screen == Screen::confirm || screen == Screen::manualEntry ||
        (screen == Screen::sources && m_screen == Screen::importReview))
        discardPendingImport();
    setScreen(screen);
    setMessage({});
}

void AddAccountFlow::showConfirm(const OTPAccount &account)
{
    discardPendingImport();
    setScreen(Screen::confirm, account);
    setMessage({});
}

void AddAccountFlow::close()
{
    discardPendingImport();
    setScreen(Screen::closed);
    setMessage({});
}

// The camera window is closed only when there was an import to drop.
void AddAccountFlow::discardPendingImport()
{
    if (!m_importModel)
        return;
    setImportModel(nullptr);
    if (auto *shown = presenter())
        shown->closeCamera();
}

ImportReviewModel *AddAccountFlow::activeImportModel()
{
    // A new model is made when there is none or the current one is complete, so a finished batch
    // is never added to.
    if (!m_importModel || m_importModel->isComplete())
        setImportModel(new ImportReviewModel(this));
    return m_importModel;
}

void AddAccountFlow::add(const OTPAccount &account)
{
    // A label too long to keep is refused before the store is touched; its refusal text becomes
    // the message.
    if (const std::optional<QString> refusal = account.tooLongLabel()) {
        setMessage(*refusal);
        return;
    }
    CodesAddResult result;
    try {
        result = m_store.add({account});
    } catch (const std::exception &error) {
        qCWarning(lcCodes) << "Couldn't add an account:" << error.what();
        setMessage(saveFailedText);
        return;
    }
    // Any skipped account means the single account was already stored.
    if (result.skipped > 0) {
        setMessage(duplicateText);
        return;
    }
    // The search is cleared and the flow closed only after a successful add; every failure above
    // leaves the screen open with its message.
    m_store.setSearchText({});
    close();
}

void AddAccountFlow::moveFromGoogle()
{
    if (!canStartSource())
        return;
    setMessage({});
    // Without a camera the export can only come from a photo or screenshot of it, as the
    // card says: a camera window would only say there is no camera.
    if (!hasCamera()) {
        chooseImage();
        return;
    }
    scanWithCamera();
}

void AddAccountFlow::scanWithCamera()
{
    if (!canStartSource())
        return;
    setMessage({});
    ImportReviewModel *model = activeImportModel();
    if (auto *shown = presenter())
        shown->showCamera(model);
}

void AddAccountFlow::scanned(const QString &payload)
{
    // Payloads are taken only on the sources screen while an import model exists; once the model
    // reports itself complete, the review opens.
    if (m_screen != Screen::sources || !m_importModel)
        return;
    m_importModel->ingest(payload);
    if (m_importModel->isComplete())
        finishScanning();
}

void AddAccountFlow::receive(const MigrationBatch &batch)
{
    // Adds the batch unless the model is already complete; an incomplete model keeps the camera
    // window up for more.
    ImportReviewModel *model = activeImportModel();
    if (!model->isComplete())
        model->ingestValidBatch(batch);
    if (model->isComplete()) {
        finishScanning();
        return;
    }
    if (auto *shown = presenter())
        shown->showCamera(model);
}

void AddAccountFlow::finishScanning()
{
    // The review screen is set first, then the camera closes, then the panel opens on the Codes
    // tab.
    show(Screen::importReview);
    if (auto *shown = presenter())
        shown->closeCamera();
    returnToCodesTab();
}

void AddAccountFlow::returnToCodesTab()
{
    auto *shown = presenter();
    if (!shown)
        return;
    // The tab is stored before the panel is shown, so it opens on Codes.
    m_preferences.setString(selectedTabKey, codesTab);
    shown->showPanel();
}

void AddAccountFlow::cameraClosed()
{
    // A closed camera drops an unfinished import; a complete one stays for review.
    if (!m_importModel || !m_importModel->isComplete())
        setImportModel(nullptr);
}

void AddAccountFlow::panelHidden()
{
    // Hiding the panel ends an open review; the other screens survive it.
    if (m_screen == Screen::importReview)
        close();
}

QCoro::Task<> AddAccountFlow::importReviewed()
{
    if (m_screen != Screen::importReview || !m_importModel || m_isWorking)
        co_return;
    // Both are watched across the await: the flow may be destroyed, and the model replaced, while
    // the save runs.
    QPointer<AddAccountFlow> self(this);
    QPointer<ImportReviewModel> model = m_importModel;
    // A label typed into the review that is too long to keep stops the whole import, said
    // where it was typed, before anything is saved.
    for (const OTPAccount &account : m_importModel->selectedAccounts()) {
        if (const std::optional<QString> refusal = account.tooLongLabel()) {
            setMessage(*refusal);
            co_return;
        }
    }
    setMessage({});
    setIsWorking(true);
    CodesAddResult result;
    std::optional<QString> failure;
    try {
        // Saves off the main thread, reporting through the progress object; the store may throw a
        // CodesAddFailure carrying how many were saved.
        auto adding = m_store.addInBackground(m_importModel->selectedAccounts(), m_importProgress);
        result = co_await adding;
    } catch (const CodesAddFailure &stopped) {
        qCWarning(lcCodes) << "Couldn't import every reviewed account:" << stopped.saved() << "of" << stopped.total()
                           << "saved";
        // A stop partway shows the save-failed text followed by the store's own detail.
        failure = saveFailedText + QStringLiteral(". ") + stopped.detail();
    } catch (const std::exception &error) {
        qCWarning(lcCodes) << "Couldn't import the reviewed accounts:" << error.what();
        failure = saveFailedText;
    }
    // If the flow was destroyed during the save, nothing more is touched, not even the working
    // flag.
    if (!self)
        co_return;
    setIsWorking(false);
    // The review counts as still open only on the same screen with the same model; otherwise a
    // failure goes to the notice, which does not depend on the review screen.
    const bool reviewOpen = m_screen == Screen::importReview && m_importModel && m_importModel == model;
    if (failure) {
        if (reviewOpen)
            setMessage(*failure);
        else
            setNotice(*failure);
        co_return;
    }
    m_store.setSearchText({});
    if (reviewOpen)
        close();
    // The summary is set as a notice whether or not the review was still open to close.
    setNotice(ImportReviewModel::summary(result));
}

void AddAccountFlow::startImportReviewed()
{
    importReviewed();
}

QCoro::Task<> AddAccountFlow::chooseImage()
{
    if (!canStartSource())
        co_return;
    setMessage({});
    QPointer<AddAccountFlow> self(this);
    // The depth stays raised while the file picker is up, so no other source can start over it.
    raisePresentation();
    std::optional<QString> chosen;
    try {
        QCoro::Task<std::optional<QString>> choosing = m_imagePicker.chooseImage();
        chosen = co_await std::move(choosing);
    } catch (const std::exception &error) {
        qCWarning(lcCodes) << "The open panel failed:" << error.what();
    }
    if (!self)
        co_return;
    // Lowered before importImage runs, since importImage checks canStartSource again and would
    // return at once with the depth still raised.
    lowerPresentation();
    // A cancelled or failed picker leaves no path and ends the choice quietly.
    if (!chosen)
        co_return;
    QCoro::Task<> importing = importImage(*chosen);
    co_await std::move(importing);
}

QCoro::Task<> AddAccountFlow::importImage(QString path)
{
    if (!canStartSource())
        co_return;
    setMessage({});
    setIsWorking(true);
    QPointer<AddAccountFlow> self(this);
    // The path is copied into the decoder, which runs on a worker thread.
    QCoro::Task<Decoded> decoding = decodeOffMainThread([path] { return QRDecoder::payloadsInImageAt(path); });
    const Decoded decoded = co_await std::move(decoding);
    if (!self)
        co_return;
    // Any exception from decoding reads as an unreadable image.
    if (decoded.error)
        reportIfOnSources(unreadableImageText);
    else
        handle(decoded.payloads);
    setIsWorking(false);
}

QCoro::Task<> AddAccountFlow::scanScreen()
{
    if (!canStartSource())
        co_return;
    setMessage({});
    setIsWorking(true);
    // Working and the depth are both raised while the window picker runs, so no second source can
    // start.
    raisePresentation();
    QPointer<AddAccountFlow> self(this);

    std::unique_ptr<PickedWindow> picked;
    bool cancelled = false;
    bool failed = false;
    try {
        QCoro::Task<std::unique_ptr<PickedWindow>> picking = WindowQRCapture::pickWindow(m_windowCapture, m_clock);
        picked = co_await std::move(picking);
    } catch (const CancelledError &) {
        cancelled = true;
    } catch (const std::exception &error) {
        qCWarning(lcCodes) << "The window picker failed:" << error.what();
        failed = true;
    }
    if (!self)
        co_return;
    lowerPresentation();
    // A cancelled pick ends quietly; a failure, or a pick that ended with no window, is reported
    // as a failed capture.
    if (cancelled || failed || !picked) {
        if (failed || (!cancelled && !picked))
            reportIfOnSources(captureFailedText);
        setIsWorking(false);
        co_return;
    }

    QImage image;
    try {
        QCoro::Task<QImage> capturing = picked->capture();
        image = co_await std::move(capturing);
    } catch (const CancelledError &) {
        cancelled = true;
    } catch (const std::exception &error) {
        qCWarning(lcCodes) << "The window capture failed:" << error.what();
        failed = true;
    }
    if (!self)
        co_return;
    // As with the pick, a cancelled capture is silent and only a failure is reported.
    if (cancelled || failed) {
        if (failed)
            reportIfOnSources(captureFailedText);
        setIsWorking(false);
        co_return;
    }

    QCoro::Task<Decoded> decoding = decodeOffMainThread([image] {
        // A picture of nothing is a screen that could not be read, not a screen without a code.
        if (WindowQRCapture::showsNothing(image))
            throw WindowQRCapture::NothingCaptured();
        return QRDecoder::payloads(image);
    });
    const Decoded decoded = co_await std::move(decoding);
    if (!self)
        co_return;
    // NothingCaptured from the blank check becomes a capture failure; any other decode exception
    // means the image could not be read.
    if (decoded.error)
        reportIfOnSources(isNothingCaptured(decoded.error) ? captureFailedText : unreadableImageText);
    else
        handle(decoded.payloads);
    setIsWorking(false);
}

void AddAccountFlow::startChooseImage()
{
    chooseImage();
}

void AddAccountFlow::startImportImage(const QUrl &url)
{
    // Only local files can be imported; any other URL is ignored.
    if (!url.isLocalFile())
        return;
    importImage(url.toLocalFile());
}

void AddAccountFlow::startScanScreen()
{
    scanScreen();
}

// Runs the decoder on Qt's thread pool and carries any exception back inside the result instead of
// throwing it, so the awaiting coroutine inspects it on the main thread.
QCoro::Task<AddAccountFlow::Decoded> AddAccountFlow::decodeOffMainThread(std::function<QStringList()> decode)
{
    QFuture<Decoded> future = QtConcurrent::run([decode = std::move(decode)] {
        Decoded decoded;
        try {
            decoded.payloads = decode();
        } catch (...) {
            decoded.error = std::current_exception();
        }
        return decoded;
    });
    Decoded decoded = co_await future;
    co_return decoded;
}

void AddAccountFlow::reportIfOnSources(const QString &message)
{
    // Outcomes that arrive after the user left the sources screen are dropped.
    if (m_screen == Screen::sources)
        setMessage(message);
}

void AddAccountFlow::handle(const QStringList &payloads)
{
    // Results reaching a screen other than sources are ignored; an empty list means no QR code was
    // found.
    if (m_screen != Screen::sources)
        return;
    if (payloads.isEmpty()) {
        setMessage(noQRCodeText);
        return;
    }
    std::optional<ScannedPayload> routed;
    try {
        // The router decides between a single account and a batch; its exception is shown as text.
        routed = AddAccountRouter::route(payloads);
    } catch (const std::exception &error) {
        setMessage(routingFailureText(error));
        return;
    }
    if (routed->isSingle()) {
        // A pending import is dropped by showConfirm, camera included, so the panel is brought
        // back onto the Codes tab to show the confirm screen.
        const bool importWasPending = m_importModel != nullptr;
        showConfirm(routed->account());
        if (importWasPending)
            returnToCodesTab();
        return;
    }
    receive(routed->batch());
}

// Accepts only a local file, not a directory, whose MIME type as the database judges it starts
// with "image/"; a PNG file passes, a PDF does not.
bool AddAccountFlow::isImageFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    if (info.isDir())
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return type.isValid() && type.name().startsWith(QLatin1String("image/"));
}
