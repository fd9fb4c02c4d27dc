#pragma once

#include <exception>

// The store's refusal of a change. Carries no sentence of its own: each caller words
// the refusal for its own screen.
class CodesStoreError : public std::exception
{
public:
    enum class Kind {
        locked, // a change was asked for while the accounts are not loaded
    };

    explicit CodesStoreError(Kind kind) noexcept
        : m_kind(kind)
    {}

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const char *what() const noexcept override { return "codes store is locked"; }

    friend bool operator==(const CodesStoreError &left, const CodesStoreError &right) noexcept
    {
        return left.m_kind == right.m_kind;
    }

private:
    Kind m_kind;
};
