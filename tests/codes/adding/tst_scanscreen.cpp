/*
 * Drives AddAccountFlow's "scan the screen" path against FakeScreenshotPortal, which answers on a
 * private D-Bus connection, while the environment says Wayland and the app sits on an X11 display.
 * init builds the whole stack afresh for each test: vault, unlocker, pasteboard, clock, a store
 * unlocked before use, preferences, window capture, picker, and a flow showing its sources screen.
 * cleanup takes the flow down before the objects it was given and then removes the portal. Each
 * test either sets the portal's canned answer or answers it by hand, runs scanScreen as a task,
 * and checks the flow's screen, message, working state and presentation depth.
 */
#include "AddingFakes.h"
#include "QRImages.h"
#include "codes/adding/AddAccountFlow.h"
#include "codes/store/CodesPresentation.h"
#include "codes/store/CodesStore.h"
#include "codes/store/CodesStoreFakes.h"
#include "platform/Preferences.h"
#include "platform/WindowCapture.h"

#include "support/FakeClock.h"
#include "support/FakeScreenshotPortal.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Decodes to an account whose issuer the confirm screen must show.
const QString acmeURI = QStringLiteral("otpauth://totp/Acme:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Acme");
// The one message expected whenever the screen cannot be read. It differs from "No QR code found",
// which means a picture was read but held no code.
const QString unreadText = QStringLiteral("Couldn't read the screen");

using Screen = AddAccountFlow::Screen;

} // namespace

