#include "FuzzCheck.h"
#include "FuzzTask.h"
#include "platform/SystemClock.h"
#include "usage/ChildProcess.h"
#include "usage/ClaudeUsageClient.h"
#include "usage/CodexUsageClient.h"
#include "usage/JSONLineChannel.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cmath>

namespace {

// A command-line tool that has already written everything it will: the input, in a few
// chunks, on its standard output. What it is sent is dropped.
class WrittenChild : public ProcessChannel
{
public:
    explicit WrittenChild(const QByteArray &output)
    {
        // Uneven chunks, so lines also arrive cut in two.
        for (qsizetype at = 0; at < output.size(); at += 97)
            m_output.push(output.mid(at, 97));
        m_output.close();
        m_errorGrowth.close();
    }

    [[nodiscard]] AsyncQueue<QByteArray> output() const override { return m_output; }
    // All of it was written, none cut at a limit.
    [[nodiscard]] bool outputCut() const override { return false; }
    void discardOutput() override { m_output.discard(); }
    [[nodiscard]] qint32 processIdentifier() const override { return 4242; }
    [[nodiscard]] QString errorTail() const override { return {}; }
    [[nodiscard]] AsyncQueue<std::monostate> errorGrowth() const override { return m_errorGrowth; }
    void write(const QByteArray &) override {}
    void closeInput() override {}
    QCoro::Task<qint32> waitForExit() override { co_return 0; }
    QCoro::Task<> terminate() override
    {
        m_output.close();
        co_return;
    }

private:
    AsyncQueue<QByteArray> m_output;
    AsyncQueue<std::monostate> m_errorGrowth;
};

// Lines of a small limit, so the fuzzer also reaches the overflow.
constexpr qsizetype lineLimit = 2048;

JSONLineChannelFactory answering(const QByteArray &output)
{
    return [output](const QString &, const QStringList &, const QMap<QString, QString> &) {
        return std::make_shared<JSONLineProcess>(std::make_shared<WrittenChild>(output), lineLimit);
    };
}

UsageLocate installed()
{
    return [](UsageProvider) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/usr/bin/tool"); };
}

void checkSnapshot(const UsageSnapshot &snapshot)
{
    for (const UsageWindow &window : snapshot.windows)
        FUZZ_CHECK(!std::isnan(window.percent));
}

template <typename T> std::optional<T> finish(QCoro::Task<T> task)
{
    return finishTask<UsageError>(std::move(task));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    quietLogs();
    return 0;
}

// The first byte picks the tool and the question; the rest is what the tool wrote.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray output(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    SystemClock clock;
    UsageAccount account;
    switch (data[0] % 4) {
    case 0: {
        account.provider = UsageProvider::claude;
        ClaudeUsageClient client({installed(), answering(output)}, clock);
        if (const auto snapshot = finish(client.usage(account)))
            checkSnapshot(*snapshot);
        break;
    }
    case 1: {
        // "auth status --json" answers in one go.
        account.provider = UsageProvider::claude;
        ClaudeUsageClient::Config config{installed(), answering(output)};
        config.runOneShot = [output](QString, QStringList, QMap<QString, QString>) -> QCoro::Task<ProcessResult> {
            ProcessResult result;
            result.stdout = QString::fromUtf8(output);
            co_return result;
        };
        ClaudeUsageClient client(config, clock);
        (void)finish(client.identity(account));
        break;
    }
    case 2: {
        account.provider = UsageProvider::codex;
        CodexUsageClient client({installed(), answering(output), QStringLiteral("1.0")}, clock);
        if (const auto snapshot = finish(client.usage(account)))
            checkSnapshot(*snapshot);
        break;
    }
    default: {
        account.provider = UsageProvider::codex;
        CodexUsageClient client({installed(), answering(output), QStringLiteral("1.0")}, clock);
        (void)finish(client.identity(account));
        break;
    }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
