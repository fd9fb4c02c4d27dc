// A full poll pass of all eight platforms against a local server that holds back every
// answer by a set latency per platform. Each platform's client reads its item list and
// then one page per item, six at a time, as the real clients do. Reports the pass time
// divided by the slowest platform's time when polled alone (the fan-out keeps it near
// 1; target at most 1.1) and the most requests one platform had in flight (at most 6).
#include "core/ChangeNotifications.h"
#include "core/KeychainStore.h"
#include "deploys/ConcurrentMap.h"
#include "deploys/DeployHTTP.h"
#include "deploys/DeployWatchState.h"
#include "platform/Preferences.h"
#include "platform/SystemClock.h"
#include "platform/memory/InMemoryLocalNotifications.h"
#include "platform/memory/InMemorySecretStore.h"
#include "support/LocalHttpServer.h"
#include "support/TaskOutcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

constexpr int itemsPerPlatform = 12;

struct InFlight {
    int now = 0;
    int most = 0;
};

// Lists the platform's items, then asks each item's page, six at a time.
class FanOutClient : public DeployClient
{
public:
    FanOutClient(DeployPlatform platform, QString base, InFlight *inFlight)
        : m_platform(platform)
        , m_base(std::move(base))
        , m_inFlight(inFlight)
    {}

    QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override
    {
        DeployHTTP http(m_platform, QStringLiteral("token"), {}, cancel);
        auto listTask = http.getJson(QUrl(m_base + QStringLiteral("/items")));
        const QJsonValue list = co_await listTask;
        QList<QString> items;
        for (const QJsonValue &item : list.toArray())
            items.append(item.toString());
        const DeployPlatform platform = m_platform;
        const QString base = m_base;
        InFlight *inFlight = m_inFlight;
        auto mapTask = concurrentMap<int>(
            items, 6, cancel, [platform, base, inFlight](QString item, CancellationToken token) -> QCoro::Task<int> {
                inFlight->most = std::max(inFlight->most, ++inFlight->now);
                DeployHTTP itemHttp(platform, QStringLiteral("token"), {}, token);
                auto task = itemHttp.send(QUrl(base + QStringLiteral("/items/") + item));
                co_await task;
                --inFlight->now;
                co_return 0;
            });
        co_await mapTask;
        co_return QList<Deployment>();
    }
    QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment, CancellationToken) const override
    {
        co_return std::nullopt;
    }
    QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken) const override { co_return {}; }

private:
    DeployPlatform m_platform;
    QString m_base;
    InFlight *m_inFlight;
};

template <typename T> bool wait(const std::shared_ptr<TaskOutcome<T>> &outcome)
{
    QElapsedTimer guard;
    guard.start();
    while (!outcome->finished && guard.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return outcome->finished && !outcome->error;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    // One server per platform, as each platform is a host of its own (the network
    // layer keeps at most six connections per host).
    std::map<DeployPlatform, std::unique_ptr<LocalHttpServer>> servers;
    QHash<DeployPlatform, InFlight> inFlight;
    QHash<DeployPlatform, std::chrono::milliseconds> latency;
    int step = 0;
    for (DeployPlatform platform : DeployPlatforms::all()) {
        const auto delay = std::chrono::milliseconds(40 + 15 * step++);
        latency.insert(platform, delay);
        auto &server = *(servers[platform] = std::make_unique<LocalHttpServer>());
        if (!server.isListening()) {
            std::fprintf(stderr, "no local port\n");
            return 1;
        }
        inFlight.insert(platform, {});
        const QString prefix = QLatin1Char('/') + DeployPlatforms::storedValue(platform);
        QJsonArray items;
        for (int i = 0; i < itemsPerPlatform; ++i)
            items.append(QString::number(i));
        LocalHttpServer::Response list;
        list.body = QJsonDocument(items).toJson(QJsonDocument::Compact);
        list.delay = delay;
        server.respond("GET", prefix + QStringLiteral("/items"), list);
        for (int i = 0; i < itemsPerPlatform; ++i) {
            LocalHttpServer::Response page;
            page.body = "{}";
            page.delay = delay;
            server.respond("GET", prefix + QStringLiteral("/items/") + QString::number(i), page);
        }
    }

    DeployClientFactory factory;
    for (DeployPlatform platform : DeployPlatforms::all()) {
        const QString base = servers[platform]->url(QLatin1Char('/') + DeployPlatforms::storedValue(platform));
        InFlight *counter = &inFlight[platform];
        factory.setMaker(platform, [platform, base, counter](const QString &, const std::optional<QString> &) {
            return std::make_shared<FanOutClient>(platform, base, counter);
        });
    }

    // Each platform alone.
    qint64 slowest = 0;
    for (DeployPlatform platform : DeployPlatforms::all()) {
        const auto client = factory.makeClient(platform, QStringLiteral("token"),
                                               platform == DeployPlatform::coolify ? QStringLiteral("https://c.example")
                                                                                   : QStringLiteral("account"));
        QElapsedTimer timer;
        timer.start();
        if (!wait(startTask(client->activeDeployments({})))) {
            std::fprintf(stderr, "%s failed\n", qPrintable(DeployPlatforms::storedValue(platform)));
            return 1;
        }
        slowest = std::max(slowest, timer.elapsed());
    }

    // All of them in one pass of the watch state.
    SystemClock clock;
    Preferences preferences;
    preferences.setString(QStringLiteral("cloudflarePages.accountID"), QStringLiteral("account"));
    preferences.setString(QStringLiteral("coolify.baseURL"), QStringLiteral("https://c.example"));
    InMemorySecretStore secrets;
    KeychainStore keychain(secrets);
    InMemoryLocalNotifications notifications;
    ChangeNotifications changes;
    DeployWatchState state(preferences, keychain, notifications, changes, clock, factory, [](const QUrl &) {});
    for (DeployPlatform platform : DeployPlatforms::all())
        state.setCachedToken(QStringLiteral("token"), platform);
    for (auto &counter : inFlight)
        counter = {};
    // Switching watching on starts the loop, whose first pass polls every platform.
    QElapsedTimer timer;
    timer.start();
    state.setEnabled(true);
    while (state.statuses().size() < 8 && timer.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 pass = timer.elapsed();
    int mostInFlight = 0;
    for (const auto &counter : std::as_const(inFlight))
        mostInFlight = std::max(mostInFlight, counter.most);
    const qsizetype polled = state.statuses().size();

    const double ratio = slowest > 0 ? double(pass) / double(slowest) : 0;
    out << "platforms polled: " << polled << "\n"
        << "slowest platform alone: " << slowest << " ms\n"
        << "full pass: " << pass << " ms\n"
        << "ratio: " << QString::number(ratio, 'f', 3) << " (target <= 1.1)\n"
        << "most requests in flight for one platform: " << mostInFlight << " (at most 6)\n";
    out.flush();
    return polled == 8 && mostInFlight <= 6 ? 0 : 1;
}
