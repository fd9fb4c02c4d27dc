#pragma once

#include "platform/NetworkPlatform.h"
#include "support/Gate.h"

#include <QCoroSignal>
#include <QStringList>

#include <exception>

// A machine whose network answers come from its fields. `failingStep` ("interface",
// "address", "service", "dns", "set") throws `error` instead; calls are recorded.
// Answers are returned as copies: this compiler moves from a member named in co_return.
class FakeNetworkPlatform : public NetworkPlatform
{
public:
    QString interfaceName = QStringLiteral("en0");
    QString address = QStringLiteral("192.168.1.20");
    QString service = QStringLiteral("Wi-Fi");
    QStringList servers;
    QString failingStep;
    // What canSwitchDns() answers.
    bool dnsSwitchable = true;
    std::exception_ptr error;
    // Held before the interface step, the first of every refresh and DNS change.
    Gate gate{/*startsOpen=*/true};
    QStringList calls;

    QCoro::Task<QString> defaultInterface(CancellationToken cancellation = {}) override
    {
        calls.append(QStringLiteral("interface"));
        if (!gate.isOpen)
            co_await qCoro(&gate, &Gate::opened);
        // What a tool run would do once cancelled.
        cancellation.throwIfCancelled();
        failIf(QStringLiteral("interface"));
        co_return QString(interfaceName);
    }
    QCoro::Task<QString> localAddress(QString name, CancellationToken = {}) override
    {
        calls.append(QStringLiteral("address ") + name);
        failIf(QStringLiteral("address"));
        co_return QString(address);
    }
    QCoro::Task<QString> networkService(QString name, CancellationToken = {}) override
    {
        calls.append(QStringLiteral("service ") + name);
        failIf(QStringLiteral("service"));
        co_return QString(service);
    }
    QCoro::Task<QStringList> dnsServers(QString name, CancellationToken = {}) override
    {
        calls.append(QStringLiteral("dns ") + name);
        failIf(QStringLiteral("dns"));
        co_return QStringList(servers);
    }
    QCoro::Task<> setDnsServers(QString name, QStringList written) override
    {
        calls.append(QStringLiteral("set %1 [%2]").arg(name, written.join(QLatin1Char(' '))));
        failIf(QStringLiteral("set"));
        servers = written;
        co_return;
    }

    [[nodiscard]] bool canSwitchDns() const override { return dnsSwitchable; }

private:
    void failIf(const QString &step) const
    {
        if (failingStep == step)
            std::rethrow_exception(error);
    }
};
