#pragma once

#include "platform/WindowCapture.h"

#include <QCoroTask>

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

} // namespace WindowQRCapture
