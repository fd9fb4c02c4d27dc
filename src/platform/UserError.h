#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of the errors a user may see: what() and message() are the finished
// sentence, so callers show them as they are.
class UserError : public std::exception
{
public:
    explicit UserError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    [[nodiscard]] const QString &message() const noexcept { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The description of any caught exception as a sentence for the user.
inline QString describe(const std::exception &error)
{
    if (const auto *userError = dynamic_cast<const UserError *>(&error))
        return userError->message();
    return QString::fromUtf8(error.what());
}
