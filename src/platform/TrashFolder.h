#pragma once

#include <QCoroTask>

// The user's Trash: how much it holds, and emptying it without asking.
class TrashFolder
{
public:
    virtual ~TrashFolder() = default;

    // The entries a file manager lists in the Trash, hidden files left out; 0 when the
    // folder is missing or cannot be read.
    [[nodiscard]] virtual int itemCount() const = 0;
    // Throws a UserError when emptying fails, and the process runner's
    // LaunchError and TimeoutError unchanged.
    virtual QCoro::Task<void> empty() = 0;
};

namespace TrashFolders {

// Visible entries of `folder`, hidden ones left out; 0 for a folder that cannot be read.
[[nodiscard]] int visibleEntryCount(const QString &folder);

} // namespace TrashFolders
