/*
 * Tests for a time-based value cache and for a bounded concurrent map, both driven by
 * test-controlled time and gates. A FakeClock is handed to each fresh DeployListCache, and
 * valueNow pumps the event loop until a cached lookup finishes. The Gates helper supplies a
 * transform whose calls each block on a per-input gate until the test opens it or the map's
 * cancellation token fires. It records start and end order, the live call count and its peak, so
 * the map tests can check the concurrency limit, result order and cancellation on first error.
 */
#include "deploys/ConcurrentMap.h"
#include "deploys/DeployListCache.h"
#include "support/FakeClock.h"
#include "support/Gate.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QCoroSignal>

namespace {

// Distinct exception type, so tests can tell a load or transform failure apart from
// CancelledError.
struct LoadError : std::runtime_error {
    LoadError()
        : std::runtime_error("load failed")
    {}
};

// Transforms held open by the test: each input waits on its own gate.
class Gates : public QObject
{
public:
    // Gate i belongs to input i, so count must cover every input the transform will be given, or
    // gates.at throws.
    explicit Gates(int count)
    {
        for (int i = 0; i < count; ++i)
            gates.append(std::make_shared<Gate>());
    }
    QList<std::shared_ptr<Gate>> gates;
    // Inputs in the order their transform calls began; ended records the order they finished.
    QList<int> started;
    QList<int> ended;
    // inFlight counts calls that have started but not finished; maxInFlight is its peak, compared
    // against the map's limit.
    int inFlight = 0;
    int maxInFlight = 0;
    // Inputs whose transform throws LoadError once their gate opens.
    QSet<int> failing;

    // Returns a lambda capturing this, so the Gates object must outlive every task the lambda is
    // passed to.
    auto transform()
    {
        return [this](int input, CancellationToken cancel) -> QCoro::Task<QString> {
            started.append(input);
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            // A gate already open makes the call finish without waiting, as for inputs 7 to 9 in
            // mapKeepsSixInFlightAndInputOrder.
            const auto gate = gates.at(input);
            bool cancelled = false;
            if (!gate->isOpen) {
                // A private gate is awaited so that either the real gate opening or the token
                // being cancelled can wake the single wait.
                auto source = std::make_shared<Gate>();
                // Opened once only: a second emission would resume the wait twice.
                const auto openOnce = [source] {
                    if (!source->isOpen)
                        source->open();
                };
                cancel.onCancelled(source.get(), openOnce);
                QObject::connect(gate.get(), &Gate::opened, source.get(), openOnce);
                co_await qCoro(source.get(), &Gate::opened);
                // Opening the real gate wins over cancellation: the call counts as cancelled only
                // when the token fired while its gate stayed closed.
                cancelled = cancel.isCancelled() && !gate->isOpen;
            }
            // Decremented before any throw, so a cancelled or failing call still leaves inFlight
            // balanced.
            --inFlight;
            ended.append(input);
            if (cancelled)
                throw CancelledError();
            if (failing.contains(input))
                throw LoadError();
            co_return QStringLiteral("r%1").arg(input);
        };
    }
};

// Builds the list 0, 1, …, count-1; empty when count is 0 or less.
QList<int> range(int count)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list.append(i);
    return list;
}

} // namespace

class TestDeployListCache : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<DeployListCache> m_cache;
    // Counts calls to loaders built by loader(); the inline loaders in some tests do not change
    // it, so it counts cache misses served by loader().
    int m_loads = 0;

    std::function<QCoro::Task<QStringList>()> loader(QStringList value)
    {
        return [this, value]() -> QCoro::Task<QStringList> {
            ++m_loads;
            co_return value;
        };
    }
    // Runs one cache lookup to completion and returns its value, or a sentinel list when the task
    // ended in an error, so a failed lookup shows up as a mismatch.
    QStringList valueNow(const QString &key, QStringList loaded)
    {
        auto outcome = startTask(m_cache->value<QStringList>(key, loader(std::move(loaded))));
        // The QTest macro returns on failure, so it is wrapped in a void lambda inside this
        // value-returning helper.
        [&] { QTRY_VERIFY(outcome->finished); }();
        return outcome->value.value_or(QStringList{QStringLiteral("<error>")});
    }

