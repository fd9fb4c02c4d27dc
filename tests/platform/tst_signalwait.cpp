/*
 * Checks signalOrGone, a wait that a coroutine co_awaits: it gives the signal's arguments, or an
 * empty optional when the sender or the optional other object is destroyed. Each case starts a
 * coroutine through startTask and reads whether it finished and with what value. The checks also
 * hold that the coroutine is resumed on a later event-loop turn, not inside the emission or the
 * destructor, and at most once however many endings follow.
 */
#include "platform/SignalWait.h"

#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QPointer>

namespace {

class Teller : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void told(int value);
    void toldPair(int number, const QString &name);
};

// One row per way the wait can end; tellerGoneBefore starts the wait on a sender already
// destroyed.
enum class Ending { told, tellerGoes, dependencyGoes, toldThenTellerGoes, tellerGoneBefore };

// Kept as a plain function so the rows share one coroutine whose result is just the wait's value.
QCoro::Task<std::optional<int>> waitForTold(Teller *teller, QObject *dependency)
{
    auto told = signalOrGone(teller, &Teller::told, dependency);
    const std::optional<int> value = co_await told;
    co_return value;
}

} // namespace

class TestSignalWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsWith_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("the signal") << Ending::told << std::optional<int>(7);
        QTest::newRow("the sender destroyed") << Ending::tellerGoes << std::optional<int>();
        QTest::newRow("the other object destroyed") << Ending::dependencyGoes << std::optional<int>();
        // A queued signal would be dropped with its receiver; the value is kept here.
        QTest::newRow("the signal, then the sender destroyed before the turn")
            << Ending::toldThenTellerGoes << std::optional<int>(7);
        QTest::newRow("a sender already gone") << Ending::tellerGoneBefore << std::optional<int>();
    }

    void endsWith()
    {
        QFETCH(Ending, ending);
        QFETCH(std::optional<int>, expected);
        auto teller = std::make_unique<Teller>();
        auto dependency = std::make_unique<QObject>();
        QPointer<Teller> waitedOn(teller.get());
        // The QPointer turns null with the teller, so the wait is started on a null sender.
        if (ending == Ending::tellerGoneBefore)
            teller.reset();
        const auto outcome = startTask(waitForTold(waitedOn.data(), dependency.get()));

        switch (ending) {
        case Ending::told:
            Q_EMIT teller->told(7);
            break;
        case Ending::tellerGoes:
            teller.reset();
            break;
        case Ending::dependencyGoes:
            dependency.reset();
            break;
        case Ending::toldThenTellerGoes:
            Q_EMIT teller->told(7);
            teller.reset();
            break;
        case Ending::tellerGoneBefore:
            break;
        }
        // Never resumed inside the emission or the destructor; a wait on nothing needs no turn.
        QCOMPARE(outcome->finished, ending == Ending::tellerGoneBefore);
        // QTRY_VERIFY runs the event loop until the queued resumption has happened.
        QTRY_VERIFY(outcome->finished);
        // The outer optional is filled once the coroutine finishes; the inner one is the wait's
        // own result.
        QCOMPARE(outcome->value, std::optional<std::optional<int>>(expected));
    }

    void laterEndingsResumeNothing()
    {
        auto teller = std::make_unique<Teller>();
        int resumed = 0;
        // The task is not kept; the lambda reports through the counter it holds by reference.
        [](Teller *teller, int &resumed) -> QCoro::Task<> {
            auto told = signalOrGone(teller, &Teller::told);
            const std::optional<int> value = co_await told;
            Q_UNUSED(value)
            ++resumed;
        }(teller.get(), resumed);
        Q_EMIT teller->told(1);
        Q_EMIT teller->told(2);
        teller.reset();
        QTRY_COMPARE(resumed, 1);
        // A further turn gives the second emission and the destruction their chance to resume it
        // again; the count must stay 1.
        QCoreApplication::processEvents();
        QCOMPARE(resumed, 1);
    }

    void aSignalOfSeveralArgumentsGivesThemAll()
    {
        Teller teller;
        const auto outcome = startTask([](Teller *teller) -> QCoro::Task<std::optional<std::tuple<int, QString>>> {
            auto told = signalOrGone(teller, &Teller::toldPair);
            const std::optional<std::tuple<int, QString>> value = co_await told;
            co_return value;
        }(&teller));
        Q_EMIT teller.toldPair(3, QStringLiteral("three"));
        QTRY_VERIFY(outcome->finished);
        // value() unwraps the wait's optional, which holds both arguments as one tuple.
        QCOMPARE(outcome->value->value(), std::make_tuple(3, QStringLiteral("three")));
    }
};

VARNELO_TEST_MAIN(TestSignalWait)
#include "tst_signalwait.moc"
