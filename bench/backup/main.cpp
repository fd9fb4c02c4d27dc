// Backup sealing and opening against the floor of their cost: one PBKDF2-HMAC-SHA256
// derivation by OpenSSL with the same iteration count. The key derivation should be
// nearly all of the time, so both ratios should be close to 1.
//
// Usage: varnelo_bench_backup [--accounts N] [--iterations N] [--runs N]

#include "codes/backup/BackupCrypto.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

// Builds `count` accounts, each with a fresh random 20-byte secret; a nickname goes on every third
// one (i = 0, 3, 6, …) and a website on every other one, so the backup carries both set and empty
// optional fields.
QList<OTPAccount> makeAccounts(int count)
{
    QList<OTPAccount> accounts;
    for (int i = 0; i < count; ++i) {
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.secret = QByteArray(20, Qt::Uninitialized);
        RAND_bytes(reinterpret_cast<unsigned char *>(account.secret.data()), int(account.secret.size()));
        account.issuer = QStringLiteral("Service %1").arg(i);
        account.accountName = QStringLiteral("user%1@example.com").arg(i);
        account.nickname = i % 3 == 0 ? QStringLiteral("Work %1").arg(i) : QString();
        account.website = i % 2 == 0 ? std::optional(QStringLiteral("service%1.example.com").arg(i)) : std::nullopt;
        // Backups keep whole seconds.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Account i is dated i hours before the current second, so account 2 lies 7200 s back.
        account.createdAt = QDateTime::fromSecsSinceEpoch(now - qint64(i) * 3600, Qt::UTC);
        accounts.append(account);
    }
    return accounts;
}

// Measures wall-clock time through the steady timer's nanoseconds, so 2,500,000 ns comes out as
// 2.5 ms.
double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Sorts its own copy and takes index size/2, which for an even count is the upper middle: [1, 2,
// 3, 4] gives 3. The list must not be empty; `runs` being at least 1 makes sure of that.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption accountsOption(QStringLiteral("accounts"), QStringLiteral("Accounts in the backup."),
                                            QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption iterationsOption(QStringLiteral("iterations"), QStringLiteral("PBKDF2 iterations."),
                                              QStringLiteral("N"), QString::number(BackupCrypto::defaultIterations));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Timed runs of each step."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    parser.addOptions({accountsOption, iterationsOption, runsOption});
    parser.process(app);
    // Negative counts fall to zero accounts, and runs to at least one, so every timing list gets a
    // value.
    const int accountCount = std::max(0, parser.value(accountsOption).toInt());
    const int iterations = parser.value(iterationsOption).toInt();
    const int runs = std::max(1, parser.value(runsOption).toInt());

    const QList<OTPAccount> accounts = makeAccounts(accountCount);
    const QString password = QStringLiteral("a benchmark passphrase");
    const QByteArray passwordBytes = password.toUtf8();

    std::array<unsigned char, 16> salt{};
    RAND_bytes(salt.data(), int(salt.size()));
    // 32 bytes is the SHA-256 digest length, so the derivation fills exactly one PBKDF2 block.
    std::array<unsigned char, 32> key{};
    QByteArray file;
    QList<OTPAccount> opened;
    // The three steps take turns within each run, so a machine that speeds up or
    // slows down during the benchmark shifts all three alike.
    std::vector<double> pbkdf2Times, sealTimes, openTimes;
    // Each run's open reads the file that the same run's seal just wrote, so `file` and `opened`
    // end up holding the last run's results.
    for (int run = 0; run < runs; ++run) {
        pbkdf2Times.push_back(elapsedMs([&] {
            PKCS5_PBKDF2_HMAC(passwordBytes.constData(), int(passwordBytes.size()), salt.data(), int(salt.size()),
                              iterations, EVP_sha256(), int(key.size()), key.data());
        }));
        sealTimes.push_back(elapsedMs([&] { file = BackupCrypto::seal(accounts, password, iterations); }));
        openTimes.push_back(elapsedMs([&] { opened = BackupCrypto::open(file, password); }));
    }
    const double pbkdf2 = median(pbkdf2Times);
    const double seal = median(sealTimes);
    const double open = median(openTimes);

    QTextStream out(stdout);
    out << "accounts " << accountCount << ", file " << file.size() << " bytes, iterations " << iterations
        << ", median of " << runs << " runs\n";
    out << QStringLiteral("PBKDF2 (OpenSSL)  %1 ms\n").arg(pbkdf2, 0, 'f', 1);
    // The ratio is the step's median over the derivation's median: a 210 ms seal against a 200 ms
    // PBKDF2 prints 1.050.
    out << QStringLiteral("seal              %1 ms  ratio %2\n").arg(seal, 0, 'f', 1).arg(seal / pbkdf2, 0, 'f', 3);
    out << QStringLiteral("open              %1 ms  ratio %2\n").arg(open, 0, 'f', 1).arg(open / pbkdf2, 0, 'f', 3);
    // The timings print before this check, and the exit code then reports whether the last round
    // trip gave back the very accounts it sealed.
    if (opened != accounts) {
        out << "the opened backup differs from the sealed accounts\n";
        return 1;
    }
    return 0;
}
