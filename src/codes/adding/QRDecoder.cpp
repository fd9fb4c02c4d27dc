#include "codes/adding/QRDecoder.h"

#include "codes/adding/QRReaderModule.h"
#include "codes/model/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLibrary>
#include <QSysInfo>

#include <optional>

namespace {

// The detector lives in a module of its own, loaded on the first read: most launches
// never read a code, and the detector's library would otherwise be loaded, relocated
// and initialised in every one of them. Loaded once per process and never unloaded;
// null when it cannot be.
QRReaderModule::ReadFunction loadReader()
{
    const QStringList candidates = QCoreApplication::instance()
                                       ? QRDecoder::readerModulePaths(QCoreApplication::applicationDirPath())
                                       : QStringList{QStringLiteral(VARNELO_QR_READER_BUILT_AT)};
    QStringList errors;
    for (const QString &path : candidates) {
        if (!QFile::exists(path))
            continue;
        QLibrary module(path);
        if (auto read =
                reinterpret_cast<QRReaderModule::ReadFunction>(module.resolve(QRReaderModule::readFunctionName)))
            return read;
        errors.append(module.errorString());
    }
    qCCritical(lcCodes, "The QR reader module could not be loaded: %s",
               errors.isEmpty() ? "not found" : qPrintable(errors.join(QStringLiteral("; "))));
    return nullptr;
}

// Throws Failure when the module is missing: no code can be read, which is not the same
// as finding none.
QStringList read(const QRReaderModule::Pixels &pixels)
{
    static const QRReaderModule::ReadFunction reader = loadReader();
    if (!reader)
        throw QRDecoder::Failure(QRDecoder::Failure::Kind::readerMissing);
    QStringList texts;
    reader(pixels, texts);
    return texts;
}

// The pixel layout the detector reads in place for the formats images usually arrive in,
// so no copy is made; none for the rest.
std::optional<QRDecoder::PixelLayout> viewLayout(QImage::Format format)
{
    using Layout = QRDecoder::PixelLayout;
    switch (format) {
    case QImage::Format_Grayscale8:
        return Layout::luminance;
    // 32-bit words 0xAARRGGBB: B, G, R, A in memory on a little-endian machine.
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? Layout::bgrx : Layout::xrgb;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return Layout::rgbx;
    case QImage::Format_RGB888:
        return Layout::rgb;
    case QImage::Format_BGR888:
        return Layout::bgr;
    default:
        return std::nullopt;
    }
}

} // namespace

namespace QRDecoder {

QStringList readerModulePaths(const QString &appDir)
{
    const QDir dir(appDir);
    return {dir.filePath(QStringLiteral(VARNELO_QR_READER_FILE)),
            QDir::cleanPath(dir.filePath(QStringLiteral(VARNELO_QR_READER_FROM_EXECUTABLE))),
            QStringLiteral(VARNELO_QR_READER_BUILT_AT)};
}

QStringList payloads(const QImage &image)
{
    if (image.isNull())
        return {};
    if (const auto layout = viewLayout(image.format()))
        return read({image.constBits(), image.width(), image.height(), *layout, image.bytesPerLine(), 0});
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    return read({gray.constBits(), gray.width(), gray.height(), PixelLayout::luminance, gray.bytesPerLine(), 0});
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
    return read({pixels, width, height, layout, bytesPerLine, pixelStride});
}

} // namespace QRDecoder
