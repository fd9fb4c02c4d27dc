/*
 * Drives the add-account screens in a real QML window over the real store and add flow, and checks
 * what the user sees: the sources screen, confirming, manual entry and its limits, dropped files,
 * multi-part export review, site icons and the camera window. makeView builds a fresh
 * AddingFixture, unlocks the store and waits for it to load, then loads a harness holding
 * CodesAddScreen. Tests move the flow through its own methods or with keys, and read QML items by
 * objectName. cleanup tears down the window, engine and fixture in that order and fails any test
 * during which QML printed a warning.
 */
#include "CodesViewsFixture.h"
#include "codes/adding/AddAccountFlow.h"
#include "codes/adding/AddAccountRouter.h"
#include "codes/adding/AddingFakes.h"
#include "codes/adding/CameraQRScanner.h"
#include "codes/adding/QRImages.h"
#include "codes/icons/Favicon.h"
#include "codes/icons/FaviconStore.h"
#include "codes/model/OTPImportError.h"
#include "codes/store/CodesPresentation.h"
#include "codes/views/CameraScanState.h"
#include "codes/views/CameraScanWindowController.h"
#include "codes/views/ConfirmDraft.h"
#include "codes/views/ManualEntry.h"
#include "codes/views/SiteIconSource.h"
#include "platform/CameraAccess.h"
#include "platform/CameraError.h"
#include "support/DesktopFonts.h"
#include "support/LocalHttpServer.h"
#include "support/ShownText.h"
#include "support/TestMain.h"
#include "switches/FakeCameraAccess.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

// The statically linked QML modules for the codes views, the adding screens and the favicon items,
// which the two harnesses import.
Q_IMPORT_QML_PLUGIN(Varnelo_CodesPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_Codes_AddingPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_Codes_FaviconsPlugin)

namespace {

// The main harness: only the add screen, 360 wide, in a 560-high window. Tests reach it and its
// children by objectName.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Codes

Window {
    width: 360
    height: 560
    visible: true
    color: "#121212"

    CodesAddScreen {
        objectName: "addScreen"
        width: 360
    }
}
)";

// Pairs a SiteIconSource for the issuer "GitHub" with a ServiceIcon bound to its source, so one
// test can watch the tile switch between the site image and the letter.
const QByteArray kIconHarness = R"(
import QtQuick
import Varnelo.Codes

Window {
    width: 80
    height: 80
    visible: true

    SiteIconSource {
        id: source

        objectName: "siteIcon"
        issuer: "GitHub"
    }
    ServiceIcon {
        objectName: "serviceIcon"
        letter: "G"
        siteImage: source.source
    }
}
)";

const QString kKeyUri = QStringLiteral("otpauth://totp/Example:ada@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example");

QtMessageHandler g_previousHandler = nullptr;
// Cleared by init and checked by cleanup, so each test answers only for the warnings it caused.
QStringList g_qmlWarnings;

// Collects every warning QML prints (a bad binding, a type error, a failed import).
void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Keeps only warnings naming a qrc:/ URL or a .qml file, or containing "loop". Every message
    // still reaches the previous handler.
    if (type == QtWarningMsg && (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String("loop")) ||
                                 message.contains(QLatin1String(".qml"))))
        g_qmlWarnings.append(message);
    g_previousHandler(type, context, message);
}

// The flow over the real store of the views' fixture, with a recording presenter and
// scripted system pickers; provided to QML as the app provides it.
struct AddingFixture {
    // Points the fake presenter back at this flow and makes this flow the one QML finds. The
    // destructor withdraws it before the members are destroyed.
    AddingFixture()
    {
        presenter.flow = &flow;
        AddAccountFlow::provide(&flow);
    }
    ~AddingFixture() { AddAccountFlow::provide(nullptr); }

    // Declared first, so the store, preferences and clock exist before flow, which is declared
    // last and holds references to them. Members are destroyed in reverse order, flow first.
    CodesViewsFixture views;
    CodesPresentation presentation;
    FakePresenter presenter;
    FakeWindowCapture capture;
    FakeImagePicker picker;
    AddAccountFlow flow{views.store, presentation, &presenter, views.preferences, capture, picker, views.clock};
};

} // namespace

class TestAddAccountViews : public QObject
{
    Q_OBJECT

private:
    // cleanup resets these in reverse order of dependence: window, then engine, then fixture.
    std::unique_ptr<AddingFixture> m_fixture;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QTemporaryDir m_files;
    // Where noteText() collects, while set.
    QStringList *m_texts = nullptr;

    // The store must be unlocked and loaded before the harness loads, so the add screen starts
    // over a loaded store. A failing QVERIFY here returns only from this helper, which is why
    // every test follows makeView with QVERIFY(m_window).
    void makeView()
    {
        m_fixture = std::make_unique<AddingFixture>();
        m_fixture->views.context.unlock();
        QTRY_COMPARE(m_fixture->views.store.loadState(), CodesStore::LoadState::loaded);
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/tst_addaccountviews/Harness.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Returns nullptr both before a window exists and when no child has that name, so callers can
    // poll it inside QTRY_VERIFY.
    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return m_window ? m_window->findChild<T *>(name) : nullptr;
    }

