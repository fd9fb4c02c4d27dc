// How much reading a QR code through Varnelo's readers costs over ZXing's own reader
// on the very same pixels: a 1280×720 camera frame (as the camera hands it over, NV12
// and BGRX) and a 2560×1440 screen capture. The readers hand ZXing the pixels where
// they lie, so the ratio should stay at or below 1.1. Then the frame reader's throttle:
// how many frames of a 30 fps camera it reads and how many it drops.
//
// Usage: varnelo_bench_qr [--runs N] [--seconds N]

#include "codes/adding/FrameQRReader.h"
#include "codes/adding/QRDecoder.h"
#include "platform/Clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace {

const QString payload =
    QStringLiteral("otpauth-migration://"
                   "offline?data=CjEKCkhlbGxvId6tvu8SGEV4YW1wbGU6YWxpY2VAZ21haWwuY29tGgdFeGFtcGxlIAEoATACEAEYASAA");

// A picture of `size` with the code drawn `side` pixels square somewhere off-centre, on
// a grey background with some texture, as a camera or a desktop would show it.
QImage scene(QSize size, int side)
{
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(2).encode(payload.toStdString(), side, side);
    QImage code(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x)
            code.setPixel(x, y, matrix.get(x, y) ? 0xff101010 : 0xfff0f0f0);
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(120, 130, 125));
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i)
        painter.fillRect((i * 97) % size.width(), (i * 53) % size.height(), 60, 30, QColor(90 + i, 100, 140 - i));
    painter.drawImage(size.width() * 3 / 5, size.height() / 4, code);
    return image;
}

QVideoFrame frameOf(const QImage &rgb, QVideoFrameFormat::PixelFormat format)
{
    const QImage gray = rgb.convertToFormat(QImage::Format_Grayscale8);
    QVideoFrame frame(QVideoFrameFormat(rgb.size(), format));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < rgb.height(); ++y) {
        if (format == QVideoFrameFormat::Format_NV12) {
            memcpy(frame.bits(0) + y * frame.bytesPerLine(0), gray.constScanLine(y), size_t(rgb.width()));
            if (y % 2 == 0)
                memset(frame.bits(1) + (y / 2) * frame.bytesPerLine(1), 128, size_t(rgb.width()));
        } else {
            memcpy(frame.bits(0) + y * frame.bytesPerLine(0), rgb.constScanLine(y), size_t(rgb.width()) * 4);
        }
    }
    frame.unmap();
    return frame;
}

ZXing::DecodeHints hints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return hints;
}

// Milliseconds of one call; stops the program when the call finds nothing.
double once(const std::function<int()> &found)
{
    QElapsedTimer timer;
    timer.start();
    const int count = found();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (count != 1) {
        QTextStream(stderr) << "No code found; the benchmark picture is broken\n";
        std::exit(1);
    }
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median milliseconds of both readers, run in turns so that a busy machine slows both
// alike.
std::pair<double, double> compared(int runs, const std::function<int()> &ours, const std::function<int()> &theirs)
{
    std::vector<double> oursTimes;
    std::vector<double> theirsTimes;
    for (int i = 0; i < runs; ++i) {
        oursTimes.push_back(once(ours));
        theirsTimes.push_back(once(theirs));
    }
    return {median(oursTimes), median(theirsTimes)};
}

// Time as the benchmark sets it, so the throttle is measured without waiting.
class SteppedClock : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override { return start.addMSecs(elapsedMs.load()); }
    [[nodiscard]] std::unique_ptr<OneShotTimer> makeOneShot() override { return nullptr; }
    [[nodiscard]] std::unique_ptr<ClockTimer> startRepeating(std::chrono::milliseconds, std::function<void()>) override
    {
        return nullptr;
    }
    QDateTime start = QDateTime::currentDateTimeUtc();
    std::atomic<qint64> elapsedMs = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Timed reads of each picture."),
                                        QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Camera seconds for the throttle."), QStringLiteral("N"),
                                           QStringLiteral("10"));
    parser.addOptions({runsOption, secondsOption});
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    QTextStream out(stdout);

    const QImage camera = scene(QSize(1280, 720), 300);
    const QImage screen = scene(QSize(2560, 1440), 360);
    const QVideoFrame nv12 = frameOf(camera, QVideoFrameFormat::Format_NV12);
    const QVideoFrame bgrx = frameOf(camera, QVideoFrameFormat::Format_BGRX8888);
    const QImage cameraGray = camera.convertToFormat(QImage::Format_Grayscale8);

    auto zxing = [](const uchar *bits, int width, int height, ZXing::ImageFormat format, int stride) {
        return int(ZXing::ReadBarcodes(ZXing::ImageView(bits, width, height, format, stride), hints()).size());
    };

    struct Row {
        QString name;
        std::pair<double, double> times;
    };
    std::vector<Row> rows;
    rows.push_back({QStringLiteral("camera frame 1280x720, NV12"),
                    compared(
                        runs, [&] { return int(FrameQRReader::decode(nv12).size()); },
                        [&] {
                            return zxing(cameraGray.constBits(), 1280, 720, ZXing::ImageFormat::Lum,
                                         int(cameraGray.bytesPerLine()));
                        })});
    rows.push_back({QStringLiteral("camera frame 1280x720, BGRX"),
                    compared(
                        runs, [&] { return int(FrameQRReader::decode(bgrx).size()); },
                        [&] {
                            return zxing(camera.constBits(), 1280, 720, ZXing::ImageFormat::BGRX,
                                         int(camera.bytesPerLine()));
                        })});
    rows.push_back({QStringLiteral("screen capture 2560x1440, RGB32"),
                    compared(
                        runs, [&] { return int(QRDecoder::payloads(screen).size()); },
                        [&] {
                            return zxing(screen.constBits(), 2560, 1440, ZXing::ImageFormat::BGRX,
                                         int(screen.bytesPerLine()));
                        })});

    out << "QR reading, median of " << runs << " runs (target: ratio <= 1.10)\n";
    for (const Row &row : rows) {
        out << QStringLiteral("  %1: %2 ms, ZXing alone %3 ms, ratio %4\n")
                   .arg(row.name, -34)
                   .arg(row.times.first, 0, 'f', 2)
                   .arg(row.times.second, 0, 'f', 2)
                   .arg(row.times.first / row.times.second, 0, 'f', 3);
    }

    // A 30 fps camera for the given seconds, each frame offered as it arrives; the
    // reader reads one at most every 0.2 s and drops the rest.
    SteppedClock clock;
    FrameQRReader reader(clock, [](const QStringList &) {});
    const int frames = seconds * 30;
    for (int i = 0; i < frames; ++i) {
        clock.elapsedMs = qint64(i) * 1000 / 30;
        reader.offer(nv12);
        reader.waitForIdle();
    }
    out << QStringLiteral("Frame throttle, %1 frames at 30 fps: %2 read, %3 dropped (%4 reads a second)\n")
               .arg(frames)
               .arg(reader.framesRead())
               .arg(reader.framesDropped())
               .arg(double(reader.framesRead()) / seconds, 0, 'f', 1);
    return 0;
}
