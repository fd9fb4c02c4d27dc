/*
 * Tests CameraQRScanner against fakes of CameraAccess and CameraSession and a FakeClock.
 * FakeCamera counts permission prompts and open attempts and throws CameraError according to its
 * flags. FakeSession records the video sink it is handed and how often it starts. startError runs
 * scanner.start() as a task, waits for it to finish, and reduces the outcome to a
 * QRScanner::CameraError kind and detail. The tests cover several behaviours: one open followed by
 * session reuse across stop and start; how open and authorization failures map to unavailable or
 * denied; failures reported while running; a refused prompt that is not repeated; and frames
 * decoded into payloads only while the scanner runs.
 */
#include "QRImages.h"
#include "codes/adding/CameraQRScanner.h"
#include "platform/CameraAccess.h"
#include "platform/CameraError.h"
#include "platform/CameraSession.h"

#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QSignalSpy>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace {

// A migration export code used as QR content, so a frame carries a long payload next to a short
// key URI.
const QString exportText = QRImages::exportCode(0, 2, 5, {"A:a"});

// Renders the given texts as QR codes and copies the pixels into a BGRX video frame, producing
// input the scanner can decode.
QVideoFrame frameShowing(const QStringList &texts)
{
    // RGB32 gives four bytes per pixel, the same size as a BGRX8888 frame pixel, so rows can be
    // copied byte for byte.
    const QImage image = QRImages::codes(texts).convertToFormat(QImage::Format_RGB32);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRX8888));
    // An unmappable frame yields an invalid QVideoFrame instead of a partly written one.
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // Rows are copied one by one because the frame's bytesPerLine may be wider than width * 4, so
    // a single memcpy would misalign every row after the first.
    for (int y = 0; y < image.height(); ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(image.width()) * 4);
    frame.unmap();
    return frame;
}

// Stands in for the device session the scanner opens, and lets tests reach the sink the scanner
// installs to push frames by hand.
class FakeSession : public CameraSession
{
public:
    void setVideoSink(QVideoSink *videoSink) override { sink = videoSink; }
    void start() override
    {
        running = true;
        ++starts;
    }
    void stop() override { running = false; }
    [[nodiscard]] bool isRunning() const override { return running; }

    // A QPointer becomes null if the sink is destroyed, so tests can check whether the scanner
    // gave the session a live sink.
    QPointer<QVideoSink> sink;
    bool running = false;
    // Counts start calls, so tests can tell whether a start reused a running session or restarted
    // it.
    int starts = 0;
};

// Camera access whose flags script each failure the scanner must handle; open checks them in a
// fixed order: no device, then refusal, then any failure text.
class FakeCamera : public CameraAccess
{
public:
    [[nodiscard]] QStringList cameraNames() const override { return present ? QStringList{"Cam"} : QStringList(); }
    [[nodiscard]] Authorization authorization() const override { return access; }
    // Each prompt is counted and its answer is stored in access, so a later authorization() call
    // reports the result without asking again.
    QCoro::Task<bool> requestAccess() override
    {
        ++prompts;
        access = grant ? Authorization::authorized : Authorization::denied;
        co_return grant;
    }
    [[nodiscard]] std::unique_ptr<CameraSession> open() override
    {
        ++opens;
        if (!present)
            throw CameraError(CameraError::Kind::noCamera);
        if (unopenable)
            throw CameraError(CameraError::Kind::refused, QStringLiteral("Permission denied"));
        // A non-empty failure text becomes the detail of a cannotOpen error, which the rows expect
        // passed through unchanged.
        if (!failure.isEmpty())
            throw CameraError(CameraError::Kind::cannotOpen, failure);
        auto created = std::make_unique<FakeSession>();
        // Ownership goes to the caller through the unique_ptr; session stays only as an observing
        // pointer for assertions.
        session = created.get();
        return created;
    }

