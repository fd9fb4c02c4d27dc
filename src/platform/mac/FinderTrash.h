#pragma once

#include "platform/TrashFolder.h"

#include <QString>

// The macOS Trash in the home folder, emptied by a Finder script that switches off
// Finder's confirmation for this one emptying and then puts the user's setting back.
class FinderTrash final : public TrashFolder
{
public:
    // `folder` is the Trash folder; ~/.Trash when empty.
    explicit FinderTrash(QString folder = {});

    [[nodiscard]] int itemCount() const override;
    QCoro::Task<void> empty() override;

    [[nodiscard]] static QString emptyScript();

private:
    QString m_folder;
};
