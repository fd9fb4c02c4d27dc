#pragma once

#include <QString>

// The wording of the one confirmation every delete of an account goes through. Where
// the accounts sync, a delete reaches every computer that shares them, and says so.
class DeleteConfirmation
{
public:
    [[nodiscard]] static QString title(const QString &displayName, bool isSyncing);
};
