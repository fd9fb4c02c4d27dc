#pragma once

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QVideoFrame>

#include <QDateTime>
#include <QMutex>

#include <atomic>
#include <functional>

class Clock;

// Reads the QR codes in a camera's live frames, at most once every 0.2 s, on a worker
// thread of its own. A frame offered sooner, or while the last one is still being
// read, is dropped: a slow read never builds a backlog and the camera's frame rate
// does not matter. Frames may be offered from any thread.
class FrameQRReader
{
public:
    // Called on the worker thread with the texts of one frame; never with an empty list.
    using Handler = std::function<void(const QStringList &payloads)>;

    static constexpr std::chrono::milliseconds interval{200};

    // `clock` must outlive the reader and answer now() from any thread.
    FrameQRReader(Clock &clock, Handler onPayloads);
    // Waits for a read under way, so the handler is never called after this.
    ~FrameQRReader();

    FrameQRReader(const FrameQRReader &) = delete;
    FrameQRReader &operator=(const FrameQRReader &) = delete;

    void offer(const QVideoFrame &frame);

    // The texts of the QR codes in one frame, read where its pixels lie when the frame
    // is in a layout the detector reads; converted first otherwise. Any thread.
    [[nodiscard]] static QStringList decode(const QVideoFrame &frame);

    // For the benchmark and the tests: frames read, and frames dropped by the throttle.
    [[nodiscard]] qint64 framesRead() const { return m_framesRead; }
    [[nodiscard]] qint64 framesDropped() const { return m_framesDropped; }
    [[nodiscard]] bool isReading() const { return m_isReading; }
    // Blocks until no read is under way.
    void waitForIdle();

private:
    Clock &m_clock;
    Handler m_onPayloads;
    QThreadPool m_worker;
    QMutex m_mutex;
    QDateTime m_lastRead;
    std::atomic<bool> m_isReading = false;
    std::atomic<qint64> m_framesRead = 0;
    std::atomic<qint64> m_framesDropped = 0;
};
