#include "platform/mac/FinderTrash.h"

#include "platform/mac/AppleScriptRunner.h"

#include <QDir>

FinderTrash::FinderTrash(QString folder)
    : m_folder(folder.isEmpty() ? QDir::home().filePath(QStringLiteral(".Trash")) : std::move(folder))
{}

int FinderTrash::itemCount() const
{
    return TrashFolders::visibleEntryCount(m_folder);
}

QCoro::Task<void> FinderTrash::empty()
{
    // The script's errors come back as UserError; its output means nothing.
    co_await AppleScriptRunner::run(emptyScript(), QStringLiteral("Empty Trash"));
}

QString FinderTrash::emptyScript()
{
    // The user's warning setting is restored on success and on failure, and Finder's
    // own error is raised again so that its text reaches the user.
    return QStringLiteral("tell application \"Finder\"\n"
                          "    set previousWarning to warns before emptying of trash\n"
                          "    set warns before emptying of trash to false\n"
                          "    try\n"
                          "        empty trash\n"
                          "        set warns before emptying of trash to previousWarning\n"
                          "    on error errorMessage number errorNumber\n"
                          "        set warns before emptying of trash to previousWarning\n"
                          "        error errorMessage number errorNumber\n"
                          "    end try\n"
                          "end tell");
}
