/*
 * Answers each network question from a public field so a test can script the machine, and appends
 * one text per call to `calls` so the test can check which questions were asked and in what order.
 * Every step records its call before checking `failingStep`, so a failing step still shows up in
 * `calls`. Only defaultInterface waits on `gate`, and it records before waiting, so while the gate
 * is closed a test already sees "interface" held.
 */
#pragma once

#include "platform/NetworkPlatform.h"

#include <QCoroSignal>
#include <QObject>
#include <QStringList>

#include <exception>

// Holds the first step of every refresh and DNS change until the test opens it.
class NetworkGate : public QObject
{
    Q_OBJECT

public:
    // Starts open, so nothing waits unless a test sets this to false first.
    bool isOpen = true;
    void open()
    {
        // Set before emitting, so a refresh that starts after this point goes straight through
        // instead of waiting for a signal that has already passed.
        isOpen = true;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();
};

// A machine whose network answers come from its fields. `failingStep` ("interface",
// "address", "service", "dns", "set") throws `error` instead; calls are recorded.
class FakeNetworkPlatform : public NetworkPlatform
{
public:
    QString interfaceName = QStringLiteral("en0");
    QString address = QStringLiteral("192.168.1.20");
    QString service = QStringLiteral("Wi-Fi");
    QStringList servers;
    QString failingStep;
    std::exception_ptr error;
    NetworkGate gate;
    QStringList calls;

    QCoro::Task<QString> defaultInterface() override
    {
        calls.append(QStringLiteral("interface"));
        if (!gate.isOpen)
            co_await qCoro(&gate, &NetworkGate::opened);
        failIf(QStringLiteral("interface"));
        co_return QString(interfaceName);
    }
    QCoro::Task<QString> localAddress(QString name) override
    {
        calls.append(QStringLiteral("address ") + name);
        failIf(QStringLiteral("address"));
        co_return QString(address);
    }
    QCoro::Task<QString> networkService(QString name) override
    {
        calls.append(QStringLiteral("service ") + name);
        failIf(QStringLiteral("service"));
        co_return QString(service);
    }
    QCoro::Task<QStringList> dnsServers(QString name) override
    {
        calls.append(QStringLiteral("dns ") + name);
        failIf(QStringLiteral("dns"));
        co_return QStringList(servers);
    }
    QCoro::Task<> setDnsServers(QString name, QStringList written) override
    {
        // Records the name and the written list joined by spaces, e.g. "set Wi-Fi [x y]" for {"x",
        // "y"}, or "set Wi-Fi []" for an empty list.
        calls.append(QStringLiteral("set %1 [%2]").arg(name, written.join(QLatin1Char(' '))));
        failIf(QStringLiteral("set"));
        // Stored only after the failure check, so a failing "set" leaves `servers` as it was.
        servers = written;
        co_return;
    }

private:
    void failIf(const QString &step) const
    {
        if (failingStep == step)
            std::rethrow_exception(error);
    }
};
