/*
 * Tests QR decoding of still images, image files and camera frames, and the pacing of
 * FrameQRReader, which decodes on a worker thread. Still pictures come from QRImages and go
 * through QRDecoder::payloads or payloadsInImageAt. Frames are built by frameOf in three camera
 * pixel layouts and go either to FrameQRReader::decode directly or to a reader instance driven by
 * a FakeClock. Collected gathers, under a mutex, what the reader's callback hands over from its
 * own thread. The reader tests call waitForIdle after offering frames and only then read the
 * counters.
 */
#include "QRImages.h"
#include "codes/adding/FrameQRReader.h"
#include "codes/adding/QRDecoder.h"

#include "support/FakeClock.h"
#include "support/TestMain.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>

namespace {

// The text put into every generated code. Decoded payloads are compared with it exactly, so the
// ':', '@', '?' and '&' in it must come back unchanged.
const QString otpauthText = QStringLiteral("otpauth://totp/Acme:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Acme");

// The picture as a camera would hand it over in `format`: RGB formats take the pixels
// as they are, YUV ones the brightness with neutral colour.
QVideoFrame frameOf(const QImage &picture, QVideoFrameFormat::PixelFormat format)
{
    // Both copies are made up front. rgb supplies four-byte pixel rows for the BGRX layout, gray
    // supplies the one-byte brightness rows for the YUV layouts, and the frame takes rgb's size.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    // A frame that cannot be mapped for writing comes back as an invalid QVideoFrame, which
    // framesAreReadWhereTheirPixelsLie rejects through isValid.
    QVideoFrame frame(QVideoFrameFormat(rgb.size(), format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int width = rgb.width();
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *luma = gray.constScanLine(y);
        switch (format) {
        case QVideoFrameFormat::Format_BGRX8888:
            // QImage keeps RGB32 pixels as 32-bit 0xffRRGGBB words, so on a little-endian machine
            // each pixel's bytes run B, G, R, X, which is the BGRX8888 order. Rows are addressed
            // through bytesPerLine because frame rows may be padded beyond width * 4.
            memcpy(frame.bits(0) + y * frame.bytesPerLine(0), rgb.constScanLine(y), size_t(width) * 4);
            break;
        case QVideoFrameFormat::Format_NV12:
            // NV12 keeps full-size brightness in plane 0 and interleaved U/V pairs at half height
            // in plane 1. Each chroma row is width bytes long (width/2 pairs). It is written once
            // per even row: a 400-row picture fills chroma rows 0 to 199, and 128 means no colour.
            memcpy(frame.bits(0) + y * frame.bytesPerLine(0), luma, size_t(width));
            if (y % 2 == 0)
                memset(frame.bits(1) + (y / 2) * frame.bytesPerLine(1), 128, size_t(width));
            break;
        case QVideoFrameFormat::Format_YUYV: {
            uchar *line = frame.bits(0) + y * frame.bytesPerLine(0);
            // YUYV packs two pixels into four bytes as Y0 U Y1 V. Every even byte is a pixel's
            // brightness, and every odd byte is a U or V set to the neutral 128.
            for (int x = 0; x < width; ++x) {
                line[2 * x] = luma[x];
                line[2 * x + 1] = 128;
            }
            break;
        }
        // Other formats leave the mapped memory unwritten; the tests only pass the three handled
        // above.
        default:
            break;
        }
    }
    frame.unmap();
    return frame;
}

// Collects what the frame reader hands over, from its worker thread.
struct Collected {
    // Guards batches, which the reader's worker thread appends to while the test thread counts.
    QMutex mutex;
    // One entry per callback call, holding that frame's payloads in order.
    QList<QStringList> batches;

    void add(const QStringList &payloads)
    {
        QMutexLocker locker(&mutex);
        batches.append(payloads);
    }
    qsizetype count()
    {
        QMutexLocker locker(&mutex);
        return batches.size();
    }
};

} // namespace

class TestQRDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows marked "converted" are formats their names expect the decoder to convert before
    // reading; the test checks only the decoded result.
    void findsTheCodeInEveryPixelFormat_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("grayscale") << QImage::Format_Grayscale8;
        QTest::newRow("rgb32") << QImage::Format_RGB32;
        QTest::newRow("argb32") << QImage::Format_ARGB32;
        QTest::newRow("rgba8888") << QImage::Format_RGBA8888;
        QTest::newRow("rgb888") << QImage::Format_RGB888;
        QTest::newRow("bgr888") << QImage::Format_BGR888;
        QTest::newRow("indexed, converted") << QImage::Format_Indexed8;
        QTest::newRow("rgb16, converted") << QImage::Format_RGB16;
    }

    void findsTheCodeInEveryPixelFormat()
    {
        QFETCH(QImage::Format, format);
        const QImage image = QRImages::code(otpauthText).convertToFormat(format);
        // Confirms the conversion really produced the row's format, so the row tests what it
        // names.
        QCOMPARE(image.format(), format);
        QCOMPARE(QRDecoder::payloads(image), QStringList{otpauthText});
    }

    void aPictureWithoutCodesGivesAnEmptyList()
    {
        // An image with no code and a null QImage both give an empty list rather than a Failure.
        QCOMPARE(QRDecoder::payloads(QRImages::blank()), QStringList());
        QCOMPARE(QRDecoder::payloads(QImage()), QStringList());
    }

    void twoCodesOfTheSameTextGiveItTwice()
    {
        // Codes are not de-duplicated: two codes with the same text give the text twice, one entry
        // per code.
        const QStringList payloads = QRDecoder::payloads(QRImages::codes({otpauthText, otpauthText}));
        QCOMPARE(payloads, (QStringList{otpauthText, otpauthText}));
    }

    void readsImageFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("fileFormat");
        QTest::newRow("png") << "code.png" << QByteArray("PNG");
        QTest::newRow("jpeg") << "code.jpg" << QByteArray("JPEG");
        // Saved as PNG under a bare name, so the reader must recognise the format from the file's
        // bytes rather than a suffix.
        QTest::newRow("png without extension") << "code" << QByteArray("PNG");
    }

    void readsImageFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, fileFormat);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // 95 is QImage::save's quality argument; the JPEG row still has to decode after lossy
        // compression.
        QVERIFY(QRImages::code(otpauthText).save(path, fileFormat.constData(), 95));
        QCOMPARE(QRDecoder::payloadsInImageAt(path), QStringList{otpauthText});
    }

    void aFileThatIsNoImageIsUnreadable_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The rows are: readable text under a .png name, an empty file, and sixteen bytes that
        // stop early.
        QTest::newRow("text named .png") << QByteArray("otpauth://totp/A?secret=JBFHX9CSUMMI2IFV\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }

    void aFileThatIsNoImageIsUnreadable()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("code.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // An unreadable file and a path that does not exist both throw QRDecoder::Failure, unlike
        // a readable picture without a code, which gives an empty list.
        QVERIFY_THROWS_EXCEPTION(QRDecoder::Failure, QRDecoder::payloadsInImageAt(file.fileName()));
        QVERIFY_THROWS_EXCEPTION(QRDecoder::Failure,
                                 QRDecoder::payloadsInImageAt(dir.filePath(QStringLiteral("missing.png"))));
    }

    void framesAreReadWhereTheirPixelsLie_data()
    {
        QTest::addColumn<QVideoFrameFormat::PixelFormat>("format");
        QTest::newRow("bgrx") << QVideoFrameFormat::Format_BGRX8888;
        QTest::newRow("nv12") << QVideoFrameFormat::Format_NV12;
        QTest::newRow("yuyv") << QVideoFrameFormat::Format_YUYV;
    }

    void framesAreReadWhereTheirPixelsLie()
    {
        QFETCH(QVideoFrameFormat::PixelFormat, format);
        const QVideoFrame frame = frameOf(QRImages::codes({otpauthText}), format);
        QVERIFY(frame.isValid());
        QCOMPARE(FrameQRReader::decode(frame), QStringList{otpauthText});
        // A blank picture in the same layout gives an empty list, so a positive result is not
        // produced by the layout alone.
        QCOMPARE(FrameQRReader::decode(frameOf(QRImages::blank(), format)), QStringList());
    }

    // Offers at 0, 100, …, 900 ms are read at 0, 200, 400, 600 and 800 ms and dropped in between:
    // 5 read and 5 dropped. That fits a minimum gap of 200 ms after each read. The clock then
    // stands at 1000 ms; after the extra 300 ms the offer at 1300 ms comes 500 ms after the last
    // read and is read at once.
    void framesAreReadAtMostEveryFifthOfASecond()
    {
        FakeClock clock;
        Collected collected;
        FrameQRReader reader(clock, [&collected](const QStringList &payloads) { collected.add(payloads); });
        const QVideoFrame frame = frameOf(QRImages::codes({otpauthText}), QVideoFrameFormat::Format_BGRX8888);

        // Ten frames 0.1 s apart: every second one is read.
        for (int i = 0; i < 10; ++i) {
            reader.offer(frame);
            reader.waitForIdle();
            clock.advance(std::chrono::milliseconds(100));
        }
        QCOMPARE(reader.framesRead(), 5);
        QCOMPARE(reader.framesDropped(), 5);
        QCOMPARE(collected.count(), 5);
        // The collected list is read directly only after waitForIdle, when the worker has finished
        // handing over.
        QCOMPARE(collected.batches.constFirst(), QStringList{otpauthText});

        // After a pause the next frame is read at once.
        clock.advance(std::chrono::milliseconds(300));
        reader.offer(frame);
        reader.waitForIdle();
        QCOMPARE(reader.framesRead(), 6);
    }

    void aFrameOfferedDuringAReadIsDropped()
    {
        FakeClock clock;
        QSemaphore holding;
        // The semaphore starts with no tokens, so the callback blocks inside the handover until
        // release, which keeps the reader busy.
        FrameQRReader reader(clock, [&holding](const QStringList &) { holding.acquire(); });
        const QVideoFrame frame = frameOf(QRImages::codes({otpauthText}), QVideoFrameFormat::Format_BGRX8888);
        reader.offer(frame);
        // framesRead already counts 1 while the callback is still blocked, so the count is taken
        // before the payloads are handed over.
        QTRY_VERIFY(reader.framesRead() == 1);
        // The first read is still handing over its codes: no backlog builds up.
        clock.advance(std::chrono::milliseconds(300));
        reader.offer(frame);
        QCOMPARE(reader.framesDropped(), 1);
        holding.release();
        reader.waitForIdle();
        // Still 1 after the hold is released, so the dropped frame was discarded, not queued for
        // later.
        QCOMPARE(reader.framesRead(), 1);
    }

    void aFrameWithoutPixelsDoesNotHoldTheNextBack()
    {
        FakeClock clock;
        Collected collected;
        FrameQRReader reader(clock, [&collected](const QStringList &payloads) { collected.add(payloads); });
        // A frame without pixels is offered and then a real one, with no clock advance in between.
        // The real one is still read, so the empty frame neither counts as read nor starts the
        // pacing gap.
        reader.offer(QVideoFrame());
        reader.offer(frameOf(QRImages::codes({otpauthText}), QVideoFrameFormat::Format_NV12));
        reader.waitForIdle();
        QCOMPARE(reader.framesRead(), 1);
        QCOMPARE(collected.count(), 1);
    }

    void framesWithoutCodesCallNothing()
    {
        FakeClock clock;
        Collected collected;
        FrameQRReader reader(clock, [&collected](const QStringList &payloads) { collected.add(payloads); });
        reader.offer(frameOf(QRImages::blank(), QVideoFrameFormat::Format_BGRX8888));
        reader.waitForIdle();
        // A frame with no codes still counts as read, but the callback is never called with an
        // empty list.
        QCOMPARE(reader.framesRead(), 1);
        QCOMPARE(collected.count(), 0);
    }
};

VARNELO_TEST_MAIN(TestQRDecoder)
#include "tst_qrdecoder.moc"
