#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <exception>

// Finds QR codes in still pictures: an image file the user chose or dropped, or the
// capture of a window. Knows nothing of what the texts mean. Stateless; runs on any
// thread, and the add-account flow keeps it off the main one.
namespace QRDecoder {

// The file could not be read as an image, or no picture can be read at all because the
// reader module is missing (logged when first found). Carries no text: the flow words it.
class Failure : public std::exception
{
public:
    enum class Kind { unreadableImage, readerMissing };

    explicit Failure(Kind kind = Kind::unreadableImage)
        : m_kind(kind)
    {}
    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const char *what() const noexcept override
    {
        return m_kind == Kind::readerMissing ? "QR reader missing" : "unreadable image";
    }

private:
    Kind m_kind;
};

// Where the reader module is looked for, best first, for an app whose executable is in
// `appDir`: beside it, then where an installed app's private libraries go (the same
// place relative to the executable whatever the install prefix), then where the build
// put it.
[[nodiscard]] QStringList readerModulePaths(const QString &appDir);

// The texts of every QR code in the picture, in the detector's order; the same code
// twice gives its text twice. None found is an empty list, not an error; a missing reader
// module throws Failure (readerMissing), as do the two below.
[[nodiscard]] QStringList payloads(const QImage &image);

// The texts of the QR codes in the first image of the file. Throws Failure when the
// file cannot be read as an image; later frames of an animated file are ignored.
[[nodiscard]] QStringList payloadsInImageAt(const QString &path);

// How the bytes of one pixel are laid out in memory, for pixels read where they lie.
enum class PixelLayout {
    luminance, // one byte of brightness (a camera frame's luma plane)
    rgb,
    bgr,
    rgbx,
    xrgb,
    bgrx,
    xbgr,
};

// The same search on pixels already in memory, without copying them: rows
// `bytesPerLine` apart, pixels `pixelStride` bytes apart (0: the layout's own size).
[[nodiscard]] QStringList payloadsInPixels(const uchar *pixels, int width, int height, PixelLayout layout,
                                           qsizetype bytesPerLine, int pixelStride = 0);

} // namespace QRDecoder
