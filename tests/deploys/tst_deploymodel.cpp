/*
 * Tests for the deploy platform catalogue, the client factory, deployment display helpers, date
 * parsing and API error messages. A recording factory installs, for every platform, a maker that
 * returns a RecordingClient, so a test can see what token and field the factory passed on after
 * its own trimming and checks. Most tests are data-driven: each _data slot lists rows of input and
 * expected output, and the paired slot fetches one row and compares. Times come from at(), which
 * adds an offset to one fixed UTC instant.
 */
#include "deploys/DeployAPIError.h"
#include "deploys/DeployClientFactory.h"
#include "deploys/DeployDates.h"
#include "deploys/DeployPlatform.h"
#include "deploys/Deployment.h"
#include "support/TestMain.h"

namespace {

// Records what the factory handed it, so a test sees the trimmed field.
class RecordingClient : public DeployClient
{
public:
    // Stores the token and field exactly as received; the three overrides only satisfy the
    // interface and return empty results.
    RecordingClient(QString token, std::optional<QString> field)
        : token(std::move(token))
        , field(std::move(field))
    {}
    QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken) const override { co_return {}; }
    QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment, CancellationToken) const override
    {
        co_return std::nullopt;
    }
    QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken) const override { co_return {}; }

    QString token;
    std::optional<QString> field;
};

// Installs a maker for every platform in DeployPlatforms::all(), so only the factory's own checks
// can cause a missing client.
DeployClientFactory recordingFactory()
{
    DeployClientFactory factory;
    for (DeployPlatform platform : DeployPlatforms::all()) {
        factory.setMaker(platform, [](const QString &token, const std::optional<QString> &field) {
            return std::make_shared<RecordingClient>(token, field);
        });
    }
    return factory;
}

// Yields null when the client was not built by a RecordingClient maker.
const RecordingClient *recorded(const std::shared_ptr<const DeployClient> &client)
{
    return dynamic_cast<const RecordingClient *>(client.get());
}

// The argument is added as milliseconds, matching the ms column of elapsedAndAge_data.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC).addMSecs(seconds);
}

} // namespace

class TestDeployModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The stored values must appear in exactly the order DeployPlatforms::all() yields platforms.
    void platformsKeepTheirOrderAndFacts()
    {
        const QStringList stored{"vercel", "netlify",      "cloudflarePages", "railway",
                                 "render", "digitalOcean", "heroku",          "coolify"};
        QStringList seen;
        for (DeployPlatform platform : DeployPlatforms::all())
            seen.append(DeployPlatforms::storedValue(platform));
        QCOMPARE(seen, stored);
        QCOMPARE(DeployPlatforms::displayName(DeployPlatform::cloudflarePages), QStringLiteral("Cloudflare"));
        QCOMPARE(DeployPlatforms::tokenAccount(DeployPlatform::digitalOcean), QStringLiteral("digitalOcean.apiToken"));
        QCOMPARE(DeployPlatforms::fieldDefaultsKey(DeployPlatform::cloudflarePages),
                 std::optional<QString>(QStringLiteral("cloudflarePages.accountID")));
        QCOMPARE(DeployPlatforms::fieldDefaultsKey(DeployPlatform::heroku), std::optional<QString>());
        QCOMPARE(DeployPlatforms::field(DeployPlatform::vercel)->placeholder,
                 QStringLiteral("Optional \u2014 team_\u2026 for a team account"));
        QVERIFY(!DeployPlatforms::field(DeployPlatform::vercel)->isRequired);
        QVERIFY(DeployPlatforms::field(DeployPlatform::coolify)->isRequired);
    }

    // Lookup is case-sensitive and takes no alias: only the exact stored value maps back to a
    // platform.
    void platformFromTextIsExact()
    {
        QCOMPARE(DeployPlatforms::fromStoredValue("Vercel"), std::optional<DeployPlatform>());
        QCOMPARE(DeployPlatforms::fromStoredValue("cloudflare"), std::optional<DeployPlatform>());
        QCOMPARE(DeployPlatforms::fromStoredValue("cloudflarePages"), DeployPlatform::cloudflarePages);
    }

    // The dashboard URL may depend on the field: the account field goes into the path for
    // cloudflarePages, while coolify needs the field as its host and gives no URL without it.
    void dashboards()
    {
        const auto cloudflare =
            DeployPlatforms::dashboardUrl(DeployPlatform::cloudflarePages, QStringLiteral("abc123"));
        QVERIFY(cloudflare);
        QVERIFY(cloudflare->toString().endsWith("/abc123/workers-and-pages"));
        QVERIFY(!DeployPlatforms::dashboardUrl(DeployPlatform::coolify, std::nullopt));
        // The field is trimmed, a trailing slash dropped and https assumed when no scheme is
        // given.
        QCOMPARE(DeployPlatforms::dashboardUrl(DeployPlatform::coolify, QStringLiteral("  deploy.example.org/ "))
                     ->toString(),
                 QStringLiteral("https://deploy.example.org"));
        QVERIFY(DeployPlatforms::dashboardUrl(DeployPlatform::heroku, std::nullopt)->toString().endsWith("/apps"));
    }

    // Rows cover trimming, blank fields counted as missing, optional and ignored fields, and the
    // coolify URL rules.
    void factoryTrimsFieldsAndRefusesMissingOnes_data()
    {
        QTest::addColumn<DeployPlatform>("platform");
        QTest::addColumn<std::optional<QString>>("field");
        QTest::addColumn<bool>("hasClient");
        QTest::addColumn<std::optional<QString>>("passedField");

        const auto none = std::optional<QString>();
        // Whitespace only counts as no field, so a platform that requires one gets no client.
        QTest::newRow("cloudflare spaces")
            << DeployPlatform::cloudflarePages << std::optional<QString>("   ") << false << none;
        QTest::newRow("cloudflare none") << DeployPlatform::cloudflarePages << none << false << none;
        QTest::newRow("cloudflare padded") << DeployPlatform::cloudflarePages << std::optional<QString>("  acc  ")
                                           << true << std::optional<QString>("acc");
        // The vercel field is optional, so a client is made without it.
        QTest::newRow("vercel none") << DeployPlatform::vercel << none << true << none;
        QTest::newRow("vercel team newline")
            << DeployPlatform::vercel << std::optional<QString>("team_1\n") << true << std::optional<QString>("team_1");
        // Platforms without a field get a client whose field is empty even when text was supplied.
        QTest::newRow("netlify ignores field")
            << DeployPlatform::netlify << std::optional<QString>("whatever") << true << none;
        QTest::newRow("coolify empty") << DeployPlatform::coolify << std::optional<QString>("") << false << none;
        // A plain-http URL on a public host is refused, so no client is made.
        QTest::newRow("coolify public http")
            << DeployPlatform::coolify << std::optional<QString>("http://deploy.example.org") << false << none;
        // Expected result: trimmed, trailing slashes removed, https added, and the port kept.
        QTest::newRow("coolify normalized")
            << DeployPlatform::coolify << std::optional<QString>(" coolify.example.org:8000/// ") << true
            << std::optional<QString>("https://coolify.example.org:8000");
    }
    void factoryTrimsFieldsAndRefusesMissingOnes()
    {
        QFETCH(DeployPlatform, platform);
        QFETCH(std::optional<QString>, field);
        QFETCH(bool, hasClient);
        QFETCH(std::optional<QString>, passedField);

        const DeployClientFactory factory = recordingFactory();
        // The token is padded on purpose: only the field is trimmed, and the token reaches the
        // maker unchanged.
        const auto client = factory.makeClient(platform, QStringLiteral(" tok "), field);
        QCOMPARE(bool(client), hasClient);
        if (client) {
            QCOMPARE(recorded(client)->token, QStringLiteral(" tok "));
            QCOMPARE(recorded(client)->field, passedField);
        }
    }

    void platformWithoutMakerHasNoClient()
    {
        // A default factory has no makers, so every platform yields no client.
        const DeployClientFactory factory;
        QVERIFY(!factory.makeClient(DeployPlatform::netlify, QStringLiteral("token"), std::nullopt));
    }

    void deploymentIdentityAndCommit()
    {
        Deployment deployment;
        deployment.platform = DeployPlatform::heroku;
        deployment.platformID = QStringLiteral("b-1");
        // The id joins the platform's stored value and the platform ID with a colon.
        QCOMPARE(deployment.id(), QStringLiteral("heroku:b-1"));
        deployment.commit = QStringLiteral("0123456789abcdef");
        // Short commit is the first seven characters; a shorter commit is kept whole and an empty
        // one gives none.
        QCOMPARE(deployment.shortCommit(), std::optional<QString>("0123456"));
        deployment.commit = QStringLiteral("abc");
        QCOMPARE(deployment.shortCommit(), std::optional<QString>("abc"));
        deployment.commit = QString();
        QCOMPARE(deployment.shortCommit(), std::optional<QString>());
    }

    // Rows show leading newlines skipped, the first line trimmed, and a blank-but-present line
    // giving an empty title rather than none.
    void commitTitle_data()
    {
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("leading newlines, padded")
            << std::optional<QString>("\n\n  Fix login  \nbody") << std::optional<QString>("Fix login");
        QTest::newRow("spaces only line") << std::optional<QString>("   \nbody") << std::optional<QString>("");
        // A message of only a newline, or empty, gives no title at all.
        QTest::newRow("lone newline") << std::optional<QString>("\n") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>("") << std::optional<QString>();
        // Expected title is the whole text: the message is not split at this carriage return and
        // newline.
        QTest::newRow("crlf does not split")
            << std::optional<QString>("Title\r\nBody") << std::optional<QString>("Title\r\nBody");
    }
    void commitTitle()
    {
        QFETCH(std::optional<QString>, message);
        QFETCH(std::optional<QString>, title);
        Deployment deployment;
        deployment.commitMessage = message;
        QCOMPARE(deployment.commitTitle(), title);
    }

    // Elapsed is minutes:seconds with unbounded minutes and fractional seconds dropped, e.g. 61.9
    // s gives 1:01; age steps through now, minutes, hours and days at 60 s, 3600 s and 86400 s.
    void elapsedAndAge_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QString>("age");
        QTest::newRow("59 s") << qint64(59'000) << "0:59"
                              << "now";
        QTest::newRow("59.9 s") << qint64(59'900) << "0:59"
                                << "now";
        QTest::newRow("60 s") << qint64(60'000) << "1:00"
                              << "1m ago";
        QTest::newRow("61.9 s") << qint64(61'900) << "1:01"
                                << "1m ago";
        QTest::newRow("3599 s") << qint64(3'599'000) << "59:59"
                                << "59m ago";
        QTest::newRow("3600 s") << qint64(3'600'000) << "60:00"
                                << "1h ago";
        QTest::newRow("3725 s") << qint64(3'725'000) << "62:05"
                                << "1h ago";
        QTest::newRow("86399 s") << qint64(86'399'000) << "1439:59"
                                 << "23h ago";
        QTest::newRow("86400 s") << qint64(86'400'000) << "1440:00"
                                 << "1d ago";
        // A negative span, end before start, shows 0:00 and now.
        QTest::newRow("minus 10 min") << qint64(-600'000) << "0:00"
                                      << "now";
    }
    void elapsedAndAge()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, elapsed);
        QFETCH(QString, age);
        QCOMPARE(Deployment::elapsedText(at(0), at(ms)), elapsed);
        QCOMPARE(Deployment::ageText(at(0), at(ms)), age);
    }

    // Only full timestamps with seconds and a zone parse; anything less, absent or unreadable
    // gives none.
    void dates_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QDateTime>>("instant");
        const QDateTime noon(QDate(2026, 3, 2), QTime(12, 0, 5), Qt::UTC);
        QTest::newRow("plain Z") << std::optional<QString>("2026-03-02T12:00:05Z") << std::optional<QDateTime>(noon);
        // The fraction is dropped: .123456 still compares equal to the whole-second instant.
        QTest::newRow("micro fraction") << std::optional<QString>("2026-03-02T12:00:05.123456Z")
                                        << std::optional<QDateTime>(noon);
        // The +02:00 offset is applied, so 14:00:05 there is the same instant as 12:00:05 UTC.
        QTest::newRow("offset") << std::optional<QString>("2026-03-02T14:00:05+02:00")
                                << std::optional<QDateTime>(noon);
        QTest::newRow("date only") << std::optional<QString>("2026-03-02") << std::optional<QDateTime>();
        QTest::newRow("no zone") << std::optional<QString>("2026-03-02T12:00:05") << std::optional<QDateTime>();
        QTest::newRow("no seconds") << std::optional<QString>("2026-03-02T12:00Z") << std::optional<QDateTime>();
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QDateTime>();
        QTest::newRow("garbage") << std::optional<QString>("yesterday") << std::optional<QDateTime>();
    }
    void dates()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QDateTime>, instant);
        QCOMPARE(DeployDates::parse(text), instant);
    }

    // which is an index into the error list built in errorTexts, so rows and list entries must
    // stay in the same order.
    void errorTexts_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("http with message") << 0 << "Render returned HTTP 502: Bad gateway upstream";
        QTest::newRow("http without message") << 1 << "Render returned HTTP 502.";
        // The retry delay 42.9 is shown as whole seconds, 42.
        QTest::newRow("rate limited 42.9") << 2 << "Heroku is rate limiting Varnelo \u2014 retrying in 42s.";
        QTest::newRow("rate limited none") << 3 << "Heroku is rate limiting Varnelo.";
        QTest::newRow("unauthorized") << 4 << "Netlify rejected the API token.";
        QTest::newRow("invalid url with field")
            << 5 << "That doesn't look like a Coolify URL \u2014 try https://coolify.example.com.";
        QTest::newRow("invalid url without field") << 6 << "That doesn't look like a Heroku URL.";
        QTest::newRow("not configured") << 7 << "Add your Cloudflare token in Settings.";
        QTest::newRow("invalid response") << 8 << "Vercel sent a response Varnelo couldn't read.";
        QTest::newRow("insecure")
            << 9
            << "Use https for Coolify. Plain http is only allowed for localhost, .local and private network addresses.";
        // An infinite delay gets the same text as no delay, with no retry clause.
        QTest::newRow("rate limited infinite") << 10 << "Heroku is rate limiting Varnelo.";
    }
    void errorTexts()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        const QList<DeployAPIError> errors{
            DeployAPIError::http(DeployPlatform::render, 502, QStringLiteral("Bad gateway upstream")),
            DeployAPIError::http(DeployPlatform::render, 502, std::nullopt),
            DeployAPIError::rateLimited(DeployPlatform::heroku, 42.9),
            DeployAPIError::rateLimited(DeployPlatform::heroku, std::nullopt),
            DeployAPIError::unauthorized(DeployPlatform::netlify),
            DeployAPIError::invalidURL(DeployPlatform::coolify),
            DeployAPIError::invalidURL(DeployPlatform::heroku),
            DeployAPIError::notConfigured(DeployPlatform::cloudflarePages),
            DeployAPIError::invalidResponse(DeployPlatform::vercel),
            DeployAPIError::insecureURL(DeployPlatform::coolify),
            DeployAPIError::rateLimited(DeployPlatform::heroku, std::numeric_limits<double>::infinity()),
        };
        QCOMPARE(errors.at(which).message(), text);
    }

    // Equality compares every payload: the message and the platform each make two errors differ.
    void errorsCompareEveryPayload()
    {
        QVERIFY(DeployAPIError::http(DeployPlatform::render, 404, std::nullopt) ==
                DeployAPIError::http(DeployPlatform::render, 404, std::nullopt));
        QVERIFY(!(DeployAPIError::http(DeployPlatform::render, 404, std::nullopt) ==
                  DeployAPIError::http(DeployPlatform::render, 404, QStringLiteral("x"))));
        QVERIFY(!(DeployAPIError::unauthorized(DeployPlatform::render) ==
                  DeployAPIError::unauthorized(DeployPlatform::heroku)));
    }
};

VARNELO_TEST_MAIN(TestDeployModel)
#include "tst_deploymodel.moc"
