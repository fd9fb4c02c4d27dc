#include "platform/linux/XdgTrash.h"

#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/UserError.h"

#include <QDir>

using namespace std::chrono_literals;

int XdgTrash::itemCount() const
{
    return TrashFolders::visibleEntryCount(filesFolder());
}

QCoro::Task<void> XdgTrash::empty()
{
    // A large Trash takes a while to delete; the same limit as a Finder script.
    const QStringList arguments{QStringLiteral("trash"), QStringLiteral("--empty")};
    const ProcessResult result =
        co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Gio), arguments, std::nullopt, 60s);
    if (result.exitCode == 0)
        co_return;
    const QString output = result.stderr.trimmed();
    throw UserError(output.isEmpty() ? QStringLiteral("Couldn't empty the Trash.") : output);
}

QString XdgTrash::filesFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(dataHome).filePath(QStringLiteral("Trash/files"));
}
