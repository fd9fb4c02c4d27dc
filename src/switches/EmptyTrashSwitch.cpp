/*
 * Makes the Trash an action tile. A read counts its items for the subtitle and always answers off,
 * and setOn(true) empties it. Launch errors, timeouts and any UserError that does not mention a
 * lock pass through unchanged. A lock error becomes a SwitchError with advice for the platform.
 * The cached count changes only through setCachedItemCount, which emits subtitleChanged only when
 * the number differs.
 */
#include "switches/EmptyTrashSwitch.h"

#include "core/SwitchError.h"
#include "platform/ProcessRunner.h"

#include <QPointer>

EmptyTrashSwitch::EmptyTrashSwitch(std::unique_ptr<TrashFolder> trash, SwitchKind kind, QObject *parent)
    : SwitchToggle(parent)
    , m_trash(std::move(trash))
    , m_kind(kind)
{}

std::optional<QString> EmptyTrashSwitch::subtitle() const
{
    // Zero, or any negative count, shows no subtitle at all.
    if (m_cachedItemCount < 1)
        return std::nullopt;
    if (m_cachedItemCount == 1)
        return QStringLiteral("1 item");
    return QStringLiteral("%1 items").arg(m_cachedItemCount);
}

QCoro::Task<bool> EmptyTrashSwitch::readIsOn()
{
    setCachedItemCount(m_trash->itemCount());
    co_return false;
}

QCoro::Task<void> EmptyTrashSwitch::setOn(bool on)
{
    if (!on)
        co_return;
    // Checked after the emptying, so the count is not reset on a switch destroyed while it ran.
    QPointer<EmptyTrashSwitch> self(this);
    bool locked = false;
    try {
        co_await m_trash->empty();
    } catch (const ProcessRunner::LaunchError &) {
        throw;
    } catch (const ProcessRunner::TimeoutError &) {
        throw;
    } catch (const UserError &error) {
        // Locked items are the one failure the user can fix from the Trash itself.
        if (!error.message().contains(QLatin1String("lock"), Qt::CaseInsensitive))
            throw;
        locked = true;
    }
    if (locked) {
#ifdef Q_OS_MACOS
        throw SwitchError(SwitchID::emptyTrash,
                          QStringLiteral("Some items in the Trash are locked and couldn't be deleted."),
                          QStringLiteral("Unlock them (select in Trash → File → Get Info → uncheck Locked) or "
                                         "delete them manually, then try again."));
#else
        throw SwitchError(SwitchID::emptyTrash,
                          QStringLiteral("Some items in the Trash are locked and couldn't be deleted."),
                          QStringLiteral("Unlock them in the Trash folder of your file manager or delete them "
                                         "manually, then try again."));
#endif
    }
    // The count drops to 0 only after a successful emptying; every throw above skips this.
    if (self)
        setCachedItemCount(0);
}

void EmptyTrashSwitch::setCachedItemCount(int count)
{
    if (m_cachedItemCount == count)
        return;
    m_cachedItemCount = count;
    Q_EMIT subtitleChanged();
}
