#pragma once

#include "platform/TrashFolder.h"

#include <QString>

// The freedesktop Trash of the home volume ($XDG_DATA_HOME/Trash), emptied through GIO,
// which also empties the Trash folders of other mounted volumes.
class XdgTrash final : public TrashFolder
{
public:
    [[nodiscard]] int itemCount() const override;
    QCoro::Task<void> empty() override;

    // Where the trashed files themselves are kept: $XDG_DATA_HOME/Trash/files, with
    // XDG_DATA_HOME defaulting to ~/.local/share when unset or not absolute.
    [[nodiscard]] static QString filesFolder();
};
