/*
 * Drives each platform's deploy client against answers read from the fuzzer's input instead of the
 * network, and checks what the clients make of them. MemoryNetwork stands in for the shared
 * network access: each request it is handed takes the next NUL-separated part of the input,
 * wrapped in a MemoryReply that plays it back on the next event-loop turn. The entry point picks a
 * platform and one of four questions from the first byte, builds that platform's client over a
 * cache and the system clock, and runs the question's task to its end. Deployments that come back
 * are checked for platform, phase and address.
 */
#include "FuzzCheck.h"
#include "FuzzTask.h"
#include "deploys/DeployAPIError.h"
#include "deploys/DeployClient.h"
#include "deploys/DeployHTTP.h"
#include "deploys/DeployListCache.h"
#include "deploys/platforms/CloudflarePagesAPI.h"
#include "deploys/platforms/CoolifyAPI.h"
#include "deploys/platforms/DigitalOceanAPI.h"
#include "deploys/platforms/HerokuAPI.h"
#include "deploys/platforms/NetlifyAPI.h"
#include "deploys/platforms/RailwayAPI.h"
#include "deploys/platforms/RenderAPI.h"
#include "deploys/platforms/VercelAPI.h"
#include "platform/Cancellation.h"
#include "platform/SystemClock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace {

// The most requests one input is answered; later ones get a 404, so a client that
// pages or fans out on what the answers said still ends soon.
constexpr int maxAnswers = 40;

// One answer served from memory: status 200 and the bytes, delivered on the next turn
// of the event loop as a network reply would.
class MemoryReply : public QNetworkReply
{
public:
    // The status, length and content type are set before the reply is returned, so the client sees
    // a complete answer once the queued signals arrive.
    MemoryReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QByteArray body, int status,
                QObject *parent)
        : QNetworkReply(parent)
        , m_body(std::move(body))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        setRawHeader("Content-Type", "application/json");
        // Opened unbuffered: reads go straight to readData, which hands out the body in order from
        // m_offset.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Delivered from the event loop so the caller can connect its slots first; the finished
        // checks stop the rest when a slot aborted the reply while handling the previous signal.
        QTimer::singleShot(0, this, [this] {
            if (isFinished())
                return;
            Q_EMIT metaDataChanged();
            if (isFinished())
                return;
            Q_EMIT readyRead();
            if (isFinished())
                return;
            setFinished(true);
            Q_EMIT finished();
        });
    }

    // Returns early on a finished reply, so finished is emitted only once, whether the reply ended
    // normally or by abort.
    void abort() override
    {
        if (isFinished())
            return;
        setError(OperationCanceledError, QStringLiteral("aborted"));
        setFinished(true);
        Q_EMIT errorOccurred(OperationCanceledError);
        Q_EMIT finished();
    }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override
    {
        // What is left of the body past the read offset, plus anything the base class still holds.
        return m_body.size() - m_offset + QNetworkReply::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_offset);
        // An empty remainder is end of data (-1) only once finished; before that, 0 means nothing
        // yet.
        if (count <= 0)
            return isFinished() ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

// Answers every request with the next part of the input, the last part again once
// they run out.
class MemoryNetwork : public QNetworkAccessManager
{
public:
    explicit MemoryNetwork(QList<QByteArray> parts)
        : m_parts(std::move(parts))
    {}

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *) override
    {
        // Counts every request, including those answered 404, so the cap of maxAnswers holds
        // across the whole input.
        const int index = m_answered++;
        if (index >= maxAnswers || m_parts.isEmpty())
            return new MemoryReply(operation, request, QByteArray("{}"), 404, this);
        // Past the last part the last one repeats: with three parts, the sixth request (index 5)
        // gets part 2.
        return new MemoryReply(operation, request, m_parts.at(std::min<qsizetype>(index, m_parts.size() - 1)), 200,
                               this);
    }

private:
    QList<QByteArray> m_parts;
    int m_answered = 0;
};

