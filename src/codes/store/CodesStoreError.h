#pragma once

#include <exception>

// The store's refusal of a change. Carries no sentence of its own: each caller words
// the refusal for its own screen.
class CodesStoreError : public std::exception
{
public:
    enum class Kind {
        locked,   // a change was asked for while the accounts are not loaded
        removing, // a change to an account whose delete is still running
    };

    explicit CodesStoreError(Kind kind) noexcept
        : m_kind(kind)
    {}

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const char *what() const noexcept override
    {
        return m_kind == Kind::locked ? "codes store is locked" : "codes account is being deleted";
    }

    friend bool operator==(const CodesStoreError &left, const CodesStoreError &right) noexcept
    {
        return left.m_kind == right.m_kind;
    }

private:
    Kind m_kind;
};
