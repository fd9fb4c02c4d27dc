#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// Base of the errors a user may see: what() and message() are the finished
// sentence, so callers show them as they are.
class UserError : public std::exception
{
public:
    explicit UserError(QString message, std::optional<QString> recovery = std::nullopt)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
        , m_recovery(std::move(recovery))
    {}

    [[nodiscard]] const QString &message() const noexcept { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }
    // What the user can do about it, when there is something.
    [[nodiscard]] const std::optional<QString> &recovery() const noexcept { return m_recovery; }

private:
    QString m_message;
    QByteArray m_utf8;
    std::optional<QString> m_recovery;
};

// Stops an action without any message: a declined confirmation, or a set-up step
// opened instead of acting. Callers drop it like a cancellation.
class SilentStop : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "action stopped"; }
};

// The description of any caught exception as a sentence for the user.
inline QString describe(const std::exception &error)
{
    if (const auto *userError = dynamic_cast<const UserError *>(&error))
        return userError->message();
    return QString::fromUtf8(error.what());
}
