/*
 * Checks the portal-based window picker against a fake screenshot portal served on its own
 * session-bus connection named "fake-portal". init registers a fresh fake before each test and
 * cleanup unregisters and disconnects it, so each test only sets the fake's canned answer (a
 * response code and a results map) before starting. pickAndCapture runs a pick and then a capture
 * of the picked window as one coroutine. QTRY_VERIFY polls the outcome's finished flag while
 * spinning the event loop, which is what lets the bus replies arrive. In these tests code 0 with a
 * readable image is success, 1 is a cancellation and anything else is a failure.
 */
#include "platform/linux/PortalWindowCapture.h"

#include "support/FakeScreenshotPortal.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/prctl.h>

class TestPortalWindowCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeScreenshotPortal> m_portal;
    QTemporaryDir m_dir;

    // The lambda takes capture and token as parameters rather than captures: parameters are copied
    // into the coroutine frame, while captures live in the temporary closure, which is gone after
    // the first suspension. The caller's capture object must outlive the task, which each test
    // ensures by waiting for finished.
    std::shared_ptr<TaskOutcome<QImage>> pickAndCapture(PortalWindowCapture &capture, CancellationToken token = {})
    {
        return startTask([](PortalWindowCapture &capture, CancellationToken token) -> QCoro::Task<QImage> {
            QCoro::Task<std::unique_ptr<PickedWindow>> picking = capture.pickWindow(token);
            const std::unique_ptr<PickedWindow> picked = co_await std::move(picking);
            QCoro::Task<QImage> capturing = picked->capture();
            const QImage image = co_await std::move(capturing);
            co_return image;
        }(capture, std::move(token)));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void init()
    {
        // A separately named connection lets cleanup drop exactly this connection by name.
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        QVERIFY(connection.isConnected());
        m_portal = std::make_unique<FakeScreenshotPortal>(connection);
        QVERIFY(m_portal->registerOnBus());
    }

    void cleanup()
    {
        m_portal->unregisterFromBus();
        m_portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void aPickedWindowIsReadAndItsFileRemoved()
    {
        QImage shot(40, 30, QImage::Format_RGB32);
        shot.fill(Qt::blue);
        const QString file = m_dir.filePath(QStringLiteral("shot.png"));
        QVERIFY(shot.save(file));
        // Response 0 with a file URI to a 40x30 PNG: the test expects that size back, an
        // interactive request, and the file deleted once read.
        m_portal->answer = std::pair<uint, QVariantMap>(0, {{"uri", QUrl::fromLocalFile(file).toString()}});

        PortalWindowCapture capture;
        auto outcome = pickAndCapture(capture);
        QTRY_VERIFY(outcome->finished);
        QVERIFY2(!outcome->error, outcome->errorText());
        QCOMPARE(outcome->value->size(), QSize(40, 30));
        QCOMPARE(m_portal->lastOptions.value("interactive").toBool(), true);
        QVERIFY(!QFile::exists(file));
    }

    // Varnelo keeps itself out of core dumps, which leaves its /proc entry to root: the
    // portal must still be able to tell who asks while it takes the request.
    void thePortalCanTellWhoAsksWhileTheProcessStaysOutOfCoreDumps()
    {
        // Marks the process non-dumpable before the request; the fake records whether the caller
        // looked dumpable while it handled the call.
        QCOMPARE(::prctl(PR_SET_DUMPABLE, 0), 0);
        m_portal->answer = std::pair<uint, QVariantMap>(1, {});
        PortalWindowCapture capture;
        auto outcome = pickAndCapture(capture);
        QTRY_VERIFY(outcome->finished);
        // Read the state first and restore dumpable straight away, so a failing comparison below
        // cannot leave later tests non-dumpable. A result of 0 means the capture put the setting
        // back.
        const int dumpableAfter = ::prctl(PR_GET_DUMPABLE);
        ::prctl(PR_SET_DUMPABLE, 1);
        QCOMPARE(m_portal->requests, 1);
        QVERIFY(m_portal->callerWasDumpable);
        QCOMPARE(dumpableAfter, 0);
    }

    void closingThePickerIsACancellation()
    {
        m_portal->answer = std::pair<uint, QVariantMap>(1, {});
        PortalWindowCapture capture;
        auto outcome = pickAndCapture(capture);
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->errorAs<CancelledError>());
    }

    // Each row must end in WindowPickFailed: a portal error code, success with no URI, and success
    // with a URI to a missing file.
    void aFailedPickIsAFailure_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("uri");
        QTest::newRow("portal error") << 2u << "";
        QTest::newRow("no file") << 0u << "";
        QTest::newRow("not an image") << 0u << "file:///nonexistent/shot.png";
    }

    void aFailedPickIsAFailure()
    {
        QFETCH(uint, code);
        QFETCH(QString, uri);
        m_portal->answer = std::pair<uint, QVariantMap>(code, {{"uri", uri}});
        PortalWindowCapture capture;
        auto outcome = pickAndCapture(capture);
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->errorAs<WindowPickFailed>());
    }

    void cancellingClosesThePortalRequest()
    {
        PortalWindowCapture capture;
        CancellationSource source;
        // Waiting for the request signal makes the cancel land while the portal request is open;
        // the close reaches the fake asynchronously, hence the final QTRY.
        QSignalSpy requested(m_portal.get(), &FakeScreenshotPortal::requested);
        auto outcome = pickAndCapture(capture, source.token());
        QVERIFY(requested.wait());
        source.cancel();
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->errorAs<CancelledError>());
        QTRY_VERIFY(m_portal->request.closed);
    }

    void withoutAPortalThePickerFails()
    {
        m_portal->unregisterFromBus();
        PortalWindowCapture capture;
        auto outcome = pickAndCapture(capture);
        // With no service registered, the long timeout leaves room for the bus call to fail on its
        // own.
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 30000);
        QVERIFY(outcome->errorAs<WindowPickFailed>());
        QVERIFY(m_portal->registerOnBus());
    }
};

VARNELO_TEST_MAIN(TestPortalWindowCapture)
#include "tst_portalwindowcapture.moc"
