/*
 * The QR reader module's entry point, built on ZXing. It maps the caller's pixel layout to a ZXing
 * image format and wraps the caller's bytes in an ImageView with the given row and pixel strides,
 * without copying them. It then reads QR codes only and appends the text of each valid result to
 * the caller's list.
 */
#include "codes/adding/QRReaderModule.h"

// Result::text() as UTF-8, which this ZXing version offers only on request.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace {

// Each layout maps to the ZXing format of the same byte order.
ZXing::ImageFormat imageFormat(QRDecoder::PixelLayout layout)
{
    using Layout = QRDecoder::PixelLayout;
    switch (layout) {
    case Layout::luminance:
        return ZXing::ImageFormat::Lum;
    case Layout::rgb:
        return ZXing::ImageFormat::RGB;
    case Layout::bgr:
        return ZXing::ImageFormat::BGR;
    case Layout::rgbx:
        return ZXing::ImageFormat::RGBX;
    case Layout::xrgb:
        return ZXing::ImageFormat::XRGB;
    case Layout::bgrx:
        return ZXing::ImageFormat::BGRX;
    case Layout::xbgr:
        return ZXing::ImageFormat::XBGR;
    }
    // Reached only for a value outside the enumerators; treats such pixels as one byte of
    // luminance.
    return ZXing::ImageFormat::Lum;
}

} // namespace

// extern "C" leaves the name unmangled, so resolving readFunctionName in the loaded library finds
// this function.
extern "C" Q_DECL_EXPORT void varneloReadQRCodes(const QRReaderModule::Pixels &pixels, QStringList &texts)
{
    // Checked against the signature the loader resolves this name as.
    [[maybe_unused]] constexpr QRReaderModule::ReadFunction matchesTheEntryPoint = &varneloReadQRCodes;
    ZXing::DecodeHints hints;
    // Restricting ZXing to QR codes keeps it from reporting other barcode kinds.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // bytesPerLine is narrowed to the int that ImageView takes; a pixelStride of 0 is passed on
    // unchanged.
    const ZXing::ImageView view(pixels.data, pixels.width, pixels.height, imageFormat(pixels.layout),
                                int(pixels.bytesPerLine), pixels.pixelStride);
    const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
    for (const ZXing::Result &result : results) {
        // Invalid results are skipped. Texts are appended, so anything already in the caller's
        // list stays in front.
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
}
