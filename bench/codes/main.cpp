// How fast codes are made: single codes per second, and one tick of a code list (every
// account's code and countdown for one instant), which runs once a second while the
// panel shows the list and should stay well under a millisecond for 1,000 accounts.
//
// Usage: varnelo_bench_codes [--accounts N] [--runs N]

#include "codes/model/CodeTick.h"
#include "codes/model/CodeTicker.h"
#include "codes/model/TOTP.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <openssl/rand.h>

#include <algorithm>
#include <vector>

namespace {

QList<OTPAccount> makeAccounts(int count)
{
    const OTPAlgorithm algorithms[] = {OTPAlgorithm::sha1, OTPAlgorithm::sha256, OTPAlgorithm::sha512};
    QList<OTPAccount> accounts;
    for (int i = 0; i < count; ++i) {
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.secret = QByteArray(20, Qt::Uninitialized);
        RAND_bytes(reinterpret_cast<unsigned char *>(account.secret.data()), int(account.secret.size()));
        account.issuer = QStringLiteral("Service %1").arg(i);
        account.accountName = QStringLiteral("user%1@example.com").arg(i);
        // Mostly SHA-1 with six digits every 30 s, as most sites hand out.
        account.algorithm = i % 10 == 0 ? algorithms[(i / 10) % 3] : OTPAlgorithm::sha1;
        account.digits = i % 7 == 0 ? 8 : 6;
        account.period = i % 11 == 0 ? 60 : 30;
        accounts.append(account);
    }
    return accounts;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption accountsOption(QStringLiteral("accounts"), QStringLiteral("Accounts in the list."),
                                            QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Timed ticks of the list."),
                                        QStringLiteral("N"), QStringLiteral("200"));
    parser.addOptions({accountsOption, runsOption});
    parser.process(app);
    const int accountCount = std::max(1, parser.value(accountsOption).toInt());
    const int runs = std::max(2, parser.value(runsOption).toInt());

    const QList<OTPAccount> accounts = makeAccounts(accountCount);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QElapsedTimer timer;

    // Single codes, one account's key over successive seconds, for about half a second.
    const OTPAccount &first = accounts.constFirst();
    qint64 codes = 0;
    qsizetype checksum = 0;
    timer.start();
    while (timer.nsecsElapsed() < 500'000'000) {
        for (int i = 0; i < 1000; ++i, ++codes)
            checksum +=
                TOTP::code(first.secret, start.addSecs(codes), first.algorithm, first.digits, first.period).size();
    }
    const double codesPerSecond = double(codes) / (double(timer.nsecsElapsed()) / 1e9);

    // The list's tick: one instant for every account, a second later each run.
    std::vector<double> tickTimes;
    tickTimes.reserve(runs);
    QList<CodeTick> ticks(accountCount);
    CodeTicker ticker;
    for (int run = 0; run < runs; ++run) {
        const QDateTime instant = start.addSecs(run);
        timer.start();
        for (int i = 0; i < accountCount; ++i)
            ticks[i] = ticker.tick(accounts.at(i), instant);
        tickTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        checksum += ticks.constLast().code.size();
    }
    // The first tick makes every code; the ones after it reuse them and make each
    // account's next code a few seconds ahead.
    const double firstTick = tickTimes.front();
    tickTimes.erase(tickTimes.begin());
    const double tick = median(tickTimes);
    const double worst = *std::max_element(tickTimes.cbegin(), tickTimes.cend());

    QTextStream out(stdout);
    out << QStringLiteral("single codes      %1 per second (%2 µs each)\n")
               .arg(codesPerSecond, 0, 'f', 0)
               .arg(1e6 / codesPerSecond, 0, 'f', 2);
    out << QStringLiteral("list tick         %1 accounts: first %2 ms, then median %3 ms, worst %4 ms of %5 ticks\n")
               .arg(accountCount)
               .arg(firstTick, 0, 'f', 3)
               .arg(tick, 0, 'f', 3)
               .arg(worst, 0, 'f', 3)
               .arg(runs - 1);
    // Keeps the work from being optimised away; never true.
    return checksum < 0 ? 1 : 0;
}
