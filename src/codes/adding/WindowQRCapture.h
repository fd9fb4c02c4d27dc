#pragma once

#include "platform/WindowCapture.h"

#include <QCoroTask>
#include <QImage>

#include <chrono>
#include <memory>

class Clock;

// "Scan QR on screen": the desktop's window pick with a time limit. A picker left open
// for two minutes is closed and counts as failed, so the flow never waits for ever.
namespace WindowQRCapture {

inline constexpr std::chrono::seconds pickTimeLimit{120};

// Throws CancelledError when the user closes the picker, WindowPickFailed when it
// cannot start or the time limit passes. Whatever the outcome, the picker is gone
// when this returns. `clock` should count time asleep.
QCoro::Task<std::unique_ptr<PickedWindow>> pickWindow(WindowCapture &capture, Clock &clock);

// Whether a captured picture holds nothing read from the screen: none at all, or one
// colour throughout. That is what a capture brings back when it could not see the
// screen (the root of a rootless X server, a compositor that hands out an empty
// picture), and every window a user picks has at least its frame to show. Any thread.
[[nodiscard]] bool showsNothing(const QImage &image);

// A capture came back with nothing on it. Carries no text: its caller words it.
class NothingCaptured : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "the capture shows nothing"; }
};

} // namespace WindowQRCapture