    // SCREENSHOT_DIR comes from the build. The folder is created when missing, and a null grab or
    // a failed save fails the test.
    static void saveScreenshot(QQuickWindow *window, const QString &name)
    {
        const QString folder = QStringLiteral(SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // Writes into the test case's temporary folder. An empty path means the save failed, which
    // callers check.
    QString writeImage(const QImage &image, const QString &name)
    {
        const QString path = m_files.filePath(name);
        if (!image.save(path))
            return {};
        return path;
    }

public Q_SLOTS:
    // Notes the text of the button that sent it, while a test collects them.
    void noteText()
    {
        // sender() is null when this is called directly rather than through a signal, and m_texts
        // is null outside a collecting test. Either case makes this do nothing.
        if (m_texts && sender())
            m_texts->append(sender()->property("text").toString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The temporary folder must exist before any test writes an image. The handler is
        // installed once for the whole test case.
        QVERIFY(m_files.isValid());
        g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }
    void init() { g_qmlWarnings.clear(); }
    void cleanup()
    {
        // The window goes first, then the engine that created it, then the fixture whose store and
        // flow QML was bound to. The warning check comes after teardown, so warnings printed while
        // destroying also fail the test.
        m_window.reset();
        m_engine.reset();
        m_fixture.reset();
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
    }

    // From an image of a key QR, the flow reaches confirm and shows the issuer as the name. A
    // padded nickname shows untrimmed while editing, and Return adds the account with the nickname
    // trimmed to "Work".
    void imageOfKeyQRConfirmsThenAdds()
    {
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        flow.show(AddAccountFlow::Screen::sources);
        QTRY_VERIFY(find(QStringLiteral("setupKeyRow")));
        saveScreenshot(m_window.get(), QStringLiteral("addaccount-sources"));

        // QRImages::code renders the link as a QR image. It is saved to a real file because
        // startImportImage takes a file URL.
        const QString path = writeImage(QRImages::code(kKeyUri), QStringLiteral("key.png"));
        QVERIFY(!path.isEmpty());
        flow.startImportImage(QUrl::fromLocalFile(path));
        QTRY_COMPARE(flow.screenName(), QStringLiteral("confirm"));
        QTRY_VERIFY(find(QStringLiteral("confirmName")));
        QCOMPARE(find(QStringLiteral("confirmName"))->property("text").toString(), QStringLiteral("Example"));

        auto *draft = m_window->findChild<ConfirmDraft *>();
        QVERIFY(draft);
        draft->setNickname(QStringLiteral("  Work  "));
        QCOMPARE(find(QStringLiteral("confirmName"))->property("text").toString(), QStringLiteral("  Work  "));
        saveScreenshot(m_window.get(), QStringLiteral("addaccount-confirm"));

        // Return is the header's "Add".
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        // Adding closes the flow: an empty screen name means no add screen is showing.
        QCOMPARE(flow.screenName(), QString());
        QCOMPARE(m_fixture->views.store.accounts().size(), 1);
        const OTPAccount added = m_fixture->views.store.accounts().constFirst();
        QCOMPARE(added.issuer, QStringLiteral("Example"));
        QCOMPARE(added.accountName, QStringLiteral("ada@example.com"));
        QCOMPARE(added.nickname, QStringLiteral("Work"));
    }

    // The Google Authenticator card tells a machine without a camera to bring the export in
    // as a picture, and one with a camera to hold the phone up to it.
    void moveFromGoogleSaysHowWithOrWithoutACamera_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("hint");
        QTest::newRow("camera") << true << QStringLiteral("Hold your phone up to the camera. All accounts at once.");
        QTest::newRow("no camera") << false
                                   << QStringLiteral("Choose a photo or screenshot of your phone's export QR. All "
                                                     "accounts at once.");
    }
    void moveFromGoogleSaysHowWithOrWithoutACamera()
    {
        QFETCH(bool, camera);
        QFETCH(QString, hint);
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        // The camera check is a callable that is swapped in before the sources screen is shown, so
        // each data row sees its own answer.
        flow.setCameraPresence([camera] { return camera; });
        flow.show(AddAccountFlow::Screen::sources);
        QTRY_VERIFY(find(QStringLiteral("moveFromGoogleHint")));
        QCOMPARE(find(QStringLiteral("moveFromGoogleHint"))->property("text").toString(), hint);
        saveScreenshot(m_window.get(), camera ? QStringLiteral("addaccount-sources-camera")
                                              : QStringLiteral("addaccount-sources-no-camera"));
    }

    void addScreensFadeInAsTheFlowMoves()
    {
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        flow.show(AddAccountFlow::Screen::sources);
        QTRY_VERIFY(find(QStringLiteral("setupKeyRow")));
        // The loader of the flow's screens, inside the harness's add screen.
        QQuickItem *screen = nullptr;
        // The harness's CodesAddScreen and items inside it can share this name. Only one with a
        // reveal property is kept, the last one found.
        for (QQuickItem *named : m_window->findChildren<QQuickItem *>(QStringLiteral("addScreen"))) {
            if (named->metaObject()->indexOfProperty("reveal") >= 0)
                screen = named;
        }
        QVERIFY(screen);
        auto reveal = [screen] { return screen->property("reveal").toDouble(); };
        auto leaving = [screen] { return screen->property("leaving").toDouble(); };
        // Just after show, reveal is below 0.5 and leaving above 0.5: the new screen has only
        // begun to fade in while the old one fades out. Both then finish at 1 and 0, and going
        // back to sources runs the same way.
        QTRY_COMPARE(reveal(), 1.0);
        flow.show(AddAccountFlow::Screen::manualEntry);
        QVERIFY(m_window->findChild<ManualEntry *>());
        QVERIFY(reveal() < 0.5);
        QVERIFY(leaving() > 0.5);
        QTRY_COMPARE(reveal(), 1.0);
        QTRY_COMPARE(leaving(), 0.0);
        flow.show(AddAccountFlow::Screen::sources);
        QVERIFY(reveal() < 0.5);
        QVERIFY(leaving() > 0.5);
        QTRY_COMPARE(reveal(), 1.0);
        QTRY_COMPARE(leaving(), 0.0);
    }

    void escapeLeavesTheSourcesExceptWhileWorking()
    {
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        flow.show(AddAccountFlow::Screen::sources);
        QTRY_VERIFY(find(QStringLiteral("setupKeyRow")));
        // held keeps the fake capture pending until answer() is called, so the flow stays working.
        // cancel is the outcome it will give.
        m_fixture->capture.held = true;
        m_fixture->capture.outcome = FakeWindowCapture::Outcome::cancel;
        QMetaObject::invokeMethod(find(QStringLiteral("scanScreenRow")), "clicked");
        QTRY_VERIFY(flow.isWorking());
        QVERIFY(find(QStringLiteral("sourcesBusy"))->property("running").toBool());
        // Escape while the capture is pending leaves the flow on sources. Once the capture has
        // answered with cancel and left no message, Escape closes the flow.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QCOMPARE(flow.screenName(), QStringLiteral("sources"));

        m_fixture->capture.answer();
        QTRY_VERIFY(!flow.isWorking());
        QCOMPARE(flow.message(), QString());
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QCOMPARE(flow.screenName(), QString());
    }

    void confirmingAStoredAccountSaysSoUntilEdited()
    {
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        // manualAccount parses kKeyUri into an account that is stored first. The copy gets a new
        // id, so it matches the stored one only by content, and adding it shows duplicateText
        // instead of adding.
        OTPAccount account = AddAccountRouter::manualAccount(kKeyUri, {}, {}, {});
        m_fixture->views.store.add({account});
        account.id = QUuid::createUuid();
        flow.showConfirm(account);
        QTRY_VERIFY(m_window->findChild<ConfirmDraft *>());
        auto *draft = m_window->findChild<ConfirmDraft *>();
        draft->add();
        QCOMPARE(flow.message(), AddAccountFlow::duplicateText);
        QTRY_COMPARE(find(QStringLiteral("inlineMessageText"))->property("text").toString(),
                     AddAccountFlow::duplicateText);
        // Editing the account name clears the duplicate message, and the flow stays on confirm.
        draft->setAccountName(QStringLiteral("grace@example.com"));
        QCOMPARE(flow.message(), QString());
        QCOMPARE(flow.screenName(), QStringLiteral("confirm"));
    }

    void keyErrorTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("counter-based") << int(OTPImportError::Kind::unsupportedType)
                                       << QStringLiteral("Counter-based codes aren't supported");
        QTest::newRow("invalid key") << int(OTPImportError::Kind::invalidKey) << QStringLiteral("That key isn't valid");
        QTest::newRow("not a code") << int(OTPImportError::Kind::notAnOTPCode)
                                    << QStringLiteral("That QR isn't a 2FA code");
        QTest::newRow("single account") << int(OTPImportError::Kind::singleAccountQR)
                                        << QStringLiteral(
                                               "That's a single account QR \u2014 use Scan QR on screen or From image");
        QTest::newRow("empty export") << int(OTPImportError::Kind::emptyPayload)
                                      << QStringLiteral("That QR has no accounts in it");
        // An exception that is not an OTPImportError gets the invalid-key text.
        QTest::newRow("another failure") << -1 << QStringLiteral("That key isn't valid");
    }
    void keyErrorTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // A negative kind selects the plain std::runtime_error branch.
        if (kind < 0)
            QCOMPARE(ManualEntry::keyErrorText(std::runtime_error("boom")), text);
        else
            QCOMPARE(ManualEntry::keyErrorText(OTPImportError(OTPImportError::Kind(kind))), text);
    }

