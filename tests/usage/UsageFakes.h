/*
 * Gives tests fake usage back-ends whose answers they decide. A usage query or a sign-in start
 * records an AsyncResult in a public list and suspends on it. The test then resolves the results
 * one at a time with answer(), release() or fail(), and failAll() resolves whatever is left.
 * Identity lookups do not wait: they read a table the test fills in beforehand. Public counters
 * record how many calls were made and how many waited at once, so tests can check concurrency.
 */
#pragma once

#include "platform/Cancellation.h"
#include "usage/SignInProgress.h"
#include "usage/UsageClient.h"

#include <QHash>
#include <QList>

#include <memory>
#include <utility>
#include <variant>

// A usage client whose usage queries wait until the test answers them, one by one.
class FakeUsageClient : public UsageClient
{
public:
    using Answer = std::variant<UsageSnapshot, UsageError>;
    // One waiting query: answer() finds it by account id, and resolving its result is what resumes
    // the usage() call that stored it.
    struct Pending {
        QString accountId;
        AsyncResult<Answer> answer;
    };

    explicit FakeUsageClient(UsageProvider provider)
        : m_provider(provider)
    {}

    [[nodiscard]] UsageProvider provider() const override { return m_provider; }

    // Counts the call and answers at once. An account missing from identities gets a fixed
    // signed-in identity, a stored UsageError is thrown, and otherwise the stored optional is
    // returned, which may be empty (no identity).
    QCoro::Task<std::optional<UsageIdentity>> identity(UsageAccount account) override
    {
        ++identityCalls;
        const auto found = identities.constFind(account.id());
        if (found == identities.cend())
            co_return UsageIdentity{QStringLiteral("someone@example.com"), {}, {}};
        if (const auto *error = std::get_if<UsageError>(&found.value()))
            throw *error;
        co_return std::get<std::optional<UsageIdentity>>(found.value());
    }

    // The query is listed before the coroutine suspends, so the test can find and answer it. live
    // counts queries still waiting and peak keeps its highest value: with two queries outstanding
    // at once, peak becomes 2. An answered UsageError is thrown out of the task.
    QCoro::Task<UsageSnapshot> usage(UsageAccount account) override
    {
        ++usageCalls;
        const AsyncResult<Answer> answer;
        pending.append({account.id(), answer});
        live += 1;
        peak = std::max(peak, live);
        const Answer given = co_await answer.wait();
        live -= 1;
        if (const auto *error = std::get_if<UsageError>(&given))
            throw *error;
        co_return std::get<UsageSnapshot>(given);
    }

    // Answers the oldest waiting query of the account.
    bool answer(const QString &accountId, const Answer &answer)
    {
        // Scans in the order the queries were listed, so two waiting queries of one account are
        // answered oldest first. Returns false when no query of that account waits.
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (pending.at(i).accountId == accountId) {
                const Pending taken = pending.takeAt(i);
                taken.answer.resolve(answer);
                return true;
            }
        }
        return false;
    }

    // Fails every query still waiting: a test ends what it left unanswered, so no task
    // outlives its case.
    void failAll()
    {
        // pending is emptied before any result is resolved, so a query listed while the others are
        // being failed goes into the fresh list, not the one being walked.
        const QList<Pending> taken = std::exchange(pending, {});
        for (const Pending &p : taken)
            p.answer.resolve(UsageError::protocolError(QStringLiteral("the test ended")));
    }

    // Account ids of the waiting queries, oldest first, with repeats kept.
    [[nodiscard]] QStringList waiting() const
    {
        QStringList ids;
        for (const Pending &p : pending)
            ids.append(p.accountId);
        return ids;
    }

    // Keyed by account id. A missing key means the default identity, not an error.
    QHash<QString, std::variant<std::optional<UsageIdentity>, UsageError>> identities;
    QList<Pending> pending;
    int usageCalls = 0;
    int identityCalls = 0;
    // Queries listed but not yet answered; peak is the highest value this has reached.
    int live = 0;
    int peak = 0;

private:
    UsageProvider m_provider;
};

// A sign-in whose end the test decides.
class FakeSignInHandle : public UsageSignInHandle
{
public:
    [[nodiscard]] AsyncQueue<UsageSignInUpdate> updates() const override { return progress.updates(); }
    // With codeFails set, it throws and records nothing; otherwise it keeps each submitted code in
    // order.
    QCoro::Task<> submitCode(QString code) override
    {
        if (codeFails)
            throw UsageError::protocolError(QStringLiteral("closed"));
        codes.append(code);
        co_return;
    }
    // Finishing progress with CancelledError makes waitForCompletion() and the update stream end
    // in cancellation.
    QCoro::Task<> cancel() override
    {
        ++cancelCalls;
        progress.finish(std::make_exception_ptr(CancelledError()));
        co_return;
    }
    QCoro::Task<> waitForCompletion() override
    {
        // Returns once the test finishes progress, and throws whatever progress was finished with.
        const SignInProgress copy = progress;
        auto waiting = copy.wait();
        co_await std::move(waiting);
    }

    SignInProgress progress;
    QStringList codes;
    bool codeFails = false;
    int cancelCalls = 0;
};

// Hands out the handles the test prepared, each once its gate opens.
class FakeSignInStarter : public UsageSignInStarting
{
public:
    explicit FakeSignInStarter(UsageProvider provider)
        : m_provider(provider)
    {}
    [[nodiscard]] UsageProvider provider() const override { return m_provider; }
    // Each call adds its own gate, oldest last. It suspends until release() supplies a handle or
    // fail() supplies an exception, which is rethrown here.
    QCoro::Task<std::shared_ptr<UsageSignInHandle>> startSignIn(UsageAccount) override
    {
        const AsyncResult<std::variant<std::shared_ptr<FakeSignInHandle>, std::exception_ptr>> gate;
        gates.append(gate);
        ++live;
        const auto given = co_await gate.wait();
        --live;
        if (const auto *error = std::get_if<std::exception_ptr>(&given))
            std::rethrow_exception(*error);
        co_return std::get<std::shared_ptr<FakeSignInHandle>>(given);
    }

    // Lets the oldest waiting start return a new handle.
    std::shared_ptr<FakeSignInHandle> release()
    {
        // Needs a start waiting at a gate: it resolves the oldest one and returns the same handle,
        // so the test can drive its progress.
        auto handle = std::make_shared<FakeSignInHandle>();
        gates.takeFirst().resolve(handle);
        return handle;
    }
    void fail(std::exception_ptr error) { gates.takeFirst().resolve(error); }
    // Fails every start still waiting: a test ends what it left open.
    void failAll()
    {
        // Fails each gate in turn, oldest first, with CancelledError until none is left.
        while (!gates.isEmpty())
            fail(std::make_exception_ptr(CancelledError()));
    }

    QList<AsyncResult<std::variant<std::shared_ptr<FakeSignInHandle>, std::exception_ptr>>> gates;
    // Starts waiting at their gate.
    int live = 0;

private:
    UsageProvider m_provider;
};
