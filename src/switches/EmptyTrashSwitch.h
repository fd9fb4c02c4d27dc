#pragma once

#include "core/SwitchToggle.h"
#include "platform/TrashFolder.h"

#include <memory>

// Empties the Trash without the file manager's confirmation, and shows how many items
// it holds. An action: every tap asks for on, and the tile always reads off.
class EmptyTrashSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    EmptyTrashSwitch(std::unique_ptr<TrashFolder> trash, SwitchKind kind, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::emptyTrash; }
    [[nodiscard]] SwitchKind kind() const override { return m_kind; }
    [[nodiscard]] bool isAvailable() const override { return true; }
    [[nodiscard]] std::optional<QString> subtitle() const override;

    // Counts the Trash again for the subtitle; always off.
    QCoro::Task<bool> readIsOn() override;
    // On empties the Trash; off does nothing.
    QCoro::Task<void> setOn(bool on) override;

private:
    void setCachedItemCount(int count);

    std::unique_ptr<TrashFolder> m_trash;
    SwitchKind m_kind;
    // The Trash's entries at the last read; 0 after a successful emptying.
    int m_cachedItemCount = 0;
};