    void manualEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("keyError");
        QTest::addColumn<QString>("issuer");
        // Spaces around and inside the key and around the service are accepted, and the service is
        // stored trimmed as "Acme".
        QTest::newRow("grouped key") << QStringLiteral("  JBSW Y3DP EHPK 3PXP ") << QStringLiteral(" Acme ")
                                     << QString() << QStringLiteral("Acme");
        // With no service typed, the issuer comes from the link itself.
        QTest::newRow("key URI keeps its issuer") << kKeyUri << QString() << QString() << QStringLiteral("Example");
        QTest::newRow("counter-based") << QStringLiteral("otpauth://hotp/X?secret=JBFHX9CSUMMI2IFV&counter=1")
                                       << QString() << QStringLiteral("Counter-based codes aren't supported")
                                       << QString();
        // Rows with a keyError expect the entry to stay open, nothing to be stored and that text
        // under the key field.
        QTest::newRow("not base32") << QStringLiteral("JBSW1!8") << QString() << QStringLiteral("That key isn't valid")
                                    << QString();
        QTest::newRow("bad parameter") << QStringLiteral("otpauth://totp/X?secret=JBFHX9CSUMMI2IFV&digits=abc")
                                       << QString() << QStringLiteral("That key isn't valid") << QString();
    }
    void manualEntry()
    {
        QFETCH(QString, key);
        QFETCH(QString, service);
        QFETCH(QString, keyError);
        QFETCH(QString, issuer);
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        flow.show(AddAccountFlow::Screen::sources);
        QTRY_VERIFY(find(QStringLiteral("setupKeyRow")));
        QMetaObject::invokeMethod(find(QStringLiteral("setupKeyRow")), "clicked");
        QTRY_VERIFY(m_window->findChild<ManualEntry *>());
        // The view deletes its entry when the screen changes after a save: held weakly.
        const QPointer<ManualEntry> entry = m_window->findChild<ManualEntry *>();
        // A key of only spaces counts as no key, and Return then leaves the flow on manual entry.
        QVERIFY(!entry->hasKey());
        entry->setKey(QStringLiteral("   "));
        QVERIFY(!entry->hasKey());
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(flow.screenName(), QStringLiteral("manualEntry"));

        entry->setKey(key);
        entry->setService(service);
        // Only the first data row saves a picture, so each file is written once.
        if (QTest::currentDataTag() == QLatin1String("grouped key"))
            saveScreenshot(m_window.get(), QStringLiteral("addaccount-manual"));
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        if (!keyError.isEmpty()) {
            // On an error the entry must still exist, because only a successful save changes the
            // screen.
            QVERIFY(entry);
            QCOMPARE(entry->keyError(), keyError);
            QCOMPARE(flow.screenName(), QStringLiteral("manualEntry"));
            QVERIFY(m_fixture->views.store.accounts().isEmpty());
            QTRY_COMPARE(find(QStringLiteral("formFieldError"))->property("text").toString(), keyError);
            saveScreenshot(m_window.get(), QStringLiteral("addaccount-manual-error"));
            // Editing the key clears its error at once.
            entry->setKey(key + QLatin1Char('A'));
            QCOMPARE(entry->keyError(), QString());
            return;
        }
        QCOMPARE(flow.screenName(), QString());
        // On success the view may already have deleted the entry; the QPointer is then null and
        // the check is skipped.
        if (entry)
            QCOMPARE(entry->keyError(), QString());
        QCOMPARE(m_fixture->views.store.accounts().size(), 1);
        QCOMPARE(m_fixture->views.store.accounts().constFirst().issuer, issuer);
    }

    // What is pasted into a field of the setup-key screen is added whole or refused with
    // a sentence that says why; it is never cut to fit. "stored" names the part of the
    // added account that holds the pasted value, and "storedLength" its length there.
    void aPastedValueIsAddedWholeOrRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("storedLength");
        const QString group = QStringLiteral("JBFHX9CSUMMI2IFV");
        // keyLimit / 16 groups of 16 characters. With the 4096-character limit the refusal names,
        // that is 4096 base32 characters, which decode to 4096 × 5 / 8 = 2560 bytes of secret, the
        // length the first row expects. "One group over" adds 8 more characters, 4104 in all.
        const QString longestKey = group.repeated(int(ManualEntry::keyLimit / group.size()));
        const QString keyRefusal = QStringLiteral("That key is too long (over 4096 characters).");
        const QString uriStart = QStringLiteral("otpauth://totp/Example:");
        const QString uriEnd = QStringLiteral("?secret=JBFHX9CSUMMI2IFV&issuer=Example");
        // A label exactly OTPAccount::labelLimit long. The one-over rows add a single character
        // and expect refusals that read "over 1024 characters".
        const QString label(OTPAccount::labelLimit, QLatin1Char('w'));
        const QString key = QStringLiteral("keyField");
        const QString service = QStringLiteral("serviceField");
        const QString accountName = QStringLiteral("accountNameField");
        const QString nickname = QStringLiteral("nicknameField");
        QTest::newRow("setup key, the longest") << key << longestKey << QString() << "secret" << 2560;
        QTest::newRow("setup key, one group over")
            << key << longestKey + QStringLiteral("AAAAAAAA") << keyRefusal << QString() << 0;
        QTest::newRow("setup key, a million characters")
            << key << QString(1000000, QLatin1Char('A')) << keyRefusal << QString() << 0;
        // The key limit counts the whole link: a link with a label at labelLimit fits, while one
        // whose label alone is keyLimit characters goes over.
        QTest::newRow("key URI, a long account name")
            << key << uriStart + label + uriEnd << QString() << "accountName" << int(label.size());
        QTest::newRow("key URI, over the limit")
            << key << uriStart + QString(ManualEntry::keyLimit, QLatin1Char('w')) + uriEnd << keyRefusal << QString()
            << 0;
        QTest::newRow("service, the longest") << service << label << QString() << "issuer" << int(label.size());
        QTest::newRow("service, one over")
            << service << label + QLatin1Char('w') << QStringLiteral("The service is too long (over 1024 characters).")
            << QString() << 0;
        QTest::newRow("email, the longest") << accountName << label << QString() << "accountName" << int(label.size());
        QTest::newRow("email, one over") << accountName << label + QLatin1Char('w')
                                         << QStringLiteral("The email or username is too long (over 1024 characters).")
                                         << QString() << 0;
        QTest::newRow("nickname, the longest") << nickname << label << QString() << "nickname" << int(label.size());
        // A paste far over the limit gets the same refusal sentence and is not cut down to fit.
        QTest::newRow("nickname, 40,000 characters")
            << nickname << QString(40000, QLatin1Char('w'))
            << QStringLiteral("The nickname is too long (over 1024 characters).") << QString() << 0;
    }

    void aPastedValueIsAddedWholeOrRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        QFETCH(int, storedLength);
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        flow.show(AddAccountFlow::Screen::manualEntry);
        QTRY_VERIFY(m_window->findChild<ManualEntry *>());
        const QPointer<ManualEntry> entry = m_window->findChild<ManualEntry *>();
        // Other fields are given a valid key first, so any refusal comes from that field alone.
        if (field != QLatin1String("keyField"))
            entry->setKey(QStringLiteral("JBFHX9CSUMMI2IFV"));

        QQuickItem *input = nullptr;
        // The assignment inside QTRY_VERIFY keeps the inner formFieldInput once both the field and
        // the input exist.
        QTRY_VERIFY(find(field) && (input = find(field)->findChild<QQuickItem *>(QStringLiteral("formFieldInput"))));
        QMetaObject::invokeMethod(input, "forceActiveFocus");
        QTRY_VERIFY(input->hasActiveFocus());
        // The value arrives through the clipboard and the Paste key sequence, as a user's paste
        // would, rather than by setting the text directly. length > 0 confirms that something
        // arrived.
        QGuiApplication::clipboard()->setText(value);
        QTest::keySequence(m_window.get(), QKeySequence::Paste);
        QVERIFY(input->property("length").toInt() > 0);
        QTest::keyClick(m_window.get(), Qt::Key_Return);

        if (!refusal.isEmpty()) {
            QVERIFY(entry);
            QCOMPARE(flow.screenName(), QStringLiteral("manualEntry"));
            QVERIFY(m_fixture->views.store.accounts().isEmpty());
            // A key refusal shows under the key field; refusals for other fields show as the
            // flow's inline message.
            if (field == QLatin1String("keyField")) {
                QCOMPARE(entry->keyError(), refusal);
                QTRY_COMPARE(find(QStringLiteral("keyField"))
                                 ->findChild<QQuickItem *>(QStringLiteral("formFieldError"))
                                 ->property("text")
                                 .toString(),
                             refusal);
            } else {
                QCOMPARE(flow.message(), refusal);
                QTRY_COMPARE(find(QStringLiteral("inlineMessageText"))->property("text").toString(), refusal);
            }
            return;
        }
        QCOMPARE(flow.screenName(), QString());
        QCOMPARE(m_fixture->views.store.accounts().size(), 1);
        const OTPAccount added = m_fixture->views.store.accounts().constFirst();
        if (stored == QLatin1String("secret"))
            QCOMPARE(added.secret.size(), storedLength);
        else {
            // The other parts are read by name as properties of the OTPAccount gadget, so stored
            // selects issuer, accountName or nickname. Each must hold storedLength copies of 'w'.
            const QMetaObject &gadget = OTPAccount::staticMetaObject;
            const QMetaProperty part = gadget.property(gadget.indexOfProperty(stored.toLatin1().constData()));
            QCOMPARE(part.readOnGadget(&added).toString(), QString(storedLength, QLatin1Char('w')));
        }
    }

    void dropTakesTheFirstFileOnlyAndNothingWhileBusy_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("accepted");
        // Only the first dropped file counts: an image first is read even when another file
        // follows, text first is refused, no files is refused, and any drop while busy is refused.
        QTest::newRow("image first") << QStringList{"key.png", "notes.txt"} << false << true;
        QTest::newRow("image first, a second image ignored") << QStringList{"key.png", "other.png"} << false << true;
        QTest::newRow("text first") << QStringList{"notes.txt", "key.png"} << false << false;
        QTest::newRow("no files") << QStringList{} << false << false;
        QTest::newRow("while busy") << QStringList{"key.png"} << true << false;
    }
    void dropTakesTheFirstFileOnlyAndNothingWhileBusy()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, busy);
        QFETCH(bool, accepted);
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        flow.show(AddAccountFlow::Screen::sources);
        QTRY_VERIFY(find(QStringLiteral("setupKeyRow")));
        writeImage(QRImages::code(kKeyUri), QStringLiteral("key.png"));
        writeImage(QRImages::code(QStringLiteral("otpauth://totp/Other:x?secret=JBFHX9CSUMMI2IFV&issuer=Other")),
                   QStringLiteral("other.png"));
        QFile notes(m_files.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture\n");
        notes.close();
        if (busy) {
            m_fixture->capture.held = true;
            m_fixture->capture.outcome = FakeWindowCapture::Outcome::cancel;
            QMetaObject::invokeMethod(find(QStringLiteral("scanScreenRow")), "clicked");
            QTRY_VERIFY(flow.isWorking());
        }

        QList<QUrl> urls;
        for (const QString &file : std::as_const(files))
            urls.append(QUrl::fromLocalFile(m_files.filePath(file)));
        QMimeData data;
        data.setUrls(urls);
        // Enter and move events go ahead of the drop, as a real drag sends them, all at one point
        // inside the window.
        const QPoint at(m_window->width() / 2, 120);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &drop);
        // Whether the drop was accepted is read from the event after the window has handled it.
        QCOMPARE(drop.isAccepted(), accepted);

        if (accepted) {
            // The first file is read, as "From image" reads it.
            QTRY_COMPARE(flow.screenName(), QStringLiteral("confirm"));
            QTRY_VERIFY(find(QStringLiteral("confirmName")));
            QCOMPARE(find(QStringLiteral("confirmName"))->property("text").toString(), QStringLiteral("Example"));
            return;
        }
        // After a refused drop, a busy capture is answered and events are processed once, so any
        // late effect would show. The flow must then be back on sources, idle and with no message.
        if (busy) {
            m_fixture->capture.answer();
            QTRY_VERIFY(!flow.isWorking());
        }
        QCoreApplication::processEvents();
        QCOMPARE(flow.screenName(), QStringLiteral("sources"));
        QVERIFY(!flow.isWorking());
        QCOMPARE(flow.message(), QString());
    }

    void exportOfThreeBatchesLeadsToReview()
    {
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        flow.show(AddAccountFlow::Screen::sources);
        // Three parts of one export, each carrying one account.
        const QStringList batches = {
            QRImages::exportCode(0, 3, 77, {QStringLiteral("one@a.example")}),
            QRImages::exportCode(1, 3, 77, {QStringLiteral("two@b.example")}),
            QRImages::exportCode(2, 3, 77, {QStringLiteral("three@c.example")}),
        };
        const QString path = writeImage(QRImages::code(batches[0]), QStringLiteral("batch.png"));
        flow.startImportImage(QUrl::fromLocalFile(path));
        // The first batch from an image opens the camera for the rest.
        QTRY_COMPARE(m_fixture->presenter.cameraShown, 1);
        QCOMPARE(flow.screenName(), QStringLiteral("sources"));
        flow.scanned(batches[1]);
        flow.scanned(batches[2]);
        // Review opens only after the last part and lists all three accounts.
        QCOMPARE(flow.screenName(), QStringLiteral("importReview"));
        QTRY_VERIFY(find(QStringLiteral("foundCount")));
        QCOMPARE(flow.importModel()->rows().size(), 3);
        // While the accounts are saved, the button counts them and takes no press.
        QQuickItem *button = find(QStringLiteral("importButton"));
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Import 3 accounts"));
        QStringList shown;
        m_texts = &shown;
        // A string-based connect to the QML button's textChanged; noteText then records every text
        // the button shows during the import.
        connect(button, SIGNAL(textChanged()), this, SLOT(noteText()));
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_COMPARE(flow.screenName(), QString());
        m_texts = nullptr;
        QCOMPARE(m_fixture->views.store.accounts().size(), 3);
        QCOMPARE(flow.notice(), QStringLiteral("Imported 3"));
        // The idle text is removed before comparing, since it may reappear. The counts left must
        // run from 0 to 3 in order.
        shown.removeAll(QStringLiteral("Import 3 accounts"));
        QCOMPARE(shown, (QStringList{"Importing 0 of 3\u2026", "Importing 1 of 3\u2026", "Importing 2 of 3\u2026",
                                     "Importing 3 of 3\u2026"}));
    }

    // While an import saves, its button shows the import's own count whole at four
    // digits, with each of the desktops' usual fonts.
    void theImportButtonShowsAFourDigitCountWhole_data()
    {
        QTest::addColumn<QString>("family");
        for (const QString &family : DesktopFonts::families())
            QTest::newRow(qPrintable(family)) << family;
    }
    void theImportButtonShowsAFourDigitCountWhole()
    {
        QFETCH(QString, family);
        USE_DESKTOP_FONT(family);
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        flow.show(AddAccountFlow::Screen::sources);
        flow.scanWithCamera();
        flow.scanned(QRImages::exportCode(0, 1, 9, {QStringLiteral("A:a")}));
        QCOMPARE(flow.screenName(), QStringLiteral("importReview"));
        QTRY_VERIFY(find(QStringLiteral("importButton")));
        QQuickItem *button = find(QStringLiteral("importButton"));
        // Walks up the QObject parents to the first object that has a progress property, the one
        // whose value the button shows.
        QObject *review = button;
        while (review && !review->property("progress").isValid())
            review = review->parent();
        QVERIFY(review);

        // The widest count of four digits: the flow's text for an import of 9,999.
        const QString count = QStringLiteral("Importing 9999 of 9999\u2026");
        // setProperty returns true only if that object has a progress property to take the value.
        QVERIFY(review->setProperty("progress", count));
        QCOMPARE(button->property("text").toString(), count);
        // While a progress text is set, the button shows it and takes no press.
        QVERIFY(!button->isEnabled());
        auto *label = button->property("contentItem").value<QQuickItem *>();
        QVERIFY(label);
        // Confirms that USE_DESKTOP_FONT reached the label, so the width check measures that
        // family.
        QCOMPARE(label->property("font").value<QFont>().family(), family);
        // implicitWidth is the text's natural width. If it exceeds the label's width, the count
        // would be cut.
        QVERIFY2(label->implicitWidth() <= label->width(),
                 qPrintable(QStringLiteral("%1 px of text in %2 px").arg(label->implicitWidth()).arg(label->width())));
    }

    void outsideTextShowsAsPlainText()
    {
        // An export whose issuer and account name carry markup, with an image that would
        // call a local server the moment anything rendered it as rich text.
        LocalHttpServer beacon;
        QVERIFY(beacon.isListening());
        // The server answers /control with a real image, so the final probe has something to load.
        beacon.respond("GET", QStringLiteral("/control"), 200, probeImage(), {{"Content-Type", "image/png"}});
        const QString markup = QStringLiteral("<b>Bold</b><img src=\"%1\">").arg(beacon.url(QStringLiteral("/x")));
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        flow.show(AddAccountFlow::Screen::sources);
        // One export entry whose issuer, account name and field 3 all carry the markup.
        const QByteArray entry = ProtobufWriter()
                                     .bytesField(1, "key-one")
                                     .textField(2, markup + QStringLiteral(":") + markup)
                                     .textField(3, markup)
                                     .varintField(6, 2)
                                     .bytes();
        ProtobufWriter payload;
        payload.bytesField(1, entry).varintField(3, 1).varintField(4, 0).varintField(5, 5);
        const QString path = writeImage(QRImages::code(payload.migrationUri(), 400), QStringLiteral("markup.png"));
        flow.startImportImage(QUrl::fromLocalFile(path));
        QTRY_COMPARE(flow.screenName(), QStringLiteral("importReview"));
        QTRY_VERIFY(itemNamed(m_window->contentItem(), QStringLiteral("reviewNickname")));

        // Shown, literally: the issuer as the nickname's hint, the account in the subtitle.
        QTRY_VERIFY(textsShowing(m_window->contentItem(), QStringLiteral("<b>Bold</b>")).contains(markup));
        QVERIFY(itemNamed(m_window->contentItem(), QStringLiteral("reviewSubtitle"))
                    ->property("text")
                    .toString()
                    .contains(markup));
        // No text item may read the label as markup. Any that does is named in the failure
        // message.
        const QStringList readers = textItemsReadingMarkup(m_window->contentItem(), QStringLiteral("<b>"));
        QVERIFY2(readers.isEmpty(), qPrintable(readers.join(QLatin1Char('\n'))));

        // A rich text shown after them calls the server; once it has, nothing else did.
        QCOMPARE(pathsAskedUpToTheProbe(*m_engine, m_window->contentItem(), beacon),
                 QStringList{QStringLiteral("/control")});
    }

    void siteIconShowsWhileSiteIconsAreOn()
    {
        // Builds its own fixture and engine instead of using makeView, because it loads only the
        // icon harness.
        AddingFixture fixture;
        QTemporaryDir cache;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        icon.save(&buffer, "PNG");
        // Counts fetches, so the test can confirm at the end that the icon came through this
        // fetch.
        int requests = 0;
        // The site's page names no icon; its /favicon.ico is a PNG.
        FaviconStore::Fetch fetch = [&requests, png](QUrl url, qint64) -> QCoro::Task<QByteArray> {
            ++requests;
            co_return url.path() == QLatin1String("/favicon.ico") ? png : QByteArray("<html></html>");
        };
        Preferences &preferences = fixture.views.preferences;
        // Site icons count as on while the preference is unset. The lambda reads the live
        // preference, so setting it to false later turns them off.
        FaviconStore icons(
            cache.path(), fetch, [&preferences] { return preferences.boolValue(Favicon::siteIconsKey).value_or(true); },
            fixture.views.clock);
        // The guard withdraws the source on every exit, before icons and the fixture are
        // destroyed.
        SiteIconSource::provide(&icons, &fixture.views.store);
        auto withdraw = qScopeGuard([] { SiteIconSource::provide(nullptr, nullptr); });

        QQmlEngine engine;
        // The engine takes ownership of this provider.
        engine.addImageProvider(SiteIconSource::providerName, new FaviconImageProvider(icons));
        QQmlComponent component(&engine);
        component.setData(kIconHarness, QUrl(QStringLiteral("qrc:/tst_addaccountviews/IconHarness.qml")));
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *source = window->findChild<SiteIconSource *>(QStringLiteral("siteIcon"));
        auto *tile = window->findChild<QQuickItem *>(QStringLiteral("serviceIcon"));
        QVERIFY(source && tile);
        // The issuer "GitHub" yields the host github.com. Once fetched, the source points at the
        // favicon provider for that host and the letter is hidden.
        QCOMPARE(source->host(), QStringLiteral("github.com"));
        QTRY_COMPARE(source->source(), QStringLiteral("image://favicon/github.com"));
        QVERIFY(tile->property("showsSiteIcon").toBool());
        QVERIFY(!tile->findChild<QQuickItem *>(QStringLiteral("tileLetter"))->isVisible());

        // Turning the preference off drops the site image and brings the letter back.
        preferences.setBool(Favicon::siteIconsKey, false);
        QTRY_VERIFY(!tile->property("showsSiteIcon").toBool());
        QVERIFY(tile->findChild<QQuickItem *>(QStringLiteral("tileLetter"))->isVisible());
        QVERIFY(requests > 0);
    }

    void cameraWindowWithoutCameraSaysSo()
    {
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        // An in-memory camera access, which the test expects to report no camera.
        std::unique_ptr<CameraAccess> camera = makeCameraAccess(Facilities::inMemory);
        CameraScanWindowController controller(flow, *camera, m_fixture->views.clock);
        flow.show(AddAccountFlow::Screen::sources);
        // Parented to the flow, so it is freed along with the fixture.
        auto *model = new ImportReviewModel(&flow);
        controller.show(model);
        QVERIFY(controller.isOpen());
        QCOMPARE(controller.window()->title(), QStringLiteral("Move from Google Authenticator"));
        QVERIFY(controller.window()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(controller.window()->width(), 420);
        QTRY_COMPARE(controller.state()->camera(), CameraScanState::Camera::unavailable);
        auto *text = controller.window()->findChild<QQuickItem *>(QStringLiteral("cameraBlockedText"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), QStringLiteral("No camera found"));
        QVERIFY(!controller.window()->findChild<QQuickItem *>(QStringLiteral("openSettingsButton"))->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        saveScreenshot(controller.window(), QStringLiteral("addaccount-camera"));

        // A second show brings the same window forward with its state.
        QQuickWindow *first = controller.window();
        controller.show(model);
        QCOMPARE(controller.window(), first);
        QCOMPARE(controller.state()->camera(), CameraScanState::Camera::unavailable);

        // A QPointer shows that closing deletes the scanner, and does not merely forget it.
        QPointer<CameraQRScanner> scanner(controller.scanner());
        controller.close();
        QVERIFY(!controller.isOpen());
        QVERIFY(!controller.scanner());
        QVERIFY(!scanner);
    }

    void cameraWindowIsCentredMirroredAndSaysWhyThereIsNoPicture()
    {
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        FakeCameraAccess camera;
        CameraScanWindowController controller(flow, camera, m_fixture->views.clock);
        flow.show(AddAccountFlow::Screen::sources);
        auto *model = new ImportReviewModel(&flow);
        auto blockedText = [&controller] {
            auto *text = controller.window()->findChild<QQuickItem *>(QStringLiteral("cameraBlockedText"));
            return text && text->isVisible() ? text->property("text").toString() : QString();
        };

        // A camera that is there but fails says what the device said.
        camera.openError = CameraError(CameraError::Kind::cannotOpen, QStringLiteral("Device or resource busy"));
        controller.show(model);
        QTRY_COMPARE(controller.state()->camera(), CameraScanState::Camera::unavailable);
        QCOMPARE(blockedText(), QStringLiteral("Device or resource busy"));
        QVERIFY(!controller.window()->findChild<QQuickItem *>(QStringLiteral("openSettingsButton"))->isVisible());
        controller.close();

        // One this user may not open is a question of access.
        camera.openError = CameraError(CameraError::Kind::refused, QStringLiteral("Permission denied"));
        controller.show(model);
        QTRY_COMPARE(controller.state()->camera(), CameraScanState::Camera::denied);
        // A refusal shows an explanation about access, not the device's own text.
        QVERIFY(blockedText() != QStringLiteral("Permission denied"));
        controller.close();

        // A working camera: the window opens centred and the picture is mirrored.
        camera.openError.reset();
        controller.show(model);
        QTRY_COMPARE(controller.state()->camera(), CameraScanState::Camera::running);
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        // The window's centre must lie within 2 px (Manhattan distance) of the centre of the
        // primary screen's available area.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint offset = controller.window()->geometry().center() - area.center();
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("off centre by %1, %2").arg(offset.x()).arg(offset.y())));
        auto *preview = controller.window()->findChild<QQuickItem *>(QStringLiteral("cameraPreview"));
        QVERIFY(preview && preview->isVisible());
        // For a horizontal flip, the preview's left edge maps to a larger scene x than its right
        // edge, and the right edge lands on the parent's left edge.
        const QPointF left = preview->mapToScene(QPointF(0, 0));
        const QPointF right = preview->mapToScene(QPointF(preview->width(), 0));
        QVERIFY2(left.x() > right.x(), "the picture's left edge is drawn on the right");
        QCOMPARE(right.x(), preview->parentItem()->mapToScene(QPointF(0, 0)).x());

        // The running camera breaks down: its error replaces the black picture.
        QVERIFY(camera.lastSession);
        // The fake session fails mid-run, and its error text "device I/O error" must replace the
        // picture.
        camera.lastSession->breakDown();
        QTRY_COMPARE(controller.state()->camera(), CameraScanState::Camera::unavailable);
        QCOMPARE(blockedText(), QStringLiteral("device I/O error"));
        saveScreenshot(controller.window(), QStringLiteral("addaccount-camera-error"));
        controller.close();
    }

    // The window is as tall as what it shows: the link sits right under the last line, with
    // no empty band above it; Escape closes the window, as the close button does.
    void cameraWindowFitsItsContentAndEscapeClosesIt()
    {
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        std::unique_ptr<CameraAccess> camera = makeCameraAccess(Facilities::inMemory);
        CameraScanWindowController controller(flow, *camera, m_fixture->views.clock);
        flow.show(AddAccountFlow::Screen::sources);
        // scanWithCamera creates the import model that the window is shown with.
        flow.scanWithCamera();
        QVERIFY(flow.importModel());
        controller.show(flow.importModel());
        QQuickWindow *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(controller.state()->camera(), CameraScanState::Camera::unavailable);

        auto *link = window->findChild<QQuickItem *>(QStringLiteral("chooseImageLink"));
        auto *preview = window->findChild<QQuickItem *>(QStringLiteral("cameraBlocked"));
        QVERIFY(link && preview);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        // Above the link: the picture, the hint and their gaps, and nothing else.
        QQuickItem *hint = nullptr;
        // The hint is found among the link's siblings by the start of its text.
        for (QQuickItem *item : link->parentItem()->childItems()) {
            if (item->property("text").toString().startsWith(QStringLiteral("On your phone")))
                hint = item;
        }
        QVERIFY(hint);
        const qreal hintBottom = hint->mapToScene(QPointF(0, hint->height())).y();
        const qreal linkTop = link->mapToScene(QPointF(0, 0)).y();
        // Exactly 14 between the hint's bottom and the link's top, and the window ends 20 below
        // the link, rounded, so there is no spare band.
        QCOMPARE(linkTop - hintBottom, 14.0);
        QCOMPARE(window->height(), qRound(link->mapToScene(QPointF(0, link->height())).y() + 20));

        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!controller.isOpen());
        // Closed as by its close button: the partial import is dropped with it.
        QVERIFY(!flow.importModel());
    }

    void cameraWindowClosedByFlowTellsTheFlow()
    {
        makeView();
        QVERIFY(m_window);
        AddAccountFlow &flow = m_fixture->flow;
        std::unique_ptr<CameraAccess> camera = makeCameraAccess(Facilities::inMemory);
        CameraScanWindowController controller(flow, *camera, m_fixture->views.clock);
        flow.show(AddAccountFlow::Screen::sources);
        flow.scanWithCamera();
        QVERIFY(flow.importModel());
        controller.show(flow.importModel());
        // The user closes the window with one of three codes in: the import is dropped.
        flow.scanned(QRImages::exportCode(0, 3, 5, {QStringLiteral("one@a.example")}));
        // close() returns true when the window accepts closing. As with Escape above, closing
        // drops the partial import.
        QVERIFY(controller.window()->close());
        QVERIFY(!controller.isOpen());
        QVERIFY(!flow.importModel());
    }
};

VARNELO_TEST_MAIN(TestAddAccountViews)
#include "tst_addaccountviews.moc"
