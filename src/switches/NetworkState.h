#pragma once

#include "platform/Cancellation.h"
#include "platform/ProvidedSingleton.h"
#include "switches/DNSProvider.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class Clock;
class Preferences;
class NetworkPlatform;
class QNetworkAccessManager;

// The source behind the Network card: the local IPv4 address on the default
// route, the public address seen from the internet, and the DNS provider of the
// active service, which it can also change. All members run on the main thread.
// One per process, built by its owner and handed to the views.
class NetworkState : public QObject, public ProvidedSingleton<NetworkState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Empty text stands for "none" in the string properties.
    Q_PROPERTY(QString localIP READ localIPText NOTIFY localIPChanged)
    Q_PROPERTY(QString globalIP READ globalIPText NOTIFY globalIPChanged)
    Q_PROPERTY(QString activeProvider READ activeProviderText NOTIFY activeProviderChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(QString applyingProvider READ applyingProviderText NOTIFY applyingProviderChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    // Why the DNS servers cannot be switched on this machine; empty while they can. Set by
    // a refresh that finds no tool to switch them with, so the card offers no providers.
    Q_PROPERTY(QString dnsUnavailableText READ dnsUnavailableText NOTIFY dnsUnavailableTextChanged)
    // What the Network card shows: whether there is a local address (the dot), the local
    // address or why there is none, and the public address or its absence.
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY summaryChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY summaryChanged)

public:
    // The preference that names the IP-echo endpoint: an address answering a plain
    // GET with the caller's public address as text.
    static inline const QString kPublicAddressEndpointKey = QStringLiteral("network.publicAddressEndpoint");
    static inline const QString kDefaultPublicAddressEndpoint = QStringLiteral("https://api.ipify.org");

    // `clock` and `preferences` (where the endpoint may be configured) must outlive the state.
    NetworkState(std::shared_ptr<NetworkPlatform> platform, Clock &clock, Preferences &preferences,
                 QObject *parent = nullptr);
    ~NetworkState() override;

    [[nodiscard]] const std::optional<QString> &localIP() const { return m_localIP; }
    [[nodiscard]] const std::optional<QString> &globalIP() const { return m_globalIP; }
    [[nodiscard]] std::optional<DNSProvider> activeProvider() const { return m_activeProvider; }
    [[nodiscard]] bool isRefreshing() const { return m_isRefreshing; }
    [[nodiscard]] std::optional<DNSProvider> applyingProvider() const { return m_applyingProvider; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    [[nodiscard]] QString localIPText() const { return m_localIP.value_or(QString()); }
    [[nodiscard]] QString globalIPText() const { return m_globalIP.value_or(QString()); }
    [[nodiscard]] QString activeProviderText() const;
    [[nodiscard]] QString applyingProviderText() const;
    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    [[nodiscard]] const QString &dnsUnavailableText() const { return m_dnsUnavailableText; }

    [[nodiscard]] bool isOnline() const { return m_localIP.has_value(); }
    // The local address; else "Checking…" while a refresh runs, else "Offline".
    [[nodiscard]] QString summary() const;
    // The public address, else "No global IP".
    [[nodiscard]] QString detail() const;

    // Re-reads everything; returns at once while a refresh runs. Never throws. Once
    // `cancellation` fires the refresh ends its tools and requests, changes nothing
    // more, and a refresh started after it waits for it to end and then runs.
    QCoro::Task<> refresh(CancellationToken cancellation = {});
    // Switches the active service's DNS servers; returns at once while a change
    // runs. Never throws: failures land in errorMessage.
    QCoro::Task<> setProvider(DNSProvider provider);

    // The sentence shown for a failed refresh step or DNS change.
    [[nodiscard]] static QString userFacingMessage(const std::exception &error);

Q_SIGNALS:
    void localIPChanged();
    void globalIPChanged();
    void activeProviderChanged();
    void isRefreshingChanged();
    void applyingProviderChanged();
    void errorMessageChanged();
    void dnsUnavailableTextChanged();
    void summaryChanged();

private:
    // The public address, or none when the request fails in any way.
    QCoro::Task<std::optional<QString>> readGlobalIP(CancellationToken cancellation = {});
    // Starts readGlobalIP() when `due`, else answers none at once.
    QCoro::Task<std::optional<QString>> readGlobalIPIf(bool due, CancellationToken cancellation);
    void applyGlobalIP(std::optional<QString> address);

    void setLocalIP(std::optional<QString> value);
    void setGlobalIP(std::optional<QString> value);
    void setActiveProvider(std::optional<DNSProvider> value);
    void setRefreshing(bool value);
    void setApplyingProvider(std::optional<DNSProvider> value);
    void setErrorMessage(std::optional<QString> value);
    void setDnsUnavailableText(const QString &value);
    // Runs `change` and announces the card's lines when they read differently afterwards.
    template <typename Change> void changingSummary(Change &&change);

    std::shared_ptr<NetworkPlatform> m_platform;
    Clock &m_clock;
    Preferences &m_preferences;
    QNetworkAccessManager *m_network = nullptr;

    std::optional<QString> m_localIP;
    std::optional<QString> m_globalIP;
    std::optional<DNSProvider> m_activeProvider;
    bool m_isRefreshing = false;
    // The running refresh's; once cancelled, a new refresh waits for it to end.
    CancellationToken m_refreshCancellation;
    std::optional<DNSProvider> m_applyingProvider;
    std::optional<QString> m_errorMessage;
    QString m_dnsUnavailableText;
    std::optional<QDateTime> m_globalIPFetchedAt;
    bool m_publicAddressFailureLogged = false;
};