// "Scan QR on screen" in a Wayland session while the app runs on Xwayland: the app is on
// an X server (the virtual one this test runs on), and the desktop's screenshot portal
// (a fake on this test's private bus) is what reads the screen.
class TestScanScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeScreenshotPortal> m_portal;
    std::shared_ptr<GatedCodeVault> m_vault;
    std::unique_ptr<FakeUnlocker> m_unlocker;
    std::unique_ptr<FakePasteboard> m_pasteboard;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<CodesStore> m_store;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<WindowCapture> m_capture;
    std::unique_ptr<FakeImagePicker> m_picker;
    // A plain member reused by every test. Its depth is reset in init, rises to 1 while the
    // portal's chooser is open and must be back at 0 afterwards.
    CodesPresentation m_presentation;
    std::unique_ptr<AddAccountFlow> m_flow;

    // The portal's answer with a picture: the file it wrote, as its URI.
    QVariantMap pictureAnswer(const QImage &picture)
    {
        // Every call writes the same file in m_dir, replacing the previous picture.
        const QString file = m_dir.filePath(QStringLiteral("screenshot.png"));
        // If saving fails, the answer names no file, which makes it the same as the "no file" row.
        if (!picture.save(file))
            return {};
        // The portal reports its picture as a file URI under the "uri" key.
        return {{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Requires an X11 display, so the app really runs on an X server while the variables below
        // describe a Wayland session.
        QVERIFY2(qGuiApp->nativeInterface<QNativeInterface::QX11Application>(), "needs an X11 display");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // Set once before any test, so the window capture made in each init sees a Wayland
        // session.
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("WAYLAND_DISPLAY", "wl-qr-none");
    }

    void init()
    {
        // The fake registers on its own named connection, separate from the app's session
        // connection. cleanup closes it by the same name, so every init starts from a fresh
        // connection.
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        QVERIFY(connection.isConnected());
        m_portal = std::make_unique<FakeScreenshotPortal>(connection);
        QVERIFY(m_portal->registerOnBus());

        m_vault = std::make_shared<GatedCodeVault>();
        m_unlocker = std::make_unique<FakeUnlocker>();
        m_pasteboard = std::make_unique<FakePasteboard>();
        m_clock = std::make_unique<FakeClock>();
        m_store = std::make_unique<CodesStore>(m_vault, *m_unlocker, *m_pasteboard, *m_clock, CodesStore::Timing{});
        // The store is unlocked, and the test waits for that to finish, before the flow is built
        // on it.
        auto unlocking = startTask(m_store->unlock());
        QTRY_VERIFY(unlocking->finished);
        m_preferences = std::make_unique<Preferences>();
        m_capture = makeWindowCapture(Facilities::machine);
        m_picker = std::make_unique<FakeImagePicker>();
        // Reset because m_presentation outlives each test, and the assertions expect a count from
        // 0.
        m_presentation.depth = 0;
        m_flow = std::make_unique<AddAccountFlow>(*m_store, m_presentation, nullptr, *m_preferences, *m_capture,
                                                  *m_picker, *m_clock);
        // The flow starts on the sources screen, which every unsuccessful scan returns to.
        m_flow->show(Screen::sources);
    }

    void cleanup()
    {
        // The flow goes first because it was handed the capture, store and other objects. The
        // portal leaves the bus before its connection closes, so the next init can register it
        // again.
        m_flow.reset();
        m_capture.reset();
        m_store.reset();
        m_portal->unregisterFromBus();
        m_portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void thePortalReadsTheScreen_data()
    {
        // Screenshot portal response codes: 0 is success, 1 is cancelled by the user, 2 is any
        // other failure.
        QTest::addColumn<uint>("response");
        QTest::addColumn<QImage>("picture"); // null: the answer names no file
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("message");
        QImage black(640, 400, QImage::Format_RGB32);
        black.fill(Qt::black);
        QTest::newRow("a code") << 0u << QRImages::codes({acmeURI}) << int(Screen::confirm) << "";
        QTest::newRow("no code") << 0u << QRImages::withoutCode() << int(Screen::sources) << "No QR code found";
        // A uniform black picture is reported as an unreadable screen, not as a screen without a
        // code.
        QTest::newRow("a picture of nothing") << 0u << black << int(Screen::sources) << unreadText;
        QTest::newRow("no file") << 0u << QImage() << int(Screen::sources) << unreadText;
        QTest::newRow("the portal fails") << 2u << QImage() << int(Screen::sources) << unreadText;
        // The user closed the portal's chooser: a cancel, which says nothing.
        QTest::newRow("cancelled") << 1u << QImage() << int(Screen::sources) << "";
    }

    void thePortalReadsTheScreen()
    {
        QFETCH(uint, response);
        QFETCH(QImage, picture);
        QFETCH(int, screen);
        QFETCH(QString, message);
        // The answer is set before the scan starts; a null picture gives an empty results map.
        m_portal->answer =
            std::pair<uint, QVariantMap>(response, picture.isNull() ? QVariantMap() : pictureAnswer(picture));
        auto scanning = startTask(m_flow->scanScreen());
        QTRY_VERIFY(scanning->finished);
        // scanScreen itself never fails here; every outcome is reported through the screen and
        // message.
        QVERIFY2(!scanning->error, scanning->errorText());
        QCOMPARE(m_portal->requests, 1);
        // The request asks for the interactive chooser, which is why the panel waits in the next
        // test.
        QCOMPARE(m_portal->lastOptions.value(QStringLiteral("interactive")).toBool(), true);
        QCOMPARE(int(m_flow->screen()), screen);
        QCOMPARE(m_flow->message(), message);
        QVERIFY(!m_flow->isWorking());
        QCOMPARE(m_presentation.depth, 0);
        if (screen == int(Screen::confirm))
            QCOMPARE(m_flow->confirmAccount().issuer, QStringLiteral("Acme"));
    }

    // The portal's chooser is a system window over the panel until the user answers it.
    void thePanelWaitsForThePortalsChooser()
    {
        // The spy shows the request has reached the portal before the test answers it by hand.
        QSignalSpy requested(m_portal.get(), &FakeScreenshotPortal::requested);
        auto scanning = startTask(m_flow->scanScreen());
        QVERIFY(requested.wait());
        QCOMPARE(m_presentation.depth, 1);
        // While the chooser is open, no other source can be started.
        QVERIFY(!m_flow->canStartSource());
        m_portal->respond(0, pictureAnswer(QRImages::codes({acmeURI})));
        QTRY_VERIFY(scanning->finished);
        QCOMPARE(m_flow->screen(), Screen::confirm);
        QCOMPARE(m_presentation.depth, 0);
    }

    void withoutAPortalTheScreenCannotBeRead()
    {
        m_portal->unregisterFromBus();
        auto scanning = startTask(m_flow->scanScreen());
        // The long timeout leaves room for the D-Bus call to the unregistered service to time out
        // before the flow reports failure.
        QTRY_VERIFY_WITH_TIMEOUT(scanning->finished, 30000);
        QCOMPARE(m_flow->message(), unreadText);
        QCOMPARE(m_flow->screen(), Screen::sources);
        QVERIFY(!m_flow->isWorking());
    }
};

VARNELO_TEST_MAIN(TestScanScreen)
#include "tst_scanscreen.moc"
