#include "codes/adding/QRDecoder.h"

#include <QImageReader>
#include <QSysInfo>

// Result::text() as UTF-8, which this ZXing version offers only on request.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <optional>

namespace {

ZXing::DecodeHints qrHints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return hints;
}

QStringList read(const ZXing::ImageView &view)
{
    QStringList texts;
    const ZXing::Results results = ZXing::ReadBarcodes(view, qrHints());
    for (const ZXing::Result &result : results) {
        if (!result.isValid())
            continue;
        texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

// The pixel layout ZXing reads in place for the formats images usually arrive in, so
// no copy is made; none for the rest.
std::optional<ZXing::ImageFormat> viewFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
        return ZXing::ImageFormat::Lum;
    // 32-bit words 0xAARRGGBB: B, G, R, A in memory on a little-endian machine.
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ZXing::ImageFormat::BGRX : ZXing::ImageFormat::XRGB;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return ZXing::ImageFormat::RGBX;
    case QImage::Format_RGB888:
        return ZXing::ImageFormat::RGB;
    case QImage::Format_BGR888:
        return ZXing::ImageFormat::BGR;
    default:
        return std::nullopt;
    }
}

} // namespace

namespace QRDecoder {

QStringList payloads(const QImage &image)
{
    if (image.isNull())
        return {};
    if (const auto format = viewFormat(image.format())) {
        return read(
            ZXing::ImageView(image.constBits(), image.width(), image.height(), *format, int(image.bytesPerLine())));
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    return read(ZXing::ImageView(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                 int(gray.bytesPerLine())));
}

QStringList payloadsInImageAt(const QString &path)
{
    QImageReader reader(path);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw Failure(Failure::Kind::unreadableImage);
    return payloads(image);
}

QStringList payloadsInPixels(const uchar *pixels, int width, int height, PixelLayout layout, qsizetype bytesPerLine,
                             int pixelStride)
{
    if (!pixels || width <= 0 || height <= 0)
        return {};
    ZXing::ImageFormat format = ZXing::ImageFormat::Lum;
    switch (layout) {
    case PixelLayout::luminance:
        format = ZXing::ImageFormat::Lum;
        break;
    case PixelLayout::rgb:
        format = ZXing::ImageFormat::RGB;
        break;
    case PixelLayout::bgr:
        format = ZXing::ImageFormat::BGR;
        break;
    case PixelLayout::rgbx:
        format = ZXing::ImageFormat::RGBX;
        break;
    case PixelLayout::xrgb:
        format = ZXing::ImageFormat::XRGB;
        break;
    case PixelLayout::bgrx:
        format = ZXing::ImageFormat::BGRX;
        break;
    case PixelLayout::xbgr:
        format = ZXing::ImageFormat::XBGR;
        break;
    }
    return read(ZXing::ImageView(pixels, width, height, format, int(bytesPerLine), pixelStride));
}

} // namespace QRDecoder
