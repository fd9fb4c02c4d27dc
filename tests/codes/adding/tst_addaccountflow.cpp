/*
 * Drives AddAccountFlow with a real CodesStore over a gated fake vault, plus the fakes for
 * unlocking, pasteboard, clock, window capture, image chooser and presenter. init builds
 * everything fresh, unlocks the store, links the presenter back to the flow and opens the flow on
 * the source list. Tests feed it several kinds of input: PNG files written into a temporary
 * directory, camera payloads through scanned, and grabs from the fake window capture. They then
 * check the screen, message, notice, import model, presentation depth and the accounts in the
 * store. Coroutine entry points run through startTask and are awaited with QTRY macros, which spin
 * the event loop.
 */
#include "AddingFakes.h"
#include "QRImages.h"
#include "codes/adding/AddAccountFlow.h"
#include "codes/model/OTPAuthURI.h"
#include "codes/store/CodesPresentation.h"
#include "codes/store/CodesStore.h"
#include "codes/store/CodesStoreFakes.h"
#include "platform/KeychainError.h"
#include "platform/Preferences.h"

#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Two distinct time-based key URIs; the Acme one carries the issuer and account name that the
// confirm screen is checked against.
const QString acmeURI = QStringLiteral("otpauth://totp/Acme:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Acme");
const QString initechURI = QStringLiteral("otpauth://totp/Initech:bob?secret=KRSXG5CTMVRXEZLU&issuer=Initech");

using Screen = AddAccountFlow::Screen;

} // namespace

class TestAddAccountFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared with the store, and kept here so tests can gate, fail or limit its saves.
    std::shared_ptr<GatedCodeVault> m_vault;
    std::unique_ptr<FakeUnlocker> m_unlocker;
    std::unique_ptr<FakePasteboard> m_pasteboard;
    std::unique_ptr<FakeClock> m_clock;
    // Each of these is rebuilt by init, so no state leaks from one test into the next.
    std::unique_ptr<CodesStore> m_store;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<FakeWindowCapture> m_capture;
    std::unique_ptr<FakeImagePicker> m_picker;
    std::unique_ptr<FakePresenter> m_presenter;
    // A plain member that lives across tests, so init resets its depth; tests read depth as the
    // count of system windows the flow has up.
    CodesPresentation m_presentation;
    std::unique_ptr<AddAccountFlow> m_flow;
    // Counts files written so far, so each image gets its own name.
    int m_files = 0;

    // An image file holding the codes, side by side.
    QString imageFile(const QStringList &texts)
    {
        // Pre-increment numbers the files image1.png, image2.png and so on, so a second import in
        // one test never overwrites the first file.
        const QString path = m_dir.filePath(QStringLiteral("image%1.png").arg(++m_files));
        // An empty list gives a white picture with no code, which is the "no code" case.
        const QImage image = texts.isEmpty() ? QRImages::blank() : QRImages::codes(texts);
        // Returns an empty path if the PNG could not be written.
        return image.save(path) ? path : QString();
    }

    void importReviewedAndWait()
    {
        // startTask gives an outcome whose finished and error fields the coroutine fills;
        // QTRY_VERIFY keeps processing events until finished turns true or the wait times out.
        auto outcome = startTask(m_flow->importReviewed());
        QTRY_VERIFY(outcome->finished);
        QVERIFY(!outcome->error);
        // The flow must have left its working state once the import is over.
        QVERIFY(!m_flow->isWorking());
    }

    void importAndWait(const QString &path)
    {
        auto outcome = startTask(m_flow->importImage(path));
        QTRY_VERIFY(outcome->finished);
        QVERIFY(!outcome->error);
        QVERIFY(!m_flow->isWorking());
    }

    void scanScreenAndWait()
    {
        // Unlike the two helpers above, this one does not check isWorking; the tests that scan
        // check it themselves.
        auto outcome = startTask(m_flow->scanScreen());
        QTRY_VERIFY(outcome->finished);
        QVERIFY(!outcome->error);
    }

