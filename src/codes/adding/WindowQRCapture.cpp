/*
 * Bounds the platform's window pick with a one-shot watchdog on the given clock and tells a user's
 * cancel from a timeout, since both reach this code as a CancelledError from the pick. It also
 * checks whether a captured image holds one colour throughout. The watchdog is started before the
 * pick is awaited and stopped before the outcome is judged, so a late firing cannot change the
 * result.
 */
#include "codes/adding/WindowQRCapture.h"

#include "platform/Clock.h"

namespace WindowQRCapture {

QCoro::Task<std::unique_ptr<PickedWindow>> pickWindow(WindowCapture &capture, Clock &clock)
{
    CancellationSource source;
    // Shared with the watchdog's lambda, which holds its own copy of the pointer, so a flag set
    // when the timer fires is seen here after the await.
    auto timedOut = std::make_shared<bool>(false);
    const std::unique_ptr<OneShotTimer> watchdog = clock.makeOneShot();
    QObject::connect(watchdog.get(), &OneShotTimer::fired, [source, timedOut]() mutable {
        *timedOut = true;
        source.cancel();
    });
    // An absolute deadline: the clock's now plus pickTimeLimit, 120 s later.
    watchdog->start(clock.now().addSecs(pickTimeLimit.count()));

    std::unique_ptr<PickedWindow> picked;
    bool cancelled = false;
    try {
        QCoro::Task<std::unique_ptr<PickedWindow>> pick = capture.pickWindow(source.token());
        picked = co_await std::move(pick);
    } catch (const CancelledError &) {
        cancelled = true;
    }
    watchdog->stop();
    if (cancelled) {
        // The flag is set only by the watchdog, so a cancel with it set is the time limit, not the
        // user.
        if (*timedOut)
            throw WindowPickFailed();
        throw CancelledError();
    }
    co_return picked;
}

bool showsNothing(const QImage &image)
{
    if (image.isNull())
        return true;
    // Premultiplied, so that every fully transparent pixel is the same value.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null image returned above, so the pixel at (0, 0) exists and serves as the reference every
    // pixel is compared with.
    const QRgb first = reinterpret_cast<const QRgb *>(pixels.constScanLine(0))[0];
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // One differing pixel is enough; an image whose pixels are all fully transparent is
            // all zero after premultiplication and so counts as showing nothing.
            if (line[x] != first)
                return false;
        }
    }
    return true;
}

} // namespace WindowQRCapture
