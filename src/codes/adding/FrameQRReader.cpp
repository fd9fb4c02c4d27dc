/*
 * Reads QR codes from camera frames at a limited rate. offer checks under the mutex that no read
 * is running and that the interval has passed since the last accepted frame. It then hands the
 * frame to a one-thread pool, which maps the frame, picks the brightness plane or packed-colour
 * layout for its pixel format, and decodes it. Non-empty results go to the handler on that worker
 * thread. Dropped and read frames are counted. The destructor and waitForIdle block until the
 * pending read ends.
 */
#include "codes/adding/FrameQRReader.h"

#include "codes/adding/QRDecoder.h"
#include "platform/Clock.h"

#include <QVideoFrameFormat>

namespace {

using Layout = QRDecoder::PixelLayout;

// The frame must already be mapped for reading. Only plane 0 and its stride are used, and a format
// not listed here falls back to a full image conversion.
QStringList readMapped(const QVideoFrame &frame)
{
    const int width = frame.width();
    const int height = frame.height();
    const uchar *plane = frame.bits(0);
    const qsizetype stride = frame.bytesPerLine(0);
    switch (frame.pixelFormat()) {
    // Planar and semi-planar YUV: the first plane is the brightness, a byte a pixel.
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
    case QVideoFrameFormat::Format_Y8:
        return QRDecoder::payloadsInPixels(plane, width, height, Layout::luminance, stride);
    // Packed 4:2:2: every other byte is a brightness.
    case QVideoFrameFormat::Format_YUYV:
        return QRDecoder::payloadsInPixels(plane, width, height, Layout::luminance, stride, 2);
    case QVideoFrameFormat::Format_UYVY:
        // In UYVY the brightness is the second byte of each pair, so reading starts one byte in
        // and steps two bytes.
        return QRDecoder::payloadsInPixels(plane + 1, width, height, Layout::luminance, stride, 2);
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
        return QRDecoder::payloadsInPixels(plane, width, height, Layout::bgrx, stride);
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
        return QRDecoder::payloadsInPixels(plane, width, height, Layout::xrgb, stride);
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
        return QRDecoder::payloadsInPixels(plane, width, height, Layout::xbgr, stride);
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        return QRDecoder::payloadsInPixels(plane, width, height, Layout::rgbx, stride);
    default:
        // Any other format is converted to a QImage first, which costs more than reading the
        // pixels in place.
        return QRDecoder::payloads(frame.toImage());
    }
}

} // namespace

FrameQRReader::FrameQRReader(Clock &clock, Handler onPayloads)
    : m_clock(clock)
    , m_onPayloads(std::move(onPayloads))
{
    // One thread, so frames are read one after the other.
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("com.quorvanel.varnelo.codes.frames"));
}

// The queued task captures `this`, so the reader must wait for it before its members go.
FrameQRReader::~FrameQRReader()
{
    m_worker.waitForDone();
}

void FrameQRReader::offer(const QVideoFrame &frame)
{
    {
        QMutexLocker locker(&m_mutex);
        const QDateTime now = m_clock.now();
        // With the last read at t, a frame at t+x with x below the interval is dropped. A clock
        // that steps backwards gives a negative x, so frames are dropped until it passes t again.
        if (m_isReading || (m_lastRead.isValid() && m_lastRead.msecsTo(now) < interval.count())) {
            ++m_framesDropped;
            return;
        }
        // A frame without pixels is no read, and does not hold the next one back.
        if (!frame.isValid())
            return;
        // Stamped only for a frame with pixels, so an empty frame does not restart the wait.
        m_lastRead = now;
        m_isReading = true;
    }
    // The frame is captured by copy, so it stays usable after the camera's callback returns.
    m_worker.start([this, frame] {
        QStringList payloads;
        try {
            payloads = decode(frame);
        } catch (...) {
            // A frame the detector cannot read is simply dropped.
        }
        ++m_framesRead;
        if (!payloads.isEmpty() && m_onPayloads)
            m_onPayloads(payloads);
        // Cleared only after the handler returns, so no new frame is accepted while payloads are
        // being delivered.
        m_isReading = false;
    });
}

QStringList FrameQRReader::decode(const QVideoFrame &source)
{
    QVideoFrame frame = source;
    // A frame that cannot be mapped reads as no payloads.
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return {};
    QStringList payloads;
    try {
        payloads = readMapped(frame);
    } catch (...) {
        // Unmapped before rethrowing so the mapping is not left held; offer's task swallows the
        // error.
        frame.unmap();
        throw;
    }
    frame.unmap();
    return payloads;
}

void FrameQRReader::waitForIdle()
{
    m_worker.waitForDone();
}
