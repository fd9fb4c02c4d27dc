#pragma once

#include <QString>

// The outcome of asking the device owner to authenticate.
class UnlockResult
{
public:
    enum class Kind {
        success,   // the user authenticated
        cancelled, // the user, the system or Varnelo cancelled the prompt; show nothing
        failure,   // authentication was impossible or failed; message() is the sentence to show
    };

    [[nodiscard]] static UnlockResult success() { return UnlockResult(Kind::success, {}); }
    [[nodiscard]] static UnlockResult cancelled() { return UnlockResult(Kind::cancelled, {}); }
    [[nodiscard]] static UnlockResult failure(QString message)
    {
        return UnlockResult(Kind::failure, std::move(message));
    }

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The finished sentence of a failure; empty for the other kinds.
    [[nodiscard]] const QString &message() const noexcept { return m_message; }

    friend bool operator==(const UnlockResult &, const UnlockResult &) = default;

private:
    UnlockResult(Kind kind, QString message)
        : m_kind(kind)
        , m_message(std::move(message))
    {}

    Kind m_kind;
    QString m_message;
};
