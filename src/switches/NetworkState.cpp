#include "switches/NetworkState.h"

#include "platform/BoundedReply.h"
#include "platform/Clock.h"
#include "platform/NetworkError.h"
#include "platform/NetworkPlatform.h"
#include "platform/Preferences.h"
#include "platform/SignalWait.h"
#include "platform/UserError.h"
#include "switches/Logging.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

constexpr auto kPublicAddressLimit = 5s;
constexpr auto kPublicAddressCacheLife = 60s;
// A public address is at most this long; anything longer is not one.
constexpr qsizetype kMaxPublicAddressLength = 64;
// The most of the endpoint's answer that is read: an address with some blank room.
constexpr qint64 kPublicAddressByteLimit = 4096;

QUrl publicAddressEndpoint(const Preferences &preferences)
{
    const QString configured = preferences.stringValue(NetworkState::kPublicAddressEndpointKey)
                                   .value_or(NetworkState::kDefaultPublicAddressEndpoint);
    return QUrl(configured, QUrl::StrictMode);
}

} // namespace

NetworkState::NetworkState(std::shared_ptr<NetworkPlatform> platform, Clock &clock, Preferences &preferences,
                           QObject *parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_clock(clock)
    , m_preferences(preferences)
{
    if (!m_platform->canSwitchDns())
        m_dnsUnavailableText = NetworkError(NetworkError::Kind::dnsSwitchingUnavailable).message();
}

NetworkState::~NetworkState() = default;

QString NetworkState::activeProviderText() const
{
    return m_activeProvider ? DNSProviders::rawValue(*m_activeProvider) : QString();
}

QString NetworkState::applyingProviderText() const
{
    return m_applyingProvider ? DNSProviders::rawValue(*m_applyingProvider) : QString();
}

QCoro::Task<> NetworkState::refresh(CancellationToken cancellation)
{
    QPointer<NetworkState> self(this);
    // A cancelled refresh is on its way out (its tools are being ended); this one
    // runs after it rather than being dropped.
    while (m_isRefreshing) {
        if (!m_refreshCancellation.isCancelled())
            co_return;
        auto refreshEnded = signalOrGone(this, &NetworkState::isRefreshingChanged);
        co_await refreshEnded;
        if (!self || cancellation.isCancelled())
            co_return;
    }
    m_refreshCancellation = cancellation;
    setRefreshing(true);
    setErrorMessage(std::nullopt);
    // Said even when the steps below stop before DNS (offline); a read of the servers clears it.
    if (!m_platform->canSwitchDns())
        setDnsUnavailableText(NetworkError(NetworkError::Kind::dnsSwitchingUnavailable).message());
    const auto done = qScopeGuard([self] {
        if (self)
            self->setRefreshing(false);
    });

    const std::optional<QString> earlierAddress = m_localIP;
    const bool due = !m_globalIPFetchedAt || m_globalIPFetchedAt->msecsTo(m_clock.now()) >=
                                                 std::chrono::milliseconds(kPublicAddressCacheLife).count();
    // Started now, so the request runs while the local steps below wait on their tools.
    QCoro::Task<std::optional<QString>> publicAddress = readGlobalIPIf(due, cancellation);

    const std::shared_ptr<NetworkPlatform> platform = m_platform;
    bool addressRead = false;
    try {
        const QString interfaceName = co_await platform->defaultInterface(cancellation);
        const QString address = co_await platform->localAddress(interfaceName, cancellation);
        if (!self)
            co_return;
        cancellation.throwIfCancelled();
        setLocalIP(address);
        addressRead = true;
        const QString service = co_await platform->networkService(interfaceName, cancellation);
        const QStringList servers = co_await platform->dnsServers(service, cancellation);
        if (!self)
            co_return;
        cancellation.throwIfCancelled();
        setActiveProvider(DNSProviders::matching(servers));
        setDnsUnavailableText(QString());
    } catch (const CancelledError &) {
        // Nobody wants this answer any more: what the card shows stays as it was.
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // The address stands on its own: a machine without a way to read its DNS
        // settings (no NetworkManager) is still online, and only DNS shows the error.
        if (!addressRead)
            setLocalIP(std::nullopt);
        setActiveProvider(std::nullopt);
        // A machine that cannot switch DNS at all says so in place of the providers; that
        // is how it is, not a failure.
        const auto *networkError = dynamic_cast<const NetworkError *>(&error);
        if (networkError && networkError->kind() == NetworkError::Kind::dnsSwitchingUnavailable)
            setDnsUnavailableText(describe(error));
        else
            setErrorMessage(describe(error));
    }

    const std::optional<QString> fetched = co_await publicAddress;
    if (!self || cancellation.isCancelled())
        co_return;
    if (due) {
        applyGlobalIP(fetched);
    } else if (m_localIP != earlierAddress) {
        // A new local address likely means a new network, and so a new public one.
        const std::optional<QString> refetched = co_await readGlobalIP(cancellation);
        if (!self || cancellation.isCancelled())
            co_return;
        applyGlobalIP(refetched);
    }
}

QCoro::Task<> NetworkState::setProvider(DNSProvider provider)
{
    if (m_applyingProvider)
        co_return;
    setApplyingProvider(provider);
    setErrorMessage(std::nullopt);
    QPointer<NetworkState> self(this);

    const std::shared_ptr<NetworkPlatform> platform = m_platform;
    try {
        const QString interfaceName = co_await platform->defaultInterface();
        const QString service = co_await platform->networkService(interfaceName);
        co_await platform->setDnsServers(service, DNSProviders::servers(provider));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCInfo(lcNetwork) << "DNS change did not happen:" << error.what();
        setErrorMessage(userFacingMessage(error));
        setApplyingProvider(std::nullopt);
        co_return;
    }
    if (!self)
        co_return;
    // Shown before the refresh, which returns at once if another one is running.
    setActiveProvider(provider);
    co_await refresh();
    if (self)
        setApplyingProvider(std::nullopt);
}

QString NetworkState::userFacingMessage(const std::exception &error)
{
    static const QString cancelled = QStringLiteral("DNS change cancelled.");
    if (dynamic_cast<const DNSChangeCancelled *>(&error))
        return cancelled;
    if (const auto *networkError = dynamic_cast<const NetworkError *>(&error)) {
        // -128 is the error osascript reports when the administrator prompt is cancelled.
        if (networkError->kind() == NetworkError::Kind::dnsUpdateFailed &&
            (networkError->detail().contains(QLatin1String("-128")) ||
             networkError->detail().contains(QLatin1String("canceled"), Qt::CaseInsensitive)))
            return cancelled;
    }
    return describe(error);
}

QCoro::Task<std::optional<QString>> NetworkState::readGlobalIPIf(bool due, CancellationToken cancellation)
{
    if (!due)
        co_return std::nullopt;
    co_return co_await readGlobalIP(cancellation);
}

QCoro::Task<std::optional<QString>> NetworkState::readGlobalIP(CancellationToken cancellation)
{
    if (cancellation.isCancelled())
        co_return std::nullopt;
    const QUrl url = publicAddressEndpoint(m_preferences);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        co_return std::nullopt;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Made on the first look-up, which waits for the panel: nothing asks at start.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    const QPointer<QNetworkReply> reply = m_network->get(request);
    const std::shared_ptr<const BoundedReply::Body> received = BoundedReply::read(reply, kPublicAddressByteLimit);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(kPublicAddressLimit);
    cancellation.onCancelled(reply, [reply] {
        if (reply)
            reply->abort();
    });

    co_await reply.get();
    if (!reply)
        co_return std::nullopt;
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    limit.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (received->exceeded || reply->error() != QNetworkReply::NoError || !status.isValid() || status.toInt() != 200) {
        // Expected offline or where the endpoint is blocked: said once until it answers again.
        if (!m_publicAddressFailureLogged)
            qCDebug(lcNetwork) << "The public address request failed:" << reply->errorString();
        m_publicAddressFailureLogged = true;
        co_return std::nullopt;
    }
    m_publicAddressFailureLogged = false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString body = decoder.decode(received->bytes);
    if (decoder.hasError())
        co_return std::nullopt;
    const QString address = body.trimmed();
    if (address.isEmpty() || address.size() > kMaxPublicAddressLength)
        co_return std::nullopt;
    co_return address;
}

void NetworkState::applyGlobalIP(std::optional<QString> address)
{
    // A failed fetch clears the time as well, so the next refresh tries again.
    m_globalIPFetchedAt = address ? std::optional(m_clock.now()) : std::nullopt;
    setGlobalIP(std::move(address));
}

QString NetworkState::summary() const
{
    if (m_localIP)
        return *m_localIP;
    return m_isRefreshing ? QStringLiteral("Checking\u2026") : QStringLiteral("Offline");
}

QString NetworkState::detail() const
{
    return m_globalIP.value_or(QStringLiteral("No global IP"));
}

template <typename Change> void NetworkState::changingSummary(Change &&change)
{
    const bool wasOnline = isOnline();
    const QString summaryBefore = summary();
    const QString detailBefore = detail();
    change();
    if (isOnline() != wasOnline || summary() != summaryBefore || detail() != detailBefore)
        Q_EMIT summaryChanged();
}

void NetworkState::setLocalIP(std::optional<QString> value)
{
    if (m_localIP == value)
        return;
    changingSummary([&] { m_localIP = std::move(value); });
    Q_EMIT localIPChanged();
}

void NetworkState::setGlobalIP(std::optional<QString> value)
{
    if (m_globalIP == value)
        return;
    changingSummary([&] { m_globalIP = std::move(value); });
    Q_EMIT globalIPChanged();
}

void NetworkState::setActiveProvider(std::optional<DNSProvider> value)
{
    if (m_activeProvider == value)
        return;
    m_activeProvider = value;
    Q_EMIT activeProviderChanged();
}

void NetworkState::setRefreshing(bool value)
{
    if (m_isRefreshing == value)
        return;
    changingSummary([&] { m_isRefreshing = value; });
    Q_EMIT isRefreshingChanged();
}

void NetworkState::setApplyingProvider(std::optional<DNSProvider> value)
{
    if (m_applyingProvider == value)
        return;
    m_applyingProvider = value;
    Q_EMIT applyingProviderChanged();
}

void NetworkState::setDnsUnavailableText(const QString &value)
{
    if (m_dnsUnavailableText == value)
        return;
    m_dnsUnavailableText = value;
    Q_EMIT dnsUnavailableTextChanged();
}

void NetworkState::setErrorMessage(std::optional<QString> value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = std::move(value);
    Q_EMIT errorMessageChanged();
}
