#pragma once

#include "codes/adding/QRDecoder.h"

#include <QStringList>

// The one entry point of the QR reader module, which holds the detector and is loaded on
// the first read (QRDecoder finds it). Built with this app, by the same compiler, so the
// request and the texts cross as C++ types.
namespace QRReaderModule {

// Pixels where they lie: rows `bytesPerLine` apart, pixels `pixelStride` bytes apart (0:
// the layout's own size).
struct Pixels {
    const uchar *data = nullptr;
    int width = 0;
    int height = 0;
    QRDecoder::PixelLayout layout = QRDecoder::PixelLayout::luminance;
    qsizetype bytesPerLine = 0;
    int pixelStride = 0;
};

// Appends the texts of every valid QR code in the pixels to `texts`, in the detector's
// order. May throw what the detector throws.
using ReadFunction = void (*)(const Pixels &pixels, QStringList &texts);

inline constexpr char readFunctionName[] = "varneloReadQRCodes";

} // namespace QRReaderModule
