#pragma once

#include "platform/UserError.h"

// A failed read or change of the machine's network configuration; the message is
// the sentence shown in the Network card.
class NetworkError : public UserError
{
public:
    enum class Kind {
        noActiveInterface,
        noLocalAddress,
        networkServicesUnavailable,
        networkServiceNotFound,
        dnsStatusUnavailable,
        dnsUpdateFailed,
        // The machine has no tool to read or change DNS settings with (no NetworkManager).
        dnsSwitchingUnavailable,
    };

    explicit NetworkError(Kind kind)
        : NetworkError(kind, QString())
    {}
    // `detail` is the tool's own account of a failed DNS change; may be empty.
    [[nodiscard]] static NetworkError dnsUpdateFailed(const QString &detail)
    {
        return NetworkError(Kind::dnsUpdateFailed, detail);
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString &detail() const { return m_detail; }

private:
    NetworkError(Kind kind, const QString &detail)
        : UserError(messageFor(kind, detail))
        , m_kind(kind)
        , m_detail(detail)
    {}

    static QString messageFor(Kind kind, const QString &detail)
    {
        switch (kind) {
        case Kind::noActiveInterface:
            return QStringLiteral("No active network connection.");
        case Kind::noLocalAddress:
            return QStringLiteral("Local IP unavailable.");
        case Kind::networkServicesUnavailable:
#ifdef Q_OS_MACOS
            return QStringLiteral("Couldn't read macOS network services.");
#else
            return QStringLiteral("Couldn't read the network connections.");
#endif
        case Kind::networkServiceNotFound:
            return QStringLiteral("Couldn't match the active connection to a network service.");
        case Kind::dnsStatusUnavailable:
            return QStringLiteral("Couldn't read the current DNS settings.");
        case Kind::dnsUpdateFailed:
            return detail.isEmpty() ? QStringLiteral("Couldn't update DNS settings.")
                                    : QStringLiteral("Couldn't update DNS settings: ") + detail;
        case Kind::dnsSwitchingUnavailable:
            return QStringLiteral("DNS switching needs NetworkManager.");
        }
        return {};
    }

    Kind m_kind;
    QString m_detail;
};

// The user dismissed the administrator prompt of a DNS change. Not an error: the
// Network card says the change was cancelled.
class DNSChangeCancelled : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "DNS change cancelled"; }
};