    Authorization access = Authorization::authorized;
    bool grant = true;
    bool present = true;
    bool unopenable = false;
    QString failure;
    int prompts = 0;
    int opens = 0;
    FakeSession *session = nullptr;
};

// Starts the scanner and waits for the task to end; returns nullopt on success or if the task
// never finishes, otherwise the error kind. It writes the error detail into detail only when an
// error occurred and a pointer was given.
std::optional<QRScanner::CameraError::Kind> startError(CameraQRScanner &scanner, QString *detail = nullptr)
{
    auto outcome = startTask(scanner.start());
    if (!QTest::qWaitFor([&] { return outcome->finished; }))
        return std::nullopt;
    if (auto error = outcome->errorAs<QRScanner::CameraError>()) {
        if (detail)
            *detail = error->detail();
        return error->kind();
    }
    return std::nullopt;
}

} // namespace

class TestCameraQRScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // stop before any start opens nothing. A second start while running neither reopens nor
    // restarts the session. A start after stop reuses the same session, so opens stays 1 while
    // starts reaches 2.
    void startsOnceAndStartsAgainWithoutSettingUp()
    {
        FakeCamera camera;
        FakeClock clock;
        CameraQRScanner scanner(camera, clock);
        scanner.stop();
        QCOMPARE(camera.opens, 0);

        QCOMPARE(startError(scanner), std::nullopt);
        QCOMPARE(startError(scanner), std::nullopt);
        QCOMPARE(camera.opens, 1);
        QCOMPARE(camera.session->starts, 1);
        QVERIFY(scanner.isRunning());

        scanner.stop();
        QVERIFY(!camera.session->running);
        QCOMPARE(startError(scanner), std::nullopt);
        QCOMPARE(camera.opens, 1);
        QCOMPARE(camera.session->starts, 2);
    }

    // Mapping under test: a missing camera gives unavailable, while a refusal by the device or a
    // denied authorization gives denied, both with empty detail. Any other open failure gives
    // unavailable with the device's text as detail.
    void startFailuresSayWhy_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("unopenable");
        QTest::addColumn<int>("access");
        QTest::addColumn<QRScanner::CameraError::Kind>("kind");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("detail");
        QTest::newRow("no camera") << false << false << int(CameraAccess::Authorization::authorized)
                                   << QRScanner::CameraError::Kind::unavailable << QString() << QString();
        QTest::newRow("device refuses this user") << true << true << int(CameraAccess::Authorization::authorized)
                                                  << QRScanner::CameraError::Kind::denied << QString() << QString();
        QTest::newRow("access denied") << true << false << int(CameraAccess::Authorization::denied)
                                       << QRScanner::CameraError::Kind::denied << QString() << QString();
        // Any other failure of a camera that is there is not about access: it says why.
        QTest::newRow("device busy") << true << false << int(CameraAccess::Authorization::authorized)
                                     << QRScanner::CameraError::Kind::unavailable
                                     << QStringLiteral("Device or resource busy")
                                     << QStringLiteral("Device or resource busy");
    }

    void startFailuresSayWhy()
    {
        QFETCH(bool, present);
        QFETCH(bool, unopenable);
        QFETCH(int, access);
        QFETCH(QRScanner::CameraError::Kind, kind);
        QFETCH(QString, failure);
        QFETCH(QString, detail);
        FakeCamera camera;
        camera.present = present;
        camera.unopenable = unopenable;
        camera.failure = failure;
        camera.access = CameraAccess::Authorization(access);
        FakeClock clock;
        CameraQRScanner scanner(camera, clock);
        QString said;
        QCOMPARE(startError(scanner, &said), std::optional(kind));
        QCOMPARE(said, detail);
        // A failed start leaves nothing configured or running, so the next start retries from
        // scratch once the fake's flags are cleared.
        QVERIFY(!scanner.isConfigured());
        QVERIFY(!scanner.isRunning());
        // A later start tries again.
        camera.present = true;
        camera.unopenable = false;
        camera.failure.clear();
        camera.access = CameraAccess::Authorization::authorized;
        QCOMPARE(startError(scanner), std::nullopt);
        QVERIFY(scanner.isConfigured());
    }

    // While running, a session's failed text is forwarded through the scanner's failed signal, and
    // deviceLost is forwarded as failed with an empty string; after stop, session reports are
    // ignored.
    void aRunningCameraThatFailsSaysWhy()
    {
        FakeCamera camera;
        FakeClock clock;
        CameraQRScanner scanner(camera, clock);
        QSignalSpy failed(&scanner, &CameraQRScanner::failed);
        QCOMPARE(startError(scanner), std::nullopt);
        Q_EMIT camera.session->failed(QStringLiteral("Device or resource busy"));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Device or resource busy"));
        // Unplugged: no device error to give.
        Q_EMIT camera.session->deviceLost();
        QCOMPARE(failed.count(), 2);
        QCOMPARE(failed.at(1).at(0).toString(), QString());
        // A stopped camera's late report is not a failure of the scan.
        scanner.stop();
        Q_EMIT camera.session->failed(QStringLiteral("late"));
        QCOMPARE(failed.count(), 2);
    }

    // When authorization is notDetermined, start prompts once; the refusal sets access to denied,
    // so the second start fails straight away without a prompt or an open.
    void aRefusedPromptIsNotAskedAgain()
    {
        FakeCamera camera;
        camera.access = CameraAccess::Authorization::notDetermined;
        camera.grant = false;
        FakeClock clock;
        CameraQRScanner scanner(camera, clock);
        QCOMPARE(startError(scanner), std::optional(QRScanner::CameraError::Kind::denied));
        QCOMPARE(startError(scanner), std::optional(QRScanner::CameraError::Kind::denied));
        QCOMPARE(camera.prompts, 1);
        QCOMPARE(camera.opens, 0);
    }

    // Decoding runs away from the test's call stack, so QTRY_COMPARE polls until deliveries
    // arrive. Every code in one frame is delivered, and the preview sink also receives the frame.
    void framesDeliverEveryCodeOnlyWhileRunning()
    {
        FakeCamera camera;
        FakeClock clock;
        CameraQRScanner scanner(camera, clock);
        QVideoSink preview;
        scanner.setPreviewSink(&preview);
        QStringList delivered;
        scanner.onPayload = [&delivered](const QString &payload) { delivered.append(payload); };
        QCOMPARE(startError(scanner), std::nullopt);
        // start must have given the session a sink, or the test could not feed frames.
        QVERIFY(camera.session->sink);

        const QString other = QStringLiteral("otpauth://totp/B:b?secret=JBFHX9CSUMMI2IFV");
        camera.session->sink->setVideoFrame(frameShowing({exportText, other}));
        QTRY_COMPARE(delivered.size(), 2);
        QVERIFY(delivered.contains(exportText));
        QVERIFY(delivered.contains(other));
        QVERIFY(preview.videoFrame().isValid());

        // The same code in later frames comes again.
        clock.advance(std::chrono::milliseconds(250));
        camera.session->sink->setVideoFrame(frameShowing({exportText}));
        QTRY_COMPARE(delivered.size(), 3);
        QCOMPARE(delivered.last(), exportText);

        // A frame read while running, delivered after stop(), is dropped.
        clock.advance(std::chrono::milliseconds(250));
        camera.session->sink->setVideoFrame(frameShowing({exportText}));
        scanner.stop();
        // waitForIdle lets the reader finish the third frame, and processEvents runs any delivery
        // queued back to this thread. framesRead of 3 proves the frame was decoded, yet delivered
        // stays at 3 because the scanner was stopped.
        scanner.frameReader().waitForIdle();
        QCoreApplication::processEvents();
        QCOMPARE(scanner.frameReader().framesRead(), 3);
        QCOMPARE(delivered.size(), 3);
    }
};

VARNELO_TEST_MAIN(TestCameraQRScanner)
#include "tst_cameraqrscanner.moc"
