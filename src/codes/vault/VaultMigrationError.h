#pragma once

#include <QMultiHash>
#include <QUuid>

#include <exception>

// The move of local accounts into the synchronised keychain copied every account but
// could not remove some of the local items afterwards. Only logged, never shown.
class VaultMigrationError : public std::exception
{
public:
    enum class Kind { cleanupFailed };

    // `leftBehind` maps the id of each account in the destination to the ids of the
    // local items that duplicate it and could not be deleted (the same id, or another
    // id with the same key and labels), so deleting that account can remove them too.
    [[nodiscard]] static VaultMigrationError cleanupFailed(int remaining, QMultiHash<QUuid, QUuid> leftBehind = {})
    {
        return VaultMigrationError(Kind::cleanupFailed, remaining, std::move(leftBehind));
    }

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The number of local items whose deletion failed.
    [[nodiscard]] int remaining() const noexcept { return m_remaining; }
    [[nodiscard]] const QMultiHash<QUuid, QUuid> &leftBehind() const noexcept { return m_leftBehind; }

    [[nodiscard]] const char *what() const noexcept override { return "VaultMigrationError.cleanupFailed"; }

    friend bool operator==(const VaultMigrationError &left, const VaultMigrationError &right)
    {
        return left.m_kind == right.m_kind && left.m_remaining == right.m_remaining &&
               left.m_leftBehind == right.m_leftBehind;
    }

private:
    VaultMigrationError(Kind kind, int remaining, QMultiHash<QUuid, QUuid> leftBehind)
        : m_kind(kind)
        , m_remaining(remaining)
        , m_leftBehind(std::move(leftBehind))
    {}

    Kind m_kind;
    int m_remaining;
    QMultiHash<QUuid, QUuid> m_leftBehind;
};
