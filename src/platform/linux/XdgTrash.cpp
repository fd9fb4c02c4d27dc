#include "platform/linux/XdgTrash.h"

#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/UserError.h"
#include "platform/linux/Logging.h"

#include <QDir>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

// Deletes one trashed entry; a folder with everything in it, a link and never its target.
void removeEntry(const QFileInfo &entry)
{
    const QString path = entry.absoluteFilePath();
    const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        qCDebug(lcTrash, "Couldn't delete %s from the Trash.", qPrintable(entry.fileName()));
}

} // namespace

int XdgTrash::itemCount() const
{
    return TrashFolders::visibleEntryCount(filesFolder());
}

QCoro::Task<void> XdgTrash::empty()
{
    // gio also empties the Trash folders of other mounted volumes, where a Trash backend
    // (gvfs) is installed. Without one it deletes nothing and still exits 0.
    try {
        // A large Trash takes a while to delete; the same limit as a Finder script.
        const QStringList arguments{QStringLiteral("trash"), QStringLiteral("--empty")};
        const ProcessResult result =
            co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Gio), arguments, std::nullopt, 60s);
        if (result.exitCode != 0) {
            // gio's own words are for the log; the user reads a sentence. A locked item is
            // the one failure the switch can say more about.
            const QString output = result.stderr.trimmed();
            qCInfo(lcTrash) << "gio failed to empty the Trash, exit code" << result.exitCode << ":" << output.left(500);
            throw UserError(output.contains(QLatin1String("lock"), Qt::CaseInsensitive)
                                ? QStringLiteral("Some items in the Trash are locked.")
                                : QStringLiteral("Couldn't empty the Trash."));
        }
    } catch (const ProcessRunner::LaunchError &error) {
        qCDebug(lcTrash, "%s Emptying the Trash without it.", error.what());
    }

    // Whatever gio left in the home Trash is deleted here, files first and then their
    // descriptions, so a description never outlives a file that is still there.
    const QDir files(filesFolder());
    for (const QFileInfo &entry :
         files.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        removeEntry(entry);
    const QDir info(QFileInfo(filesFolder()).dir().filePath(QStringLiteral("info")));
    for (const QFileInfo &entry : info.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!QFileInfo::exists(files.filePath(entry.completeBaseName())))
            removeEntry(entry);
    }

    const int remaining = itemCount();
    if (remaining == 1)
        throw UserError(QStringLiteral("Couldn't empty the Trash: 1 item couldn't be deleted."));
    if (remaining > 1)
        throw UserError(QStringLiteral("Couldn't empty the Trash: %1 items couldn't be deleted.").arg(remaining));
}

QString XdgTrash::filesFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(dataHome).filePath(QStringLiteral("Trash/files"));
}