private Q_SLOTS:
    // Runs before each test, giving every test a new clock, an empty cache and a zero load count.
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        m_cache = std::make_unique<DeployListCache>(*m_clock);
        m_loads = 0;
    }

    void keysHideTheToken()
    {
        // The test expects the token to shape the key without appearing in it, and the optional
        // third argument to come after the last colon.
        const QString key = DeployListCache::key(QStringLiteral("heroku"), QStringLiteral("secret-token"));
        QVERIFY(key.startsWith("heroku:"));
        QVERIFY(key.endsWith(":"));
        QVERIFY(!key.contains("secret"));
        QVERIFY(key != DeployListCache::key(QStringLiteral("heroku"), QStringLiteral("other-token")));
        QVERIFY(DeployListCache::key("coolify", "t", "https://c.example").endsWith(":https://c.example"));
    }

    void freshForFiveMinutesFromTheEndOfTheLoad()
    {
        QCOMPARE(valueNow("k", {"a"}), QStringList{"a"});
        // At 299 s the entry is still served; one more second, 300 s after the store, forces a
        // reload.
        m_clock->advance(std::chrono::seconds(299));
        QCOMPARE(valueNow("k", {"b"}), QStringList{"a"});
        QCOMPARE(m_loads, 1);
        m_clock->advance(std::chrono::seconds(1));
        QCOMPARE(valueNow("k", {"c"}), QStringList{"c"});
        QCOMPARE(m_loads, 2);
    }

    void clockSetBackStaysFreshUntilFiveMinutesAfterTheStore()
    {
        QCOMPARE(valueNow("k", {"a"}), QStringList{"a"});
        // Moving the clock an hour back still serves the entry; expiry stays 300 s after the store
        // time, reached by going 3600 + 300 s forward.
        m_clock->setNow(m_clock->now().addSecs(-3600));
        QCOMPARE(valueNow("k", {"b"}), QStringList{"a"});
        m_clock->setNow(m_clock->now().addSecs(3600 + 300));
        QCOMPARE(valueNow("k", {"c"}), QStringList{"c"});
    }

    void anotherTypeUnderTheKeyLoads()
    {
        QCOMPARE(valueNow("k", {"a"}), QStringList{"a"});
        // Asking for int under a key holding a QStringList loads anew, and the later QStringList
        // lookup also reloads, so the int load replaced the entry.
        auto other = startTask(m_cache->value<int>("k", []() -> QCoro::Task<int> { co_return 7; }));
        QTRY_VERIFY(other->finished);
        QCOMPARE(*other->value, 7);
        QCOMPARE(valueNow("k", {"b"}), QStringList{"b"});
    }

    void failedLoadStoresNothingAndStaleIsNotAnswered()
    {
        QCOMPARE(valueNow("k", {"a"}), QStringList{"a"});
        m_clock->advance(std::chrono::seconds(301));
        // The stale entry is not returned as a fallback; the loader's exception reaches the
        // caller.
        auto failing =
            startTask(m_cache->value<QStringList>("k", []() -> QCoro::Task<QStringList> { throw LoadError(); }));
        QTRY_VERIFY(failing->finished);
        QVERIFY(failing->errorAs<LoadError>());
        QCOMPARE(valueNow("k", {"b"}), QStringList{"b"});
        // The second load comes from the last valueNow; the throwing loader does not touch
        // m_loads, and the failure stored nothing that could answer it.
        QCOMPARE(m_loads, 2);
    }

    void mapOfNothingStartsNothing()
    {
        Gates gates(0);
        auto outcome = startTask(concurrentMap<QString>(QList<int>{}, 6, {}, gates.transform()));
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->value->isEmpty());
        QVERIFY(gates.started.isEmpty());
        // A limit of 0 with three inputs yields an empty result and starts no transform.
        auto belowOne = startTask(concurrentMap<QString>(range(3), 0, {}, gates.transform()));
        QTRY_VERIFY(belowOne->finished);
        QVERIFY(belowOne->value->isEmpty());
        QVERIFY(gates.started.isEmpty());
    }

    void mapKeepsSixInFlightAndInputOrder()
    {
        Gates gates(10);
        auto outcome = startTask(concurrentMap<QString>(range(10), 6, {}, gates.transform()));
        // Only the first six inputs start, up to the limit of 6.
        QCOMPARE(gates.started, range(6));
        gates.gates[3]->open();
        // Finishing input 3 frees one slot, and the next input in order, 6, starts.
        QTRY_COMPARE(gates.started.size(), 7);
        QCOMPARE(gates.started.last(), 6);
        // Opening 9 down to 1 finishes every call but input 0; inputs 7 to 9 find their gates
        // already open when they start.
        for (int i = 9; i >= 1; --i)
            gates.gates[i]->open();
        QTRY_COMPARE(gates.ended.size(), 9);
        // The map waits for all inputs, so one pending call keeps it unfinished even when the
        // others are done.
        QVERIFY(!outcome->finished);
        gates.gates[0]->open();
        QTRY_VERIFY(outcome->finished);
        QCOMPARE(gates.maxInFlight, 6);
        // Results follow input order, not finish order: input 0 finished last yet comes first.
        QCOMPARE(outcome->value->first(), QStringLiteral("r0"));
        QCOMPARE(outcome->value->last(), QStringLiteral("r9"));
        QCOMPARE(outcome->value->size(), 10);
    }

    void fewerInputsThanTheLimitAllStart()
    {
        Gates gates(3);
        auto outcome = startTask(concurrentMap<QString>(range(3), 6, {}, gates.transform()));
        QCOMPARE(gates.started, range(3));
        for (auto &gate : gates.gates)
            gate->open();
        QTRY_VERIFY(outcome->finished);
    }

    void firstErrorCancelsTheRestAndWaits()
    {
        Gates gates(10);
        gates.failing.insert(2);
        auto outcome = startTask(concurrentMap<QString>(range(10), 6, {}, gates.transform()));
        // Only input 2 is let through; it throws LoadError, and the other five running calls can
        // only end through cancellation.
        gates.gates[2]->open();
        QTRY_VERIFY(outcome->finished);
        QVERIFY2(outcome->errorAs<LoadError>(), outcome->errorText());
        // Six ends means the five cancelled calls were awaited before the map finished, and
        // started staying at 0 to 5 means no further input was begun.
        QCOMPARE(gates.ended.size(), 6);
        QCOMPARE(gates.started, range(6));
        QCOMPARE(gates.inFlight, 0);
    }
};

VARNELO_TEST_MAIN(TestDeployListCache)
#include "tst_deploylistcache.moc"
