#pragma once

#include <QCoroTask>
#include <QUrl>

#include <functional>

// Web pages and mail addresses opened with the desktop's URL handler (xdg-open), as the
// user's own: the handler runs like xdg-email, in a session of its own with /dev/null for
// its input and output, and nothing of Varnelo's ever ends it or the browser it starts,
// however long it stays in the foreground.
namespace DesktopLinks {

// Resolves true once the handler exits with status 0, whenever that comes; false when it
// exits with any other status (1 a bad call, 2 no such file, 3 no browser or mail app to
// open it with, 4 the one it found failed), cannot be started, or the address is not an
// http, https or mailto address, which is never handed over.
QCoro::Task<bool> open(QUrl url);

// What a caller is given to open an address with; DesktopLinks::open by default.
using Opener = std::function<QCoro::Task<bool>(QUrl)>;

} // namespace DesktopLinks
