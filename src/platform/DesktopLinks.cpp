/*
 * Opens an http, https or mailto address with xdg-open. isOpenable() screens the address first,
 * and the tool must exist as an executable. The coroutine then awaits xdg-open's exit status.
 * Every failure resolves false with a log line that leaves the address itself out.
 */
#include "platform/DesktopLinks.h"

#include "platform/Logging.h"
#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"

#include <QFileInfo>

namespace {

bool isOpenable(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host; its recipient is the path, which must not be empty.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

// Words for xdg-open's exit statuses 1 to 4; any other status reads as a plain failure.
const char *meaningOf(qint32 status)
{
    switch (status) {
    case 1:
        return "it was called wrongly";
    case 2:
        return "it found no such file";
    case 3:
        return "no application is set up to open it";
    case 4:
        return "the application it started failed";
    default:
        return "it failed";
    }
}

} // namespace

QCoro::Task<bool> DesktopLinks::open(QUrl url)
{
    if (!isOpenable(url)) {
        qCWarning(lcProcessRunner, "Not opening an address that isn't http, https or mailto.");
        co_return false;
    }
    const QString tool = ToolPaths::path(ToolPaths::Tool::XdgOpen);
    if (!QFileInfo(tool).isExecutable()) {
        qCInfo(lcProcessRunner, "No xdg-open to open an address with.");
        co_return false;
    }
    qint32 status = -1;
    try {
        auto opening = ProcessRunner::launchForTheUser(tool, {url.toString(QUrl::FullyEncoded)});
        // Starting and awaiting both sit inside the try, so a LaunchError from either resolves
        // false.
        status = co_await std::move(opening);
    } catch (const ProcessRunner::LaunchError &error) {
        qCInfo(lcProcessRunner, "xdg-open did not run: %s", error.what());
        co_return false;
    }
    if (status != 0) {
        // The address itself stays out of the log: a sign-in link carries its state.
        qCInfo(lcProcessRunner, "xdg-open couldn't open an address (exit status %d: %s).", status, meaningOf(status));
        co_return false;
    }
    co_return true;
}