// Every client talks to the same made-up base address with a placeholder token; the cache and
// clock are passed only to the platforms whose constructors take them.
std::shared_ptr<DeployClient> makeClient(DeployPlatform platform, DeployListCache &cache, const Clock &clock)
{
    const QUrl base(QStringLiteral("https://api.fuzz.example"));
    const QString token = QStringLiteral("token");
    switch (platform) {
    case DeployPlatform::vercel:
        return std::make_shared<VercelAPI>(token, QStringLiteral("team"), base);
    case DeployPlatform::netlify:
        return std::make_shared<NetlifyAPI>(token, base, cache);
    case DeployPlatform::cloudflarePages:
        return std::make_shared<CloudflarePagesAPI>(token, QStringLiteral("account"), base, &clock);
    case DeployPlatform::railway:
        return std::make_shared<RailwayAPI>(token, base, cache);
    case DeployPlatform::render:
        return std::make_shared<RenderAPI>(token, base, cache);
    case DeployPlatform::digitalOcean:
        return std::make_shared<DigitalOceanAPI>(token, base);
    case DeployPlatform::heroku:
        return std::make_shared<HerokuAPI>(token, base, cache);
    case DeployPlatform::coolify:
        return std::make_shared<CoolifyAPI>(base, token, cache);
    }
    // Reached only for a value outside the listed platforms.
    return nullptr;
}

// Runs the task to its end through finishTask, naming the API, transport and cancellation errors
// as the expected ones.
template <typename T> std::optional<T> finish(QCoro::Task<T> task)
{
    return finishTask<DeployAPIError, DeployTransportError, CancelledError>(std::move(task));
}

// Active lists must hold only unfinished deployments and recent lists only finished ones; any
// address given must parse.
void checkDeployments(const QList<Deployment> &list, DeployPlatform platform, bool finished)
{
    for (const Deployment &deployment : list) {
        FUZZ_CHECK(deployment.platform == platform);
        FUZZ_CHECK(deployment.phase.isFinished() == finished);
        if (deployment.url)
            FUZZ_CHECK(deployment.url->isValid());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so one application object serves every input and the replies' zero-delay timers have
    // an event loop to run on.
    static QCoreApplication application(*argc, *argv);
    quietLogs();
    return 0;
}

// The first byte picks the platform and the question; the rest, cut at NUL bytes, are
// the platform's answers in the order its client asks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QList<DeployPlatform> &platforms = DeployPlatforms::all();
    // With eight platforms, a first byte of 21 picks platform 21 % 8 = 5 and question (21 / 8) % 4
    // = 2.
    const DeployPlatform platform = platforms.at(data[0] % platforms.size());
    const int question = (data[0] / platforms.size()) % 4;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\0');

    MemoryNetwork network(parts);
    // The clients' requests go through this shared network; it is cleared before the network goes
    // out of scope.
    DeploySession::setShared(&network);
    SystemClock clock;
    DeployListCache cache(clock);
    const std::shared_ptr<DeployClient> client = makeClient(platform, cache, clock);
    FUZZ_CHECK(client);
    switch (question) {
    case 0:
        if (const auto list = finish(client->activeDeployments({})))
            checkDeployments(*list, platform, false);
        break;
    case 1:
        if (const auto list = finish(client->recentDeployments({})))
            checkDeployments(*list, platform, true);
        break;
    case 2: {
        // A deployment still building, so asking for its outcome makes the client fetch its state
        // from the answers.
        Deployment running;
        running.platform = platform;
        running.platformID = QStringLiteral("deployment-1");
        running.appName = QStringLiteral("app");
        running.phase = DeployPhase::building();
        running.context = QStringLiteral("project-1");
        (void)finish(client->outcome(running, {}));
        break;
    }
    default:
        (void)finish(client->liveReleases({}));
        break;
    }
    DeploySession::setShared(nullptr);
    // Replies are let go on a later turn; the network goes with this input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
