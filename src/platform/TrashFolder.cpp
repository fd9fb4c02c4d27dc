#include "platform/TrashFolder.h"

#include <QDir>

int TrashFolders::visibleEntryCount(const QString &folder)
{
    // Hidden entries (the folder's own metadata files) are not counted; broken links and
    // special files are, as a file manager lists them.
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    return int(dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}