private Q_SLOTS:
    void init()
    {
        m_vault = std::make_shared<GatedCodeVault>();
        m_unlocker = std::make_unique<FakeUnlocker>();
        m_pasteboard = std::make_unique<FakePasteboard>();
        m_clock = std::make_unique<FakeClock>();
        // Default timing is used throughout.
        m_store = std::make_unique<CodesStore>(m_vault, *m_unlocker, *m_pasteboard, *m_clock, CodesStore::Timing{});
        // The store is unlocked and loaded before each test; the locked case in
        // addingKeepsTheScreenOnADuplicateOrAFailure shows adding then fails.
        auto unlocking = startTask(m_store->unlock());
        QTRY_VERIFY(unlocking->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        m_preferences = std::make_unique<Preferences>();
        m_capture = std::make_unique<FakeWindowCapture>();
        m_picker = std::make_unique<FakeImagePicker>();
        m_presenter = std::make_unique<FakePresenter>();
        m_presentation.depth = 0;
        m_flow = std::make_unique<AddAccountFlow>(*m_store, m_presentation, m_presenter.get(), *m_preferences,
                                                  *m_capture, *m_picker, *m_clock);
        // Lets FakePresenter::closeCamera tell the flow its camera window closed, as the real
        // window controller would.
        m_presenter->flow = m_flow.get();
        // Sources start only from the source list, as sourcesStartOnlyFromTheSourceList shows, so
        // every test begins there.
        m_flow->show(Screen::sources);
    }

    void cleanup()
    {
        // The flow goes first, since it was built with the presenter and the store.
        m_flow.reset();
        m_presenter.reset();
        m_store.reset();
    }

    void anImageOfAKeyURILeadsToTheConfirmScreen()
    {
        QSignalSpy working(m_flow.get(), &AddAccountFlow::isWorkingChanged);
        importAndWait(imageFile({acmeURI}));
        QCOMPARE(m_flow->screen(), Screen::confirm);
        QCOMPARE(m_flow->confirmAccount().issuer, QStringLiteral("Acme"));
        QCOMPARE(m_flow->confirmAccount().accountName, QStringLiteral("alice@example.com"));
        QCOMPARE(m_flow->confirmAccount().secret, OTPAuthURI::parse(acmeURI).secret);
        QCOMPARE(m_flow->message(), QString());
        // Two changes: isWorking turns on for the import and back off when it ends.
        QCOMPARE(working.count(), 2);

        // Confirming adds it and closes the flow, clearing the search.
        m_store->setSearchText(QStringLiteral("acme"));
        m_flow->add(m_flow->confirmAccount());
        QCOMPARE(m_flow->screen(), Screen::closed);
        QCOMPARE(m_store->accounts().size(), 1);
        QCOMPARE(m_store->searchText(), QString());
    }

    void imagesThatGiveNoAccountSayWhy_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("message");
        // With an empty list imageFile writes a blank picture.
        QTest::newRow("no code") << QStringList() << "No QR code found";
        QTest::newRow("a web address") << QStringList{"https://example.com/"} << "That QR isn't a 2FA code";
        QTest::newRow("counter-based") << QStringList{"otpauth://hotp/A:b?secret=JBFHX9CSUMMI2IFV"}
                                       << "Counter-based codes aren't supported";
        QTest::newRow("bad key") << QStringList{"otpauth://totp/A:b?secret=1!1"} << "That key isn't valid";
        // An export with no labels: batch 0 of 1 with id 5 and no entries.
        QTest::newRow("export without accounts")
            << QStringList{QRImages::exportCode(0, 1, 5, {})} << "That QR has no accounts in it";
        // A bad key beside plain text is reported as the key error rather than as "isn't a 2FA
        // code", so the OTP error wins.
        QTest::newRow("an OTP error beside plain text")
            << QStringList{"https://x.example", "otpauth://totp/A:b?secret=1!1"} << "That key isn't valid";
    }

    void imagesThatGiveNoAccountSayWhy()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, message);
        importAndWait(imageFile(codes));
        QCOMPARE(m_flow->message(), message);
        // Every failing image leaves the flow on the source list with the reason shown.
        QCOMPARE(m_flow->screen(), Screen::sources);
    }

    void aValidCodeAfterAnotherTextIsRouted()
    {
        // The codes sit left to right, web address first; the later key URI is still found and
        // routed to the confirm screen.
        importAndWait(imageFile({"https://example.com/", acmeURI}));
        QCOMPARE(m_flow->screen(), Screen::confirm);
        QCOMPARE(m_flow->confirmAccount().issuer, QStringLiteral("Acme"));
    }

    void aFileThatIsNoImageCannotBeRead()
    {
        // A .png name with text inside, so the name alone does not make it readable.
        QFile file(m_dir.filePath(QStringLiteral("notes.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image\n");
        file.close();
        importAndWait(file.fileName());
        QCOMPARE(m_flow->message(), QStringLiteral("Couldn't read that image"));
        QCOMPARE(m_flow->screen(), Screen::sources);
    }

    void anExportOfThreeImagesLeadsToTheReviewWithEveryAccount()
    {
        // First batch (index 0) of three in export 42, with two accounts; one batch is not enough
        // to review, so the flow stays on the sources.
        importAndWait(imageFile({QRImages::exportCode(0, 3, 42, {"Alpha:a", "Beta:b"})}));
        QVERIFY(m_flow->importModel());
        QCOMPARE(m_flow->screen(), Screen::sources);
        // The camera window opens on the model for the remaining codes.
        QCOMPARE(m_presenter->cameraModel.data(), m_flow->importModel());
        ImportReviewModel *model = m_flow->importModel();

        // Same export id, second batch: the same model collects it.
        importAndWait(imageFile({QRImages::exportCode(1, 3, 42, {"Gamma:c"})}));
        QCOMPARE(m_flow->importModel(), model);
        QCOMPARE(m_flow->screen(), Screen::sources);
        importAndWait(imageFile({QRImages::exportCode(2, 3, 42, {"Delta:d"})}));

        // The last batch completes the export: rows are 2 + 1 + 1 = 4. The camera closes and the
        // panel is shown once with its tab set to "codes".
        QCOMPARE(m_flow->screen(), Screen::importReview);
        QCOMPARE(m_flow->importModel(), model);
        QVERIFY(model->isComplete());
        QCOMPARE(model->rows().size(), 4);
        QVERIFY(!m_presenter->cameraOpen);
        QCOMPARE(m_presenter->panelShown, 1);
        QCOMPARE(m_preferences->stringValue(AddAccountFlow::selectedTabKey), std::optional(QStringLiteral("codes")));

        // Importing the reviewed rows saves all four, closes the flow, reports "Imported 4" and
        // releases the model.
        importReviewedAndWait();
        QCOMPARE(m_flow->screen(), Screen::closed);
        QCOMPARE(m_store->accounts().size(), 4);
        QCOMPARE(m_flow->notice(), QStringLiteral("Imported 4"));
        QCOMPARE(m_flow->importModel(), nullptr);
    }

    // A label typed into the review is imported whole, or the import is refused with a
    // sentence that says why and saves nothing; it is never cut to fit.
    void aReviewedLabelIsImportedWholeOrRefused_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("refusal");
        // Rows sit at the limit and just past it. The refusal texts name 1024, so they hold only
        // while labelLimit is 1024.
        const int longest = int(OTPAccount::labelLimit);
        QTest::newRow("nickname, the longest") << "nickname" << longest << QString();
        QTest::newRow("nickname, one over")
            << "nickname" << longest + 1 << QStringLiteral("The nickname is too long (over 1024 characters).");
        QTest::newRow("email, the longest") << "accountName" << longest << QString();
        // Far past the limit, to show a long value is refused rather than cut.
        QTest::newRow("email, 40,000") << "accountName" << 40000
                                       << QStringLiteral("The email or username is too long (over 1024 characters).");
    }
    void aReviewedLabelIsImportedWholeOrRefused()
    {
        QFETCH(QString, part);
        QFETCH(int, length);
        QFETCH(QString, refusal);
        // Batch 0 of 1 is complete at once, so the flow goes straight to the review with two rows.
        importAndWait(imageFile({QRImages::exportCode(0, 1, 42, {"Alpha:a", "Beta:b"})}));
        QCOMPARE(m_flow->screen(), Screen::importReview);
        ImportReviewModel *model = m_flow->importModel();
        QVERIFY(model);
        const QString value(length, QLatin1Char('w'));
        // Row 1 is the second entry, Beta; only that row gets the long value.
        if (part == QLatin1String("nickname"))
            model->setRowNickname(1, value);
        else
            model->setRowAccountName(1, value);

        importReviewedAndWait();
        // A refusal keeps the review up with the reason, and neither row is saved.
        if (!refusal.isEmpty()) {
            QCOMPARE(m_flow->screen(), Screen::importReview);
            QCOMPARE(m_flow->message(), refusal);
            QVERIFY(m_store->accounts().isEmpty());
            return;
        }
        QCOMPARE(m_flow->screen(), Screen::closed);
        QCOMPARE(m_store->accounts().size(), 2);
        QStringList stored;
        // Gathers the edited part of every stored account; the full value must be among them,
        // uncut.
        for (const OTPAccount &account : m_store->accounts())
            stored.append(part == QLatin1String("nickname") ? account.nickname : account.accountName);
        QVERIFY2(stored.contains(value), qPrintable(stored.join(QLatin1Char(','))));
    }

    void oneBatchFromAnImageIsCompletedWithTheCamera()
    {
        // One batch of three from an image opens the camera on the model for the other two.
        importAndWait(imageFile({QRImages::exportCode(0, 3, 7, {"A:a"})}));
        QVERIFY(m_presenter->cameraOpen);
        // Batches arriving through scanned join the same model; the second of three still leaves
        // the flow on the sources.
        m_flow->scanned(QRImages::exportCode(1, 3, 7, {"B:b"}));
        QCOMPARE(m_flow->screen(), Screen::sources);
        m_flow->scanned(QRImages::exportCode(2, 3, 7, {"C:c"}));
        // The third completes the export: the flow moves to the review and closes the camera.
        QCOMPARE(m_flow->screen(), Screen::importReview);
        QVERIFY(!m_presenter->cameraOpen);
        // The complete model outlives the camera window for the review.
        QVERIFY(m_flow->importModel());
        QCOMPARE(m_flow->importModel()->rows().size(), 3);
    }

    // "Move from Google Authenticator" goes where the export QR can come from: the camera
    // where there is one, else straight to the image chooser, with no camera window first.
    void movingFromGoogleUsesTheCameraOrElseTheChooser_data()
    {
        QTest::addColumn<bool>("hasCamera");
        QTest::addColumn<bool>("chooses");
        QTest::newRow("camera") << true << false;
        QTest::newRow("no camera, export chosen") << false << true;
        QTest::newRow("no camera, chooser cancelled") << false << false;
    }
    void movingFromGoogleUsesTheCameraOrElseTheChooser()
    {
        QFETCH(bool, hasCamera);
        QFETCH(bool, chooses);
        // Replaces the flow's camera check with the row's answer.
        m_flow->setCameraPresence([hasCamera] { return hasCamera; });
        // Only this row gives the chooser a file; in the others chosen stays empty, which the fake
        // returns as a cancel.
        if (chooses)
            m_picker->chosen = imageFile({QRImages::exportCode(0, 1, 7, {"A:a", "B:b"})});
        m_flow->moveFromGoogle();
        // With a camera the import model is made and the camera opens on it; the chooser is never
        // opened.
        if (hasCamera) {
            QVERIFY(m_presenter->cameraOpen);
            QCOMPARE(m_presenter->cameraModel, m_flow->importModel());
            QCOMPARE(m_picker->opened, 0);
            return;
        }
        // Without a camera the chooser opens once, and no camera window is shown in either case.
        QCOMPARE(m_picker->opened, 1);
        if (chooses) {
            QTRY_COMPARE(m_flow->screen(), Screen::importReview);
            QCOMPARE(m_flow->importModel()->rows().size(), 2);
        }
        QTRY_VERIFY(!m_flow->isWorking());
        QCOMPARE(m_presenter->cameraShown, 0);
        // A cancelled chooser leaves the flow on the sources; a chosen single-batch export reaches
        // the review.
        QCOMPARE(m_flow->screen(), chooses ? Screen::importReview : Screen::sources);
    }

    // While a chooser is up over the panel, the card does nothing.
    void movingFromGoogleWaitsForAnOpenChooser()
    {
        // A held chooser stays open until release, so moveFromGoogle is tried while it is up.
        m_picker->held = true;
        m_flow->startChooseImage();
        QCOMPARE(m_picker->opened, 1);
        m_flow->setCameraPresence([] { return true; });
        // With a camera available, nothing opens while the chooser is up.
        m_flow->moveFromGoogle();
        QCOMPARE(m_presenter->cameraShown, 0);
        m_flow->setCameraPresence([] { return false; });
        // Without a camera, a second chooser is not opened either.
        m_flow->moveFromGoogle();
        QCOMPARE(m_picker->opened, 1);
        // Releasing answers with no file, a cancel; the flow can start sources again afterwards.
        m_picker->release();
        QTRY_VERIFY(m_flow->canStartSource());
    }

    void closingTheCameraEarlyDropsTheImport()
    {
        m_flow->scanWithCamera();
        QVERIFY(m_presenter->cameraOpen);
        // Two of three batches arrive, then the camera closes before the export completes.
        m_flow->scanned(QRImages::exportCode(0, 3, 9, {"A:a"}));
        m_flow->scanned(QRImages::exportCode(1, 3, 9, {"B:b"}));
        m_presenter->closeCamera();
        // Closing the camera early drops the partial import.
        QCOMPARE(m_flow->importModel(), nullptr);

        // A new camera scan starts on a new model with no batches from before.
        m_flow->scanWithCamera();
        QVERIFY(m_flow->importModel());
        QCOMPARE(m_flow->importModel()->session().batches().size(), std::size_t(0));
    }

    void aSingleAccountImageDuringACameraScanReturnsToThePanel()
    {
        m_flow->scanWithCamera();
        // One batch of two is held when a single-account image comes in through the file route.
        m_flow->scanned(QRImages::exportCode(0, 2, 9, {"A:a"}));
        importAndWait(imageFile({acmeURI}));
        // The key URI goes to the confirm screen; the camera closes and the partial export is
        // dropped. The panel is shown with the codes tab.
        QCOMPARE(m_flow->screen(), Screen::confirm);
        QVERIFY(!m_presenter->cameraOpen);
        QCOMPARE(m_flow->importModel(), nullptr);
        QCOMPARE(m_presenter->panelShown, 1);
        QCOMPARE(m_preferences->stringValue(AddAccountFlow::selectedTabKey), std::optional(QStringLiteral("codes")));
    }

    void cameraPayloadsCountOnlyOnTheSourceListWithAnImport()
    {
        // With no import model and no camera open, a payload is ignored.
        m_flow->scanned(QRImages::exportCode(0, 1, 9, {"A:a"}));
        QCOMPARE(m_flow->importModel(), nullptr);
        QCOMPARE(m_flow->screen(), Screen::sources);

        m_flow->scanWithCamera();
        // Leaving the source list drops the model, and later payloads do not change the screen.
        m_flow->show(Screen::manualEntry);
        QCOMPARE(m_flow->importModel(), nullptr);
        m_flow->scanned(QRImages::exportCode(0, 1, 9, {"A:a"}));
        QCOMPARE(m_flow->screen(), Screen::manualEntry);
    }

    void hidingThePanelAbandonsOnlyTheReview()
    {
        m_flow->scanWithCamera();
        // Hiding the panel on the source list keeps the camera and its import going.
        m_flow->panelHidden();
        QCOMPARE(m_flow->screen(), Screen::sources);
        QVERIFY(m_flow->importModel());
        QVERIFY(m_presenter->cameraOpen);

        // Once the import is complete and under review, hiding the panel closes the flow and drops
        // the model.
        m_flow->scanned(QRImages::exportCode(0, 1, 9, {"A:a"}));
        QCOMPARE(m_flow->screen(), Screen::importReview);
        m_flow->panelHidden();
        QCOMPARE(m_flow->screen(), Screen::closed);
        QCOMPARE(m_flow->importModel(), nullptr);
    }

    void addingKeepsTheScreenOnADuplicateOrAFailure()
    {
        const OTPAccount account = OTPAuthURI::parse(acmeURI);
        // Stores the Acme account first, so confirming it again is a duplicate.
        m_store->add({account});
        m_store->setSearchText(QStringLiteral("zzz"));
        m_flow->showConfirm(OTPAuthURI::parse(acmeURI));
        m_flow->add(m_flow->confirmAccount());
        QCOMPARE(m_flow->screen(), Screen::confirm);
        QCOMPARE(m_flow->message(), QStringLiteral("Already in Varnelo"));
        // A duplicate keeps the confirm screen with its message, and the search text stays.
        QCOMPARE(m_store->searchText(), QStringLiteral("zzz"));

        const OTPAccount other = OTPAuthURI::parse(initechURI);
        // Makes the vault fail the save for this account's id only.
        m_vault->failSave(other.id);
        m_flow->showConfirm(other);
        m_flow->add(other);
        QCOMPARE(m_flow->screen(), Screen::confirm);
        QCOMPARE(m_flow->message(), QStringLiteral("Couldn't save the account to the login keyring"));

        // A locked store gives the same save message.
        m_store->lock();
        m_flow->add(OTPAuthURI::parse(initechURI));
        QCOMPARE(m_flow->message(), QStringLiteral("Couldn't save the account to the login keyring"));
    }

    void aFailedImportKeepsTheReview()
    {
        m_flow->scanWithCamera();
        m_flow->scanned(QRImages::exportCode(0, 1, 9, {"A:a"}));
        QCOMPARE(m_flow->screen(), Screen::importReview);
        // No saves left, and the vault's error is a KeychainError whose text ends up in the
        // message.
        m_vault->setSavesLeft(0);
        m_vault->setSaveError(std::make_exception_ptr(
            KeychainError(QStringLiteral("save"), 2, QStringLiteral("The default keyring is locked."))));
        importReviewedAndWait();
        QCOMPARE(m_flow->screen(), Screen::importReview);
        // How many went in and the keyring's own reason for the rest.
        QCOMPARE(m_flow->message(), QStringLiteral("Couldn't save the account to the login keyring. Saved 0 of 1; the "
                                                   "rest weren't saved. Keyring save failed: The default keyring is "
                                                   "locked."));
        // The failure goes to the message while the review is up, so no notice.
        QCOMPARE(m_flow->notice(), QString());
    }

    void aReviewedImportSavesInTheBackgroundAndReportsWhenDone_data()
    {
        QTest::addColumn<bool>("panelHidden");
        QTest::addColumn<bool>("fails");
        QTest::newRow("review stays") << false << false;
        QTest::newRow("panel hidden meanwhile") << true << false;
        QTest::newRow("fails with the review up") << false << true;
        QTest::newRow("fails once hidden") << true << true;
    }
    void aReviewedImportSavesInTheBackgroundAndReportsWhenDone()
    {
        QFETCH(bool, panelHidden);
        QFETCH(bool, fails);
        m_flow->scanWithCamera();
        // One batch of one holding three accounts, so the review opens at once with three rows.
        m_flow->scanned(QRImages::exportCode(0, 1, 9, {"A:a", "B:b", "C:c"}));
        QCOMPARE(m_flow->screen(), Screen::importReview);
        // Holds every save at the vault's gate; in failing rows only one save succeeds.
        m_vault->m_holdSaves = true;
        if (fails)
            m_vault->setSavesLeft(1);

        auto outcome = startTask(m_flow->importReviewed());
        // While the gate is shut nothing is saved yet, so progress reads 0 of 3, ending in an
        // ellipsis.
        QTRY_COMPARE(m_flow->importProgress(), QStringLiteral("Importing 0 of 3\u2026"));
        QVERIFY(m_flow->isWorking());
        // A second press while it saves adds nothing.
        auto again = startTask(m_flow->importReviewed());
        QTRY_VERIFY(again->finished);
        QCOMPARE(m_flow->importProgress(), QStringLiteral("Importing 0 of 3\u2026"));
        if (panelHidden)
            m_flow->panelHidden();

        // Opens the gate for all three held saves.
        m_vault->m_saveGate.release(3);
        QTRY_VERIFY(outcome->finished);
        QVERIFY(!m_flow->isWorking());
        QCOMPARE(m_flow->importProgress(), QString());
        // How many were saved, and the vault's reason for the rest (this one gives none).
        const QString failed = QStringLiteral("Couldn't save the account to the login keyring. Saved 1 of 3; the "
                                              "rest weren't saved. The keyring gave no reason.");
        // After 1 of 3 saves, the failure shows as the review's message if the review is still up,
        // and as a notice once the panel was hidden.
        if (fails) {
            QCOMPARE(m_store->accounts().size(), 1);
            QCOMPARE(m_flow->screen(), panelHidden ? Screen::closed : Screen::importReview);
            QCOMPARE(m_flow->message(), panelHidden ? QString() : failed);
            QCOMPARE(m_flow->notice(), panelHidden ? failed : QString());
        } else {
            // Without failure all three are saved and the flow closes with a count.
            QCOMPARE(m_store->accounts().size(), 3);
            QCOMPARE(m_flow->screen(), Screen::closed);
            QCOMPARE(m_flow->notice(), QStringLiteral("Imported 3"));
        }
    }

    void aWindowOnScreenIsPickedCapturedAndRead_data()
    {
        // The capture outcome and target screen are stored as ints so the enums fit in QTest data
        // columns.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("message");
        const QImage acme = QRImages::codes({acmeURI});
        const QString unread = QStringLiteral("Couldn't read the screen");
        const auto filled = [](QColor colour, QImage::Format format = QImage::Format_RGB32) {
            QImage image(400, 300, format);
            image.fill(colour);
            return image;
        };
        QTest::newRow("key URI") << int(FakeWindowCapture::Outcome::pick) << acme << int(Screen::confirm) << "";
        QTest::newRow("no code") << int(FakeWindowCapture::Outcome::pick) << QRImages::withoutCode()
                                 << int(Screen::sources) << "No QR code found";
        // One differing pixel makes it a picture, so it reads as "No QR code found", not as an
        // unreadable grab.
        QTest::newRow("one pixel apart is a picture")
            << int(FakeWindowCapture::Outcome::pick) << QRImages::oneColourButACorner(Qt::black, Qt::white)
            << int(Screen::sources) << "No QR code found";
        // A closed picker is a cancel: back to the sources with no message.
        QTest::newRow("picker closed") << int(FakeWindowCapture::Outcome::cancel) << acme << int(Screen::sources) << "";
        QTest::newRow("picker failed") << int(FakeWindowCapture::Outcome::fail) << acme << int(Screen::sources)
                                       << unread;
        QTest::newRow("capture failed") << int(FakeWindowCapture::Outcome::captureFails) << acme << int(Screen::sources)
                                        << unread;
        // What a grab of a rootless X server's root brings back.
        QTest::newRow("black throughout")
            << int(FakeWindowCapture::Outcome::pick) << filled(Qt::black) << int(Screen::sources) << unread;
        QTest::newRow("white throughout")
            << int(FakeWindowCapture::Outcome::pick) << QRImages::blank() << int(Screen::sources) << unread;
        QTest::newRow("transparent throughout")
            << int(FakeWindowCapture::Outcome::pick) << filled(Qt::transparent, QImage::Format_ARGB32)
            << int(Screen::sources) << unread;
        // An empty image is unreadable too.
        QTest::newRow("no picture") << int(FakeWindowCapture::Outcome::pick) << QImage() << int(Screen::sources)
                                    << unread;
    }

    void aWindowOnScreenIsPickedCapturedAndRead()
    {
        QFETCH(int, outcome);
        QFETCH(QImage, picture);
        QFETCH(int, screen);
        QFETCH(QString, message);
        m_capture->outcome = FakeWindowCapture::Outcome(outcome);
        m_capture->image = picture;
        scanScreenAndWait();
        QCOMPARE(int(m_flow->screen()), screen);
        QCOMPARE(m_flow->message(), message);
        QVERIFY(!m_flow->isWorking());
        // Every outcome, failure included, leaves the presentation depth back at zero.
        QCOMPARE(m_presentation.depth, 0);
    }

    void thePickerIsCountedAsASystemWindowWhileItIsUp()
    {
        // A held picker stays up, so the state while it is open can be checked.
        m_capture->held = true;
        m_capture->image = QRImages::codes({acmeURI});
        auto outcome = startTask(m_flow->scanScreen());
        QVERIFY(m_capture->isUp);
        // The picker counts as one system window, and no other source may start meanwhile.
        QCOMPARE(m_presentation.depth, 1);
        QVERIFY(!m_flow->canStartSource());
        // A second source does not start meanwhile.
        auto second = startTask(m_flow->scanScreen());
        QVERIFY(second->finished);
        QCOMPARE(m_capture->picks, 1);

        // Answering lets the first scan read the Acme code and go to the confirm screen, with the
        // depth back to zero.
        m_capture->answer();
        QTRY_VERIFY(outcome->finished);
        QCOMPARE(m_presentation.depth, 0);
        QCOMPARE(m_flow->screen(), Screen::confirm);
    }

    void aPickerLeftOpenGivesUpAfterTwoMinutes()
    {
        m_capture->held = true;
        // Counts timers before the scan; the scan must add exactly one and remove it when done.
        const int timers = m_clock->activeTimerCount();
        auto outcome = startTask(m_flow->scanScreen());
        QCOMPARE(m_clock->activeTimerCount(), timers + 1);
        // At 119 seconds the picker is still up and the scan unfinished.
        m_clock->advance(std::chrono::seconds(119));
        // Runs queued events, so a timeout wrongly due here would have fired before the check.
        QCoreApplication::processEvents();
        QVERIFY(!outcome->finished);
        QVERIFY(m_capture->isUp);

        // The 120th second cancels the picker: the scan ends with "Couldn't read the screen",
        // depth zero and the timer gone.
        m_clock->advance(std::chrono::seconds(1));
        QTRY_VERIFY(outcome->finished);
        QVERIFY(!m_capture->isUp);
        QCOMPARE(m_flow->message(), QStringLiteral("Couldn't read the screen"));
        QVERIFY(!m_flow->isWorking());
        QCOMPARE(m_presentation.depth, 0);
        QCOMPARE(m_clock->activeTimerCount(), timers);
    }

    void theOpenPanelHoldsThePanelOpenAndCancelChangesNothing()
    {
        // A held chooser counts as one system window and blocks other sources.
        m_picker->held = true;
        auto outcome = startTask(m_flow->chooseImage());
        QCOMPARE(m_presentation.depth, 1);
        QVERIFY(!m_flow->canStartSource());
        // Releasing with no file chosen is a cancel: depth zero, no message, still on the sources.
        m_picker->release();
        QTRY_VERIFY(outcome->finished);
        QCOMPARE(m_presentation.depth, 0);
        QVERIFY(m_flow->canStartSource());
        QCOMPARE(m_flow->message(), QString());
        QCOMPARE(m_flow->screen(), Screen::sources);

        // With a file chosen, the same call reads it through to the confirm screen.
        m_picker->chosen = imageFile({acmeURI});
        auto chosen = startTask(m_flow->chooseImage());
        QTRY_VERIFY(chosen->finished);
        QCOMPARE(m_flow->screen(), Screen::confirm);
    }

    void aResultAfterLeavingTheSourceListIsDropped_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::newRow("decoded") << int(FakeWindowCapture::Outcome::pick);
        QTest::newRow("failed") << int(FakeWindowCapture::Outcome::fail);
    }

    void aResultAfterLeavingTheSourceListIsDropped()
    {
        QFETCH(int, outcome);
        m_capture->held = true;
        m_capture->outcome = FakeWindowCapture::Outcome(outcome);
        // A web address, which on its own would set a message; with the "fail" outcome an unread
        // message would show instead.
        m_capture->image = QRImages::codes({"https://example.com/"});
        auto scanning = startTask(m_flow->scanScreen());
        QVERIFY(m_flow->isWorking());
        // Closing while the picker is up, then answering, checks that the late result is dropped.
        m_flow->close();
        m_capture->answer();
        QTRY_VERIFY(scanning->finished);
        // The flow stays closed with no message, whether the grab decoded or failed.
        QCOMPARE(m_flow->screen(), Screen::closed);
        QCOMPARE(m_flow->message(), QString());
        QVERIFY(!m_flow->isWorking());
    }

    void sourcesStartOnlyFromTheSourceList()
    {
        // Once closed the flow cannot start a source.
        m_flow->close();
        QVERIFY(!m_flow->canStartSource());
        // The import finishes at once without leaving the closed screen, and scanWithCamera shows
        // no camera.
        auto outcome = startTask(m_flow->importImage(imageFile({acmeURI})));
        QVERIFY(outcome->finished);
        QCOMPARE(m_flow->screen(), Screen::closed);
        m_flow->scanWithCamera();
        QCOMPARE(m_presenter->cameraShown, 0);
    }

    void aGonePresenterIsSkipped()
    {
        // The presenter is destroyed before the import; the flow still reaches the review, and the
        // selected tab preference stays unset.
        m_presenter.reset();
        importAndWait(imageFile({QRImages::exportCode(0, 1, 9, {"A:a"})}));
        QCOMPARE(m_flow->screen(), Screen::importReview);
        QCOMPARE(m_preferences->stringValue(AddAccountFlow::selectedTabKey), std::nullopt);
    }

    void recognisesImageFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("image");
        QTest::newRow("png") << "png" << true;
        QTest::newRow("jpeg") << "jpeg" << true;
        QTest::newRow("web address") << "web" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("plain text") << "text" << false;
    }

    // Only local PNG and JPEG files count. A web URL, a folder named folder.png and a text file do
    // not, so the extension alone is not enough.
    void recognisesImageFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, image);
        QUrl url;
        if (kind == QLatin1String("png") || kind == QLatin1String("jpeg")) {
            const QString path = m_dir.filePath(QStringLiteral("pic.") + kind);
            QVERIFY(QRImages::blank().save(path, kind == QLatin1String("png") ? "PNG" : "JPEG"));
            url = QUrl::fromLocalFile(path);
        } else if (kind == QLatin1String("web")) {
            url = QUrl(QStringLiteral("https://example.com/code.png"));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.png")));
            url = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("folder.png")));
        } else {
            QFile file(m_dir.filePath(QStringLiteral("notes.txt")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("hello\n");
            file.close();
            url = QUrl::fromLocalFile(file.fileName());
        }
        QCOMPARE(AddAccountFlow::isImageFile(url), image);
    }
};

VARNELO_TEST_MAIN(TestAddAccountFlow)
#include "tst_addaccountflow.moc"
