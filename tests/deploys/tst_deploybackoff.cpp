/*
 * Checks the retry delays DeployBackoff computes from a failure. delay takes the caught exception,
 * the number of failures in a row and the polling interval. It gives the seconds to wait, or
 * nothing when the error is not worth retrying. keychainDelay does the same for keychain failures
 * only. The rows fix the exponential growth, its cap, and which kinds of error back off at all.
 */
#include "deploys/DeployAPIError.h"
#include "deploys/DeployBackoff.h"
#include "platform/Cancellation.h"
#include "platform/KeychainError.h"
#include "support/TestMain.h"

#include <functional>

// Lets a throwing lambda be a data column, so each row can raise a different exception type.
Q_DECLARE_METATYPE(std::function<void()>)

class TestDeployBackoff : public QObject
{
    Q_OBJECT

private:
    // Runs the thrower and hands what it threw to delay as a std::exception; -1 marks a thrower
    // that threw nothing, which matches no row.
    static std::optional<double> delayOf(const std::function<void()> &thrower, qint64 failures, double interval)
    {
        try {
            thrower();
        } catch (const std::exception &error) {
            return DeployBackoff::delay(error, failures, interval);
        }
        return -1;
    }

private Q_SLOTS:
    void exponentialSequences_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<QList<double>>("delays");
        // The first delay is twice the interval but never below 60 s, and it doubles per failure
        // up to 900 s: for 45 s that is 90, 180, 360, 720, then 1440 capped to 900.
        QTest::newRow("15 s") << 15.0 << QList<double>{60, 120, 240, 480, 900, 900};
        QTest::newRow("30 s") << 30.0 << QList<double>{60, 120, 240, 480, 900, 900};
        QTest::newRow("45 s") << 45.0 << QList<double>{90, 180, 360, 720, 900};
        QTest::newRow("60 s") << 60.0 << QList<double>{120, 240, 480, 900, 900};
    }
    void exponentialSequences()
    {
        QFETCH(double, interval);
        QFETCH(QList<double>, delays);
        const DeployAPIError error = DeployAPIError::unauthorized(DeployPlatform::vercel);
        for (qsizetype i = 0; i < delays.size(); ++i)
            QCOMPARE(DeployBackoff::delay(error, i + 1, interval), std::optional<double>(delays.at(i)));
        // A hundred failures still give the cap, not an overflowed product.
        QCOMPARE(DeployBackoff::delay(error, 100, interval), std::optional<double>(900));
        // No failures, or a negative count, means no wait.
        QCOMPARE(DeployBackoff::delay(error, 0, interval), std::optional<double>(0));
        QCOMPARE(DeployBackoff::delay(error, -3, interval), std::optional<double>(0));
    }

    void byError_data()
    {
        QTest::addColumn<std::function<void()>>("thrower");
        QTest::addColumn<std::optional<double>>("delay");
        const auto none = std::optional<double>();
        const auto exp2 = std::optional<double>(120); // base 60, second failure
        const auto p = DeployPlatform::netlify;
        // Unauthorized, statuses 500 to 599, time-outs and refused connections back off
        // exponentially. Other statuses, unreadable answers, missing setup and both kinds of
        // cancellation are not retried.
        QTest::newRow("unauthorized") << std::function<void()>([p] { throw DeployAPIError::unauthorized(p); }) << exp2;
        QTest::newRow("http 500") << std::function<void()>([p] { throw DeployAPIError::http(p, 500, {}); }) << exp2;
        QTest::newRow("http 599") << std::function<void()>([p] { throw DeployAPIError::http(p, 599, {}); }) << exp2;
        QTest::newRow("http 499") << std::function<void()>([p] { throw DeployAPIError::http(p, 499, {}); }) << none;
        QTest::newRow("http 600") << std::function<void()>([p] { throw DeployAPIError::http(p, 600, {}); }) << none;
        QTest::newRow("http 404") << std::function<void()>([p] { throw DeployAPIError::http(p, 404, {}); }) << none;
        // A Retry-After of 1200 s is cut to the 900 s cap, 0 means retry at once, and a missing
        // one falls back to the exponential delay.
        QTest::newRow("rate 1200") << std::function<void()>([p] { throw DeployAPIError::rateLimited(p, 1200.0); })
                                   << std::optional<double>(900);
        QTest::newRow("rate 0") << std::function<void()>([p] { throw DeployAPIError::rateLimited(p, 0.0); })
                                << std::optional<double>(0);
        QTest::newRow("rate none") << std::function<void()>([p] { throw DeployAPIError::rateLimited(p, {}); }) << exp2;
        QTest::newRow("invalid response")
            << std::function<void()>([p] { throw DeployAPIError::invalidResponse(p); }) << none;
        QTest::newRow("not configured") << std::function<void()>([p] { throw DeployAPIError::notConfigured(p); })
                                        << none;
        QTest::newRow("time-out") << std::function<void()>([] {
            throw DeployTransportError(DeployPlatform::vercel, QNetworkReply::TimeoutError, "t");
        }) << exp2;
        QTest::newRow("refused") << std::function<void()>([] {
            throw DeployTransportError(DeployPlatform::vercel, QNetworkReply::ConnectionRefusedError, "r");
        }) << exp2;
        QTest::newRow("cancelled request") << std::function<void()>([] {
            throw DeployTransportError(DeployPlatform::vercel, QNetworkReply::OperationCanceledError, "c");
        }) << none;
        QTest::newRow("cancelled task") << std::function<void()>([] { throw CancelledError(); }) << none;
        // An exception from outside the deploy code is never retried.
        QTest::newRow("other") << std::function<void()>([] { throw std::runtime_error("x"); }) << none;
    }
    void byError()
    {
        QFETCH(std::function<void()>, thrower);
        QFETCH(std::optional<double>, delay);
        // Two failures at a 15 s interval, the case exp2 is built for.
        QCOMPARE(delayOf(thrower, 2, 15), delay);
    }

    void everyKeychainFailureBacksOff()
    {
        // Not only the three statuses of one platform's keychain: a locked or missing
        // keyring here has other codes, and must not be asked again on every redraw.
        for (const qint32 status : {-25293, -128, -25308, 2, 0x7fff}) {
            const KeychainError error(QStringLiteral("read"), status);
            // Keychain delays start at 60 s and double per failure, so the third failure waits 60
            // × 2 × 2 = 240 s.
            QCOMPARE(DeployBackoff::keychainDelay(error, 1), std::optional<double>(60));
            QCOMPARE(DeployBackoff::keychainDelay(error, 3), std::optional<double>(240));
        }
        // Anything other than a KeychainError gives no keychain delay, even an error that delay
        // would retry.
        QCOMPARE(DeployBackoff::keychainDelay(std::runtime_error("x"), 1), std::optional<double>());
        QCOMPARE(DeployBackoff::keychainDelay(DeployAPIError::unauthorized(DeployPlatform::render), 1),
                 std::optional<double>());
    }
};

VARNELO_TEST_MAIN(TestDeployBackoff)
#include "tst_deploybackoff.moc"
