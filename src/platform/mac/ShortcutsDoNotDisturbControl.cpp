/*
 * Switches Do Not Disturb by running one of two user-made shortcuts through the shortcuts tool.
 * The known shortcut names live in a State that every running task shares by pointer. refresh
 * fills it in the background with a retry gap after failures, setEnabled lists again when the
 * needed name is missing, and a failed run clears it so the next attempt lists afresh. When a
 * shortcut is still missing, the Shortcuts app is opened and the call ends with SilentStop rather
 * than an error.
 */
#include "platform/mac/ShortcutsDoNotDisturbControl.h"

#include "platform/Clock.h"
#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/UserError.h"
#include "platform/mac/Logging.h"

#include <QFileInfo>

namespace {

// The separators that parseShortcutList splits on: LF, CR, VT, FF, NEL, and the Unicode line and
// paragraph separators.
bool isNewline(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

QString trimSpacesAndTabs(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && (line.at(begin) == u' ' || line.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
        --end;
    return line.mid(begin, end - begin);
}

} // namespace

ShortcutsDoNotDisturbControl::ShortcutsDoNotDisturbControl(Clock &clock)
    : m_state(std::make_shared<State>())
{
    // Held as a raw pointer: the Clock must outlive this object and any refresh task still running
    // from it, since that task reads the clock after resuming.
    m_state->clock = &clock;
}

bool ShortcutsDoNotDisturbControl::isAvailable() const
{
    return QFileInfo::exists(ToolPaths::path(ToolPaths::Tool::Shortcuts));
}

std::optional<QString> ShortcutsDoNotDisturbControl::setupHint() const
{
    const auto &names = m_state->cachedShortcutNames;
    // Before any successful listing, the state is unknown and counts as set up, so the hint
    // appears only once a list lacks either name.
    if (!names || (names->contains(onShortcut) && names->contains(offShortcut)))
        return std::nullopt;
    return QStringLiteral("Click to set up");
}

QCoro::Task<> ShortcutsDoNotDisturbControl::refresh()
{
    // A local copy of the shared pointer keeps the state alive if the owner is destroyed while the
    // listing is awaited.
    const std::shared_ptr<State> state = m_state;
    if (state->cachedShortcutNames)
        co_return;
    // secsTo counts whole seconds: a failure 299 seconds ago still blocks, and at 300 seconds a
    // new listing runs.
    if (state->shortcutListFailedAt &&
        state->shortcutListFailedAt->secsTo(state->clock->now()) < listingRetryGap.count())
        co_return;

    std::optional<QSet<QString>> names;
    try {
        // Any failure, including the UserError thrown by fetchShortcutNames, leaves names empty
        // and is only logged.
        names = co_await fetchShortcutNames();
    } catch (const std::exception &error) {
        qCInfo(lcDoNotDisturb, "Listing shortcuts failed, next try in %lld s: %s",
               static_cast<long long>(listingRetryGap.count()), error.what());
    }
    if (names) {
        state->cachedShortcutNames = std::move(names);
        state->shortcutListFailedAt.reset();
    } else {
        // The stamp is taken when the failure is recorded, not when the listing started.
        state->shortcutListFailedAt = state->clock->now();
    }
}

QCoro::Task<> ShortcutsDoNotDisturbControl::setEnabled(bool on)
{
    const std::shared_ptr<State> state = m_state;
    const QString name = on ? onShortcut : offShortcut;
    // Throws SilentStop when the name is still missing after a fresh listing, so the shortcut is
    // never run.
    co_await ensureShortcutExists(state, name);
    co_await runShortcut(state, name);
}

QSet<QString> ShortcutsDoNotDisturbControl::parseShortcutList(const QString &output)
{
    QSet<QString> names;
    qsizetype start = 0;
    // The loop runs up to i == size so that text after the last separator is handled as a final
    // line. For example, "A\r\nB" gives A and B, and the empty piece between CR and LF is dropped.
    for (qsizetype i = 0; i <= output.size(); ++i) {
        if (i < output.size() && !isNewline(output.at(i)))
            continue;
        const QString line = trimSpacesAndTabs(output.mid(start, i - start));
        if (!line.isEmpty())
            names.insert(line);
        // Names that appear twice collapse into one entry in the set.
        start = i + 1;
    }
    return names;
}

QCoro::Task<QSet<QString>> ShortcutsDoNotDisturbControl::fetchShortcutNames()
{
    const QStringList arguments{QStringLiteral("list")};
    ProcessResult result;
    // A failure to run the tool at all becomes a UserError whose text ends with describe(error).
    try {
        result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Shortcuts), arguments, std::nullopt,
                                             toolTimeout);
    } catch (const std::exception &error) {
        throw UserError(QStringLiteral("Couldn't run the shortcuts command-line tool: ") + describe(error));
    }
    if (result.exitCode != 0) {
        const QString detail = result.stderr.trimmed();
        throw UserError(QStringLiteral("Couldn't list shortcuts") +
                        (detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail));
    }
    co_return parseShortcutList(result.stdout);
}

QCoro::Task<> ShortcutsDoNotDisturbControl::ensureShortcutExists(std::shared_ptr<State> state, QString name)
{
    // A list learnt earlier may predate a shortcut the user has just created after
    // being sent to the Shortcuts app, so a trusted list that lacks the name is
    // listed once more before sending the user there again.
    if (!state->cachedShortcutNames || !state->cachedShortcutNames->contains(name)) {
        // Unlike in refresh, a failure here goes to setEnabled's caller, and no retry gap applies.
        QSet<QString> names = co_await fetchShortcutNames();
        state->cachedShortcutNames = std::move(names);
        state->shortcutListFailedAt.reset();
    }
    // At this point the cache is always set, because a failed listing throws before reaching this
    // line.
    if (state->cachedShortcutNames->contains(name))
        co_return;

    co_await openShortcutsApp();
    // The call ends only after the app has been opened, whether or not opening it worked.
    throw SilentStop();
}

QCoro::Task<> ShortcutsDoNotDisturbControl::runShortcut(std::shared_ptr<State> state, QString name)
{
    const QStringList arguments{QStringLiteral("run"), name};
    ProcessResult result;
    try {
        result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Shortcuts), arguments, std::nullopt,
                                             toolTimeout);
    } catch (const std::exception &error) {
        // Clearing the cache makes the next setEnabled list again and lets refresh list on its
        // next call; until then setupHint returns none.
        state->cachedShortcutNames.reset();
        throw UserError(QStringLiteral("Couldn't run the shortcut \"%1\": %2").arg(name, describe(error)));
    }
    if (result.exitCode != 0) {
        state->cachedShortcutNames.reset();
        const QString detail = result.stderr.trimmed();
        throw UserError(QStringLiteral("The shortcut \"%1\" failed").arg(name) +
                            (detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail),
                        QStringLiteral("Check that the shortcut still exists in the Shortcuts app and contains a "
                                       "single 'Set Focus' action."));
    }
}

QCoro::Task<> ShortcutsDoNotDisturbControl::openShortcutsApp()
{
    // Opening is a courtesy: whether it worked changes nothing for the tap.
    try {
        const QStringList arguments{shortcutsApp};
        const ProcessResult result =
            co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Open), arguments, std::nullopt, toolTimeout);
        // A non-zero exit is only logged, just as thrown failures are below.
        if (result.exitCode != 0)
            qCInfo(lcDoNotDisturb, "Opening the Shortcuts app exited with %d", result.exitCode);
    } catch (const std::exception &error) {
        qCInfo(lcDoNotDisturb, "Couldn't open the Shortcuts app: %s", error.what());
    }
}
