/*
 * Drives DeployWatchState end to end against a local HTTP server, a manually stepped clock, and
 * fake keychain, preferences and notifications, all owned by a WatchFixture that is rebuilt for
 * every test. Most tests connect platforms, script the server's reply for each path, and switch
 * watching on. They then step the clock from one armed pass to the next and check what the state
 * stored, posted and asked the server for. Other tests call the state's static helpers directly:
 * ordering, release filtering and failure subtitles. Throughout, replies are scripted before the
 * pass that reads them, and each pass is awaited before the clock advances.
 */
#include "WatchFixture.h"
#include "deploys/DeployAPIError.h"
#include "deploys/DeployHTTP.h"
#include "deploys/DeployViewData.h"
#include "platform/KeychainError.h"
#include "support/LogCapture.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

#include <atomic>

namespace {

// Returns a one-element /active JSON array for the app "shop" with a fixed creation time. The
// extra text is spliced in raw after createdAt, so it must start with a comma, as in
// ,"commit":"…".
QByteArray active(const QString &id, const QString &phase = QStringLiteral("building"),
                  const QString &extra = QString())
{
    return QStringLiteral(R"([{"id":"%1","app":"shop","phase":"%2","createdAt":"2026-03-02T08:59:00Z"%3}])")
        .arg(id, phase, extra)
        .toUtf8();
}

// A keyring that is locked: every read fails with the Secret Service's own code.
class LockedSecretStore : public SecretStore
{
public:
    // Counts the call before throwing, so tests see one read per attempt even though none
    // succeeds; the error carries code 2 and a locked-collection message.
    std::optional<QString> read(const QString &, const QString &) override
    {
        ++reads;
        throw KeychainError(QStringLiteral("read"), 2, QStringLiteral("The collection is locked"));
    }
    // Writes and deletes do nothing and no accounts are listed: only reads are under test.
    void save(const QString &, const QString &, const QString &) override {}
    void remove(const QString &, const QString &) override {}
    QStringList accounts(const QString &) override { return {}; }

    // Polled by the test with QTRY_COMPARE while reads are under way, hence atomic.
    std::atomic_int reads = 0;
};

} // namespace

// Each test gets a fresh fixture in init; the helpers below wait on the loop that the state runs
// on the fixture's clock.
class TestDeployWatchState : public QObject
{
    Q_OBJECT

private:
    // Replaced wholesale by tests that need a different secret store, and reset in cleanup so that
    // no loop outlives its test.
    std::unique_ptr<WatchFixture> f;

    // Waits until the loop has armed its next pass: the current one has ended.
    bool waitForPassEnd()
    {
        // Gives up after 5 s and returns false, so callers wrap it in QVERIFY.
        return QTest::qWaitFor([this] { return !f->state->isRefreshing() && f->clock.nextMoment().has_value(); }, 5000);
    }
    // Precondition: a next moment must be armed, so call this only after waitForPassEnd has
    // succeeded.
    void advanceToNextPass() { f->clock.advanceTo(*f->clock.nextMoment()); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<WatchFixture>();
        QVERIFY(f->server.isListening());
    }
    void cleanup() { f.reset(); }

    void onePoliteNoticePerFinishedDeploy()
    {
        const DeployPlatform netlify = DeployPlatform::netlify;
        f->connect({netlify});
        // The message carries markup and a second line. The notice body keeps the first line as it
        // is, and the commit is shortened to seven characters.
        f->server.respondJson("GET", f->path(netlify, "/active"),
                              active("d1", "building", R"(,"commit":"0123456789","message":"Fix <b>cart</b>\nbody")"));
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        // The first poll already lists d1: nothing counts as finished.
        QCOMPARE(f->state->deployments().size(), 1);
        QCOMPARE(f->state->subtitle(), QStringLiteral("1 deploying"));
        QVERIFY(f->notifications.postHistory().isEmpty());

        f->server.respondJson("GET", f->path(netlify, "/active"), "[]");
        // Once d1 is missing from /active, the state asks /outcome/d1 how it ended; both replies
        // are scripted before the pass that reads them.
        f->server.respondJson("GET", f->path(netlify, "/outcome/d1"), R"({"outcome":"failed"})");
        f->clock.advance(std::chrono::seconds(29));
        QVERIFY(waitForPassEnd());
        advanceToNextPass(); // netlify is due again only 29 s after its last poll
        QTRY_COMPARE(f->notifications.postHistory().size(), 1);
        const auto notice = f->notifications.postHistory().first();
        // The identifier is "deploy." plus the platform and the platform ID, so one deploy maps to
        // one notice.
        QCOMPARE(notice.identifier, QStringLiteral("deploy.netlify:d1"));
        QCOMPARE(notice.title, QStringLiteral("\U0001F534 shop deploy failed"));
        // Text from the platform, as it is: only the notification service knows whether
        // its desktop reads markup (tst_deploynotices).
        QCOMPARE(notice.body, QStringLiteral("Netlify \u00b7 0123456 \u00b7 Fix <b>cart</b>"));
        QTRY_VERIFY(f->state->flashes().contains(netlify));
        // One failed deployment makes a flash with outcome failed and count 1.
        QCOMPARE(f->state->flashes().value(netlify), (DeployFlash{DeployOutcome::failed, 1}));

        // The flash goes 4 s after the completion; later passes announce nothing again.
        f->clock.advance(std::chrono::milliseconds(3999));
        QVERIFY(f->state->flashes().contains(netlify));
        f->clock.advance(std::chrono::milliseconds(1));
        QVERIFY(!f->state->flashes().contains(netlify));
        QVERIFY(waitForPassEnd());
        // Further passes must not post d1's notice a second time.
        f->clock.advance(std::chrono::seconds(60));
        QVERIFY(waitForPassEnd());
        QCOMPARE(f->notifications.postHistory().size(), 1);
    }

    void cancelledOutcomeNoticesWithoutFlash()
    {
        const DeployPlatform vercel = DeployPlatform::vercel;
        f->connect({vercel});
        f->server.respondJson("GET", f->path(vercel, "/active"), active("v1"));
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        f->server.respondJson("GET", f->path(vercel, "/active"), "[]");
        f->server.respondJson("GET", f->path(vercel, "/outcome/v1"), R"({"outcome":"cancelled"})");
        // Vercel is polled again at the very next armed moment, unlike Netlify with its 29 s gap.
        advanceToNextPass();
        QTRY_COMPARE(f->notifications.postHistory().size(), 1);
        // A cancelled outcome gets a title with no leading symbol.
        QCOMPARE(f->notifications.postHistory().first().title, QStringLiteral("shop deploy cancelled"));
        // Waits for the whole pass, so that any flash would have had time to appear.
        QVERIFY(waitForPassEnd());
        QVERIFY(f->state->flashes().isEmpty());
    }

    void flashesCombineAndFailureSticks()
    {
        const DeployPlatform vercel = DeployPlatform::vercel;
        f->connect({vercel});
        // Two deployments in one reply, and both vanish in the same later pass.
        f->server.respondJson("GET", f->path(vercel, "/active"),
                              R"([{"id":"a","app":"x","phase":"building"},{"id":"b","app":"y","phase":"queued"}])");
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        f->server.respondJson("GET", f->path(vercel, "/active"), "[]");
        f->server.respondJson("GET", f->path(vercel, "/outcome/a"), R"({"outcome":"failed"})");
        f->server.respondJson("GET", f->path(vercel, "/outcome/b"), R"({"outcome":"succeeded"})");
        advanceToNextPass();
        // Both completions join one flash of count 2, and its outcome is failed even though one of
        // them succeeded.
        QTRY_COMPARE(f->state->flashes().value(vercel).count, 2);
        QCOMPARE(f->state->flashes().value(vercel).outcome, DeployOutcome::failed);
    }

    void cadenceFollowsEachPlatformsGap()
    {
        const DeployPlatform netlify = DeployPlatform::netlify;
        f->connect({netlify});
        f->server.respondJson("GET", f->path(netlify, "/active"), "[]");
        const QDateTime start = f->clock.now();
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        // The loop arms its next pass 15 s after the start.
        QCOMPARE(*f->clock.nextMoment(), start.addSecs(15));
        QCOMPARE(f->requestsTo(f->path(netlify, "/active")), 1);
        advanceToNextPass(); // 15 s: under netlify's 29 s gap
        QVERIFY(waitForPassEnd());
        QCOMPARE(*f->clock.nextMoment(), start.addSecs(30));
        // A pass that comes before the platform's gap has elapsed sends no request, so there is
        // still only one.
        QCOMPARE(f->requestsTo(f->path(netlify, "/active")), 1);
        advanceToNextPass(); // 30 s
        // At 30 s, Netlify's last poll is more than 29 s old, so it is polled.
        QTRY_COMPARE(f->requestsTo(f->path(netlify, "/active")), 2);
        QVERIFY(waitForPassEnd());

        // A forced pass polls at any age.
        auto forced = startTask(f->state->refresh(true));
        QTRY_VERIFY(forced->finished);
        QCOMPARE(f->requestsTo(f->path(netlify, "/active")), 3);
    }

    void refreshJoinsPassesInProgress()
    {
        const DeployPlatform vercel = DeployPlatform::vercel;
        f->connect({vercel});
        // A 200 ms delay keeps the first pass in flight while the two forced calls arrive.
        LocalHttpServer::Response slow;
        slow.body = "[]";
        slow.delay = std::chrono::milliseconds(200);
        f->server.respond("GET", f->path(vercel, "/active"), slow);
        // The unforced call starts the pass; the forced calls arrive while it is still running.
        auto unforced = startTask(f->state->refresh(false));
        auto forced = startTask(f->state->refresh(true));
        auto forcedAgain = startTask(f->state->refresh(true));
        QTRY_VERIFY(unforced->finished && forced->finished && forcedAgain->finished);
        // The unforced pass, then one forced pass that both forced callers share.
        QCOMPARE(f->requestsTo(f->path(vercel, "/active")), 2);
    }

    void failuresBackOff_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("backoffSeconds"); // 0: none
        QTest::addColumn<QString>("subtitle");
        // Server errors and a rejected token back off for 60 s, a 429 takes its Retry-After of 120
        // s, and a 404 fails with no back-off.
        QTest::newRow("500") << 500 << QByteArray() << 60 << "Can't reach Vercel";
        QTest::newRow("401") << 401 << QByteArray() << 60 << "Vercel rejected its token";
        QTest::newRow("429 with delay") << 429 << QByteArray("120") << 120 << "Vercel is rate limiting";
        QTest::newRow("404") << 404 << QByteArray() << 0 << "Can't reach Vercel";
    }
    void failuresBackOff()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, backoffSeconds);
        QFETCH(QString, subtitle);
        const DeployPlatform vercel = DeployPlatform::vercel;
        f->connect({vercel});
        QList<LocalHttpServer::Header> headers;
        // The header is sent only for rows that give one.
        if (!retryAfter.isEmpty())
            headers.append({"Retry-After", retryAfter});
        f->server.respond("GET", f->path(vercel, "/active"), status, R"({"message":"nope"})", headers);
        // Besides hiding the info line, ignoreMessage makes the test fail if that exact line is
        // never logged.
        if (backoffSeconds > 0)
            QTest::ignoreMessage(
                QtInfoMsg,
                qPrintable(QStringLiteral("Backing off vercel for %1s after 1 failure(s)").arg(backoffSeconds)));
        const QDateTime start = f->clock.now();
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        const DeployPlatformStatus stored = f->state->statuses().value(vercel);
        // The failed poll still counts as loaded, with its error stored.
        QVERIFY(stored.hasLoaded);
        QVERIFY(stored.error);
        QCOMPARE(f->state->subtitle(), subtitle);
        QCOMPARE(f->state->errors().size(), 1);
        // With no back-off, the failure counter stays 0, no retry time is set, and the next armed
        // pass asks the server again.
        if (backoffSeconds == 0) {
            QCOMPARE(stored.failures, 0);
            QVERIFY(!stored.retryAfter);
            advanceToNextPass();
            QTRY_COMPARE(f->requestsTo(f->path(vercel, "/active")), 2);
            return;
        }
        QCOMPARE(stored.failures, 1);
        // The retry time is measured from the pass start: start + 60 s, or start + 120 s for the
        // 429 row.
        QCOMPARE(*stored.retryAfter, start.addSecs(backoffSeconds));
        // Unforced passes leave it alone until the back-off ends.
        while (f->clock.now() < start.addSecs(backoffSeconds - 15)) {
            advanceToNextPass();
            QVERIFY(waitForPassEnd());
        }
        QCOMPARE(f->requestsTo(f->path(vercel, "/active")), 1);
        // A forced pass asks again, except a platform that is rate limiting.
        auto forced = startTask(f->state->refresh(true));
        QTRY_VERIFY(forced->finished);
        // The 429 row keeps its one request; the other rows send a second one.
        QCOMPARE(f->requestsTo(f->path(vercel, "/active")), status == 429 ? 1 : 2);
    }

    void switchingOffDuringARequestStoresNothing()
    {
        const DeployPlatform vercel = DeployPlatform::vercel;
        f->connect({vercel});
        // A failing reply delayed by 300 ms leaves time to switch off while the request is still
        // in flight.
        LocalHttpServer::Response slow;
        slow.status = 500;
        slow.delay = std::chrono::milliseconds(300);
        f->server.respond("GET", f->path(vercel, "/active"), slow);
        f->state->setEnabled(true);
        // Waits until the request has reached the server before switching off.
        QTRY_COMPARE(f->requestsTo(f->path(vercel, "/active")), 1);
        f->state->setEnabled(false);
        // The spies start after switching off, so only what the late reply causes is counted.
        QSignalSpy posts(&f->changes, &ChangeNotifications::deploysDidChange);
        QSignalSpy stateChanges(f->state.get(), &DeployWatchState::deploysChanged);
        // Waits a full second, well past the 300 ms reply, for a change post that must not come.
        QVERIFY(!posts.wait(1000));
        QVERIFY(f->state->statuses().isEmpty());
        QCOMPARE(stateChanges.count(), 0);
        QVERIFY(!f->clock.nextMoment()); // no loop
        QCOMPARE(f->state->subtitle(), QStringLiteral("Watch deploys"));
    }

    void subtitles()
    {
        QCOMPARE(f->state->subtitle(), QStringLiteral("Watch deploys"));
        f->server.respondJson("GET", f->path(DeployPlatform::vercel, "/active"), "[]");
        f->server.respondJson("GET", f->path(DeployPlatform::heroku, "/active"), "[]");
        f->server.respondJson("GET", f->path(DeployPlatform::render, "/active"), "[]");
        f->state->setEnabled(true);
        // Enabled with nothing connected, the subtitle asks for setup.
        QCOMPARE(f->state->subtitle(), QStringLiteral("Set up in Settings"));
        f->connect({DeployPlatform::vercel});
        // Connected but not yet polled, the subtitle reads as checking.
        QCOMPARE(f->state->subtitle(), QStringLiteral("Checking\u2026"));
        // The restart starts a pass for Vercel; once it ends with nothing active, the subtitle
        // names the one platform.
        f->state->restartForNewConfiguration(DeployPlatform::vercel);
        QTRY_COMPARE(f->state->subtitle(), QStringLiteral("Idle \u00b7 Vercel"));
        f->connect({DeployPlatform::heroku, DeployPlatform::render});
        f->state->restartForNewConfiguration(DeployPlatform::render);
        // Three idle platforms are counted rather than named.
        QTRY_COMPARE(f->state->subtitle(), QStringLiteral("Idle \u00b7 3 platforms"));
        // Two failing platforms of different kinds are summed into a count rather than given one
        // kind's sentence.
        QCOMPARE(DeployWatchState::failureSubtitle({{DeployPlatform::vercel, DeployFailureKind::unreachable},
                                                    {DeployPlatform::heroku, DeployFailureKind::unauthorized}}),
                 std::optional<QString>("2 platforms failing"));
    }

    void lockedKeychainIsAskedOncePerBackOff()
    {
        // A locked Secret Service keyring fails with its own code, not one of another
        // platform's keychain; it must back off all the same, or every redraw asks again.
        LockedSecretStore locked;
        // The fixture takes the locked store. locked is declared first, so it outlives the fixture
        // until the reset at the end.
        f = std::make_unique<WatchFixture>(&locked);
        // One condition, one line: not one per platform, and not again after the back-off.
        const LogCapture log({QStringLiteral("Varnelo.Deploys")});
        // Five calls in a row start one read per platform, not one per call: 8 reads rather than
        // 40.
        for (int i = 0; i < 5; ++i)
            QVERIFY(f->state->configuredPlatforms().isEmpty());
        QTRY_COMPARE(locked.reads.load(), 8); // once per platform
        for (int i = 0; i < 5; ++i)
            QVERIFY(f->state->configuredPlatforms().isEmpty());
        // qWaitFor on a predicate that is always false is a plain 50 ms pause, so any extra read
        // would land before the count is checked.
        QTest::qWaitFor([] { return false; }, 50);
        QCOMPARE(locked.reads.load(), 8);
        QCOMPARE(log.lines().size(), 1);
        // The one line is an error naming the platform whose read failed, together with the locked
        // cause.
        QVERIFY2(QRegularExpression(QStringLiteral("^error: Keychain read for \\w+ failed: .*locked"))
                     .match(log.lines().constFirst())
                     .hasMatch(),
                 qPrintable(log.lines().constFirst()));
        // At 59 s the back-off still holds, and calls start no read.
        f->clock.advance(std::chrono::seconds(59));
        QVERIFY(f->state->configuredPlatforms().isEmpty());
        QCOMPARE(locked.reads.load(), 8);
        // At 60 s the back-off ends, and the next call reads each platform once more: 16 reads in
        // all.
        f->clock.advance(std::chrono::seconds(1));
        QVERIFY(f->state->configuredPlatforms().isEmpty());
        QTRY_COMPARE(locked.reads.load(), 16);
        // The fixture is destroyed here, before locked leaves scope; the log must still hold one
        // line afterwards.
        f.reset();
        QCOMPARE(log.lines().size(), 1);
    }

    void absentTokenIsReadOnce()
    {
        // The first call starts a read that finds nothing.
        QVERIFY(f->state->configuredPlatforms().isEmpty());
        // loadToken finds no heroku token and yields an empty optional.
        auto read = startTask(f->state->loadToken(DeployPlatform::heroku));
        QTRY_VERIFY(read->finished);
        QCOMPARE(*read->value, std::nullopt);
        // Saving straight to the keychain bypasses the state, so its cached absence stays in
        // place.
        f->keychain.save(QStringLiteral("later"), QStringLiteral("heroku.apiToken"));
        QTest::qWaitFor([] { return false; }, 50);
        // The absence is cached: the keychain is not asked again until a token is set.
        QCOMPARE(f->state->token(DeployPlatform::heroku), std::nullopt);
        // setCachedToken updates the cache, and heroku becomes configured at once.
        f->state->setCachedToken(QStringLiteral("now"), DeployPlatform::heroku);
        QCOMPARE(f->state->configuredPlatforms(), QList<DeployPlatform>{DeployPlatform::heroku});
    }

    void storedTokenIsReadWithoutBlocking()
    {
        f->keychain.save(QStringLiteral("tok"), QStringLiteral("netlify.apiToken"));
        // The first call returns at once with nothing and starts the read; netlify appears once
        // the read completes.
        QVERIFY(f->state->configuredPlatforms().isEmpty());
        QTRY_COMPARE(f->state->configuredPlatforms(), QList<DeployPlatform>{DeployPlatform::netlify});
        QCOMPARE(f->state->token(DeployPlatform::netlify), std::optional<QString>("tok"));
    }

    void savingConfiguration()
    {
        f->connect({DeployPlatform::coolify});
        // A plain http base URL is refused with DeployAPIError before anything is stored: the old
        // token stays cached, and neither a base URL preference nor a keychain token is written.
        QVERIFY_THROWS_EXCEPTION(
            DeployAPIError, f->state->saveConfiguration(DeployPlatform::coolify, "http://deploy.example.org", "new"));
        QCOMPARE(f->state->token(DeployPlatform::coolify), std::optional<QString>("token-coolify"));
        QVERIFY(!f->preferences.contains("coolify.baseURL"));
        QVERIFY(!f->keychain.read("coolify.apiToken"));

        f->state->saveConfiguration(DeployPlatform::coolify, " coolify.example.org/ ", "  tok\n");
        QCOMPARE(f->preferences.stringValue("coolify.baseURL"), std::optional<QString>("https://coolify.example.org"));
        QCOMPARE(f->keychain.read("coolify.apiToken"), std::optional<QString>("tok"));
        QCOMPARE(f->state->token(DeployPlatform::coolify), std::optional<QString>("tok"));

        f->preferences.setString("vercel.teamID", "team_1");
        f->keychain.save("old", "vercel.apiToken");
        // A blank second argument removes vercel.teamID, while an empty token leaves the stored
        // "old" token in place.
        f->state->saveConfiguration(DeployPlatform::vercel, "   ", "");
        QVERIFY(!f->preferences.contains("vercel.teamID"));
        QCOMPARE(f->keychain.read("vercel.apiToken"), std::optional<QString>("old"));
    }

    void restartDropsOnlyThatPlatform()
    {
        f->connect({DeployPlatform::vercel, DeployPlatform::render});
        f->server.respondJson("GET", f->path(DeployPlatform::vercel, "/active"), active("v"));
        f->server.respondJson("GET", f->path(DeployPlatform::render, "/active"), active("r"));
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        // Both platforms are polled and stored before the restart.
        QCOMPARE(f->state->statuses().size(), 2);
        QSignalSpy posts(&f->changes, &ChangeNotifications::deploysDidChange);
        // Clearing render's cached token before the restart leaves render unconfigured.
        f->state->setCachedToken(std::nullopt, DeployPlatform::render);
        f->state->restartForNewConfiguration(DeployPlatform::render);
        // Only render's status is dropped, and at once; vercel's stays, and a change is posted.
        QVERIFY(!f->state->statuses().contains(DeployPlatform::render));
        QVERIFY(f->state->statuses().contains(DeployPlatform::vercel));
        QCOMPARE(f->state->configuredPlatforms(), QList<DeployPlatform>{DeployPlatform::vercel});
        QVERIFY(posts.count() >= 1);
    }

    void openingTakesOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://app.netlify.com/sites/shop/deploys/1"
                               << "https://app.netlify.com/sites/shop/deploys/1";
        // Any scheme other than https, or no address at all, falls back to the platform's own
        // dashboard address.
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "https://app.netlify.com";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "https://app.netlify.com";
        QTest::newRow("none") << ""
                              << "https://app.netlify.com";
    }
    void openingTakesOnlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        Deployment deployment;
        deployment.platform = DeployPlatform::netlify;
        // Empty rows leave url unset rather than setting an empty QUrl.
        if (!url.isEmpty())
            deployment.url = QUrl(url);
        f->state->open(deployment);
        // Exactly one address is opened per call.
        QCOMPARE(f->opened, QList<QUrl>{QUrl(opened)});
    }

    void openWithoutAnyAddressDoesNothing()
    {
        Deployment deployment;
        deployment.platform = DeployPlatform::coolify;
        // Coolify has no fallback address here, so nothing is opened.
        f->state->open(deployment);
        QVERIFY(f->opened.isEmpty());
    }

    void derivedDeploymentsOldestFirstUndatedLast()
    {
        f->connect({DeployPlatform::vercel, DeployPlatform::netlify});
        // Vercel sends one dated and one undated deployment, and Netlify sends an earlier dated
        // one.
        f->server.respondJson("GET", f->path(DeployPlatform::vercel, "/active"),
                              R"([{"id":"late","app":"a","phase":"building","createdAt":"2026-03-02T08:59:30Z"},
                                  {"id":"undated","app":"b","phase":"queued"}])");
        f->server.respondJson("GET", f->path(DeployPlatform::netlify, "/active"),
                              R"([{"id":"early","app":"c","phase":"building","createdAt":"2026-03-02T08:50:00Z"}])");
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        QStringList ids;
        for (const Deployment &deployment : f->state->deployments())
            ids.append(deployment.id());
        // Oldest first across platforms: netlify at 08:50, then vercel at 08:59:30, then the
        // undated one; IDs take the form platform:platformID.
        QCOMPARE(ids, (QStringList{"netlify:early", "vercel:late", "vercel:undated"}));
    }

    void releasesAnnouncedOnceAfterTheBaseline()
    {
        // Release polling is switched on only on request in this fixture.
        f->withReleases = true;
        const DeployPlatform cloudflare = DeployPlatform::cloudflarePages;
        // The account ID preference is set before the platform is connected.
        f->preferences.setString("cloudflarePages.accountID", "acc");
        f->connect({cloudflare});
        f->server.respondJson("GET", f->path(cloudflare, "/active"), "[]");
        f->server.respondJson("GET", f->path(cloudflare, "/releases"),
                              R"([{"id":"cf:old","app":"worker","createdAt":"2026-03-02T08:00:00Z"}])");
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        // The first release list is the baseline: cf:old, already live, is not announced.
        QVERIFY(f->notifications.postHistory().isEmpty());
        f->server.respondJson("GET", f->path(cloudflare, "/releases"),
                              R"([{"id":"cf:old","app":"worker","createdAt":"2026-03-02T08:00:00Z"},
                                  {"id":"cf:new","app":"worker","version":"v2","createdAt":"2026-03-02T09:00:10Z"},
                                  {"id":"cf:undated","app":"worker"}])");
        // 15 s later the releases are fetched again, now with one new dated release and one
        // undated one.
        f->clock.advance(std::chrono::seconds(15));
        QVERIFY(waitForPassEnd());
        QCOMPARE(f->notifications.postHistory().size(), 1);
        // Only cf:new is announced, identified as "release." plus its ID, with the version in the
        // body; cf:undated is skipped.
        QCOMPARE(f->notifications.postHistory().first().identifier, QStringLiteral("release.cf:new"));
        QCOMPARE(f->notifications.postHistory().first().body, QStringLiteral("Cloudflare \u00b7 v2"));
        QCOMPARE(f->state->flashes().value(cloudflare).outcome, DeployOutcome::succeeded);
        // The next pass sees cf:new again and posts nothing.
        advanceToNextPass();
        QVERIFY(waitForPassEnd());
        QCOMPARE(f->notifications.postHistory().size(), 1);
    }

    void historyLoadsWhenExpandedAndStaysFresh()
    {
        f->connect({DeployPlatform::vercel, DeployPlatform::heroku});
        f->server.respondJson("GET", f->path(DeployPlatform::vercel, "/recent"),
                              R"([{"id":"1","app":"a","phase":"succeeded","createdAt":"2026-03-02T08:00:00Z"},
                {"id":"2","app":"a","phase":"failed","createdAt":"2026-03-02T08:30:00Z"},
                {"id":"3","app":"a","phase":"succeeded"},
                {"id":"4","app":"a","phase":"cancelled","createdAt":"2026-03-02T07:00:00Z"}])");
        f->server.respondJson("GET", f->path(DeployPlatform::heroku, "/recent"),
                              R"([{"id":"5","app":"b","phase":"succeeded","createdAt":"2026-03-02T08:30:00Z"},
                {"id":"6","app":"b","phase":"succeeded","createdAt":"2026-03-02T06:00:00Z"}])");
        f->state->loadHistoryIfStale();
        QVERIFY(!f->state->isLoadingHistory()); // collapsed: nothing
        f->state->setHistoryExpanded(true);
        QCOMPARE(f->preferences.boolValue("deploys.historyExpanded"), std::optional<bool>(true));
        f->state->loadHistoryIfStale();
        QVERIFY(f->state->isLoadingHistory());
        f->state->loadHistoryIfStale(); // already loading: no second load
        QTRY_VERIFY(!f->state->isLoadingHistory());
        QCOMPARE(f->requestsTo(f->path(DeployPlatform::vercel, "/recent")), 1);
        // Order traced: vercel:2 and heroku:5 at 08:30, then vercel:1 at 08:00, vercel:4 at 07:00
        // and heroku:6 at 06:00.
        QStringList ids;
        for (const Deployment &deployment : f->state->recentDeployments())
            ids.append(deployment.id());
        // Newest first, equal times in platform order, the undated one dropped.
        QCOMPARE(ids, (QStringList{"vercel:2", "heroku:5", "vercel:1", "vercel:4", "heroku:6"}));

        // A load counts as fresh for under 60 s: at 59 s nothing is loaded, and at 60 s a second
        // request goes out.
        f->clock.advance(std::chrono::seconds(59));
        f->state->loadHistoryIfStale();
        QVERIFY(!f->state->isLoadingHistory());
        f->clock.advance(std::chrono::seconds(1));
        f->state->loadHistoryIfStale();
        QTRY_COMPARE(f->requestsTo(f->path(DeployPlatform::vercel, "/recent")), 2);
    }

    // A change that puts the history out of date (a finished deploy, "Check now", a new
    // configuration, a new release) reloads it while a view shows it, and sends no history
    // request while none does: each counts against the platform's rate limit. The view
    // that shows it next loads it, once, however fresh its last load.
    void historyReloadsOnlyWhileShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("shown");
        for (const char *change : {"finished deploy", "Check now", "new configuration", "new release"}) {
            QTest::addRow("%s, shown", change) << QString::fromLatin1(change) << true;
            QTest::addRow("%s, off screen", change) << QString::fromLatin1(change) << false;
        }
    }

    void historyReloadsOnlyWhileShown()
    {
        QFETCH(QString, change);
        QFETCH(bool, shown);
        const DeployPlatform cloudflare = DeployPlatform::cloudflarePages;
        const QString recent = f->path(cloudflare, "/recent");
        // Releases are polled only in the new release rows.
        f->withReleases = change == QLatin1String("new release");
        f->preferences.setString("cloudflarePages.accountID", "acc");
        f->connect({cloudflare});
        f->server.respondJson("GET", f->path(cloudflare, "/active"), active("c1"));
        f->server.respondJson("GET", f->path(cloudflare, "/releases"), "[]");
        f->server.respondJson("GET", recent, "[]");
        f->state->setHistoryExpanded(true);
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        // Expanded but with no view registered, the poll pass sends no history request.
        QCOMPARE(f->requestsTo(recent), 0);

        QObject view;
        // Registering a view loads the history once.
        f->state->setHistoryShown(&view, true);
        QTRY_COMPARE(f->requestsTo(recent), 1);
        QTRY_VERIFY(!f->state->isLoadingHistory());
        // Off-screen rows unregister the view after that first load, so the change arrives with
        // nothing showing the history.
        if (!shown)
            f->state->setHistoryShown(&view, false);
        // Counts loading changes from here on; an off-screen row must see none.
        QSignalSpy loads(f->state.get(), &DeployWatchState::isLoadingHistoryChanged);

        if (change == QLatin1String("finished deploy")) {
            f->server.respondJson("GET", f->path(cloudflare, "/active"), "[]");
            f->server.respondJson("GET", f->path(cloudflare, "/outcome/c1"), R"({"outcome":"succeeded"})");
            advanceToNextPass();
            // The flash comes after the history's turn.
            QTRY_VERIFY(f->state->flashes().contains(cloudflare));
        } else if (change == QLatin1String("Check now")) {
            f->state->checkNow();
            // checkNow starts a forced pass at once.
            QVERIFY(f->state->isRefreshing());
            // The history's turn comes as the forced pass ends.
            QTRY_VERIFY(!f->state->isRefreshing());
        } else if (change == QLatin1String("new configuration")) {
            f->state->restartForNewConfiguration(cloudflare);
        } else {
            f->server.respondJson("GET", f->path(cloudflare, "/releases"),
                                  R"([{"id":"cf:new","app":"worker","createdAt":"2099-01-01T00:00:00Z"}])");
            advanceToNextPass();
            // The flash comes just before the history's turn, in the same step.
            QTRY_VERIFY(f->state->flashes().contains(cloudflare));
        }

        // When the history is shown, the change itself reloads it, making a second request.
        if (shown) {
            QTRY_COMPARE(f->requestsTo(recent), 2);
            return;
        }
        // No load even started, and after the pass there is still one request.
        QCOMPARE(loads.count(), 0);
        QVERIFY(waitForPassEnd());
        QCOMPARE(f->requestsTo(recent), 1);
        QVERIFY(!f->state->isLoadingHistory());
        // Showing the history again loads it once, even though the last load is recent.
        f->state->setHistoryShown(&view, true);
        QTRY_COMPARE(f->requestsTo(recent), 2);
        QTRY_VERIFY(!f->state->isLoadingHistory());
        // Showing it a second time and asking whether it is stale load nothing more.
        f->state->setHistoryShown(&view, true);
        f->state->loadHistoryIfStale();
        QVERIFY(!f->state->isLoadingHistory());
    }

    // A view that goes without saying so no longer counts as showing the history.
    void aViewThatGoesNoLongerShowsTheHistory()
    {
        auto view = std::make_unique<QObject>();
        f->state->setHistoryShown(view.get(), true);
        QVERIFY(f->state->isHistoryShown());
        // Destroying the view without a call that passes false must unregister it anyway.
        view.reset();
        QVERIFY(!f->state->isHistoryShown());
    }

    void historyRateLimitExtendsThePollBackOff()
    {
        const DeployPlatform render = DeployPlatform::render;
        f->connect({render});
        f->server.respondJson("GET", f->path(render, "/active"), "[]");
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        // The history request is rate limited for 300 s.
        f->server.respond("GET", f->path(render, "/recent"), 429, {}, {{"Retry-After", "300"}});
        // The history failure is logged at critical level, and ignoreMessage also requires that
        // line to appear.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("History for render failed: Render is rate limiting"));
        f->state->setHistoryExpanded(true);
        f->state->loadHistoryIfStale();
        QTRY_VERIFY(!f->state->isLoadingHistory());
        // The failure reaches the card as one line naming Render.
        QCOMPARE(f->state->historyFailureLines(), QStringList{"Couldn't load Render history."});
        const DeployPlatformStatus status = f->state->statuses().value(render);
        // A history 429 updates the poll status too: the kind becomes rateLimited, the retry time
        // becomes now + 300 s, and the subtitle changes.
        QCOMPARE(status.failure, DeployFailureKind::rateLimited);
        QCOMPARE(*status.retryAfter, f->clock.now().addSecs(300));
        QCOMPARE(f->state->subtitle(), QStringLiteral("Render is rate limiting"));
        // A platform in back-off is left out of the next load, and not listed as failed.
        f->state->reloadHistory();
        QTRY_VERIFY(!f->state->isLoadingHistory());
        // Still the one request from before.
        QCOMPARE(f->requestsTo(f->path(render, "/recent")), 1);
    }

    void connectionTestAsksThePlatformWhenWatchingIsOff()
    {
        const DeployPlatform heroku = DeployPlatform::heroku;
        // With no token, heroku fails at once with notConfigured.
        auto missing = startTask(f->state->testConnection(heroku));
        QTRY_VERIFY(missing->finished);
        QCOMPARE(*missing->errorAs<DeployAPIError>(), DeployAPIError::notConfigured(heroku));

        f->connect({heroku});
        f->server.respondJson("GET", f->path(heroku, "/active"), active("h1"));
        // The spy starts before the test, so its one change post is counted.
        QSignalSpy posts(&f->changes, &ChangeNotifications::deploysDidChange);
        auto tested = startTask(f->state->testConnection(heroku));
        QTRY_VERIFY(tested->finished);
        // QVERIFY2 prints the task's error text if no value came back.
        QVERIFY2(tested->value, tested->errorText());
        QCOMPARE(tested->value->activeCount, 1);
        // The test's poll is stored like a watch pass, even though watching is off.
        QVERIFY(f->state->statuses().value(heroku).hasLoaded);
        QCOMPARE(posts.count(), 1);
    }

    void connectionTestReusesAFreshFailedPoll()
    {
        const DeployPlatform heroku = DeployPlatform::heroku;
        f->connect({heroku});
        // The 401 from the watch pass is reused by the test started right after it, so the server
        // sees only one request.
        f->server.respond("GET", f->path(heroku, "/active"), 401, {});
        // For heroku, the 401 back-off is 120 s.
        QTest::ignoreMessage(QtInfoMsg, "Backing off heroku for 120s after 1 failure(s)");
        f->state->setEnabled(true);
        auto tested = startTask(f->state->testConnection(heroku));
        QTRY_VERIFY(tested->finished);
        // The message comes from the stored failure of that first poll.
        QCOMPARE(tested->errorAs<DeployTestFailure>()->message(), QStringLiteral("Heroku rejected the API token."));
        QCOMPARE(f->requestsTo(f->path(heroku, "/active")), 1);
    }

    // A request without an answer reaches the card as a sentence that says which platform
    // could not be reached and why.
    void errorLinesAreFinishedSentences()
    {
        // A 200 ms idle limit makes Vercel's 3 s reply time out; the scope guard puts 10 s back
        // even if a check below fails.
        DeploySession::setIdleLimit(std::chrono::milliseconds(200));
        const auto restore = qScopeGuard([] { DeploySession::setIdleLimit(std::chrono::seconds(10)); });
        const DeployPlatform heroku = DeployPlatform::heroku;
        const DeployPlatform vercel = DeployPlatform::vercel;
        f->connect({heroku, vercel});
        f->server.respond("GET", f->path(heroku, "/active"), 401, {});
        LocalHttpServer::Response silent;
        silent.body = "[]";
        silent.delay = std::chrono::seconds(3);
        f->server.respond("GET", f->path(vercel, "/active"), silent);
        // Both platforms back off and may log in either order, so the same pattern is ignored
        // twice.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Backing off (heroku|vercel) for")));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Backing off (heroku|vercel) for")));
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        QStringList texts;
        for (const QVariant &line : f->state->errorLines())
            texts.append(line.value<DeployErrorLine>().text);
        // Sorted because the order of the lines is not under test.
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("Heroku: Heroku rejected the API token."),
                                     QStringLiteral("Vercel: Couldn't reach Vercel: the request timed out.")}));
    }

    void releaseOnlyErrorIsAWarning()
    {
        // The deployments answer fine; only the release list fails. The platform works,
        // so the test passes and carries the release error as a warning.
        f->withReleases = true;
        const DeployPlatform cloudflare = DeployPlatform::cloudflarePages;
        f->preferences.setString("cloudflarePages.accountID", "acc");
        f->connect({cloudflare});
        f->server.respondJson("GET", f->path(cloudflare, "/active"), "[]");
        f->server.respond("GET", f->path(cloudflare, "/releases"), 500, {});
        f->state->setEnabled(true);
        QVERIFY(waitForPassEnd());
        // The release failure still counts as one error on the watch state.
        QCOMPARE(f->state->errors().size(), 1);
        auto tested = startTask(f->state->testConnection(cloudflare));
        QTRY_VERIFY(tested->finished);
        QVERIFY2(tested->value, tested->errorText());
        QCOMPARE(tested->value->activeCount, 0);
        // The HTTP status becomes the warning text for Cloudflare.
        QCOMPARE(tested->value->warning, std::optional<QString>("Cloudflare returned HTTP 500."));
    }

    void connectionTestAfterARestartIsNotApplied()
    {
        const DeployPlatform vercel = DeployPlatform::vercel;
        f->connect({vercel});
        LocalHttpServer::Response slow;
        // A slow reply with one active deployment keeps the test waiting when the restart comes.
        slow.body = active("old");
        slow.delay = std::chrono::milliseconds(200);
        f->server.respond("GET", f->path(vercel, "/active"), slow);
        auto tested = startTask(f->state->testConnection(vercel));
        // The restart is made only once the test's request has reached the server.
        QTRY_COMPARE(f->requestsTo(f->path(vercel, "/active")), 1);
        // The user saves another configuration while the old one is being tested.
        f->state->restartForNewConfiguration(vercel);
        QTRY_VERIFY(tested->finished);
        // The caller still gets its answer; only storing it is skipped.
        QCOMPARE(tested->value->activeCount, 1);
        QVERIFY(!f->state->statuses().contains(vercel));
    }

    void latestKeepsFiveNewestUndatedLast()
    {
        QList<Deployment> list;
        for (int i = 0; i < 4; ++i) {
            Deployment deployment;
            deployment.platformID = QString::number(i);
            // Index 1 stays undated; the others are 08:00, 08:02 and 08:03.
            if (i != 1)
                deployment.createdAt = QDateTime(QDate(2026, 3, 2), QTime(8, i), Qt::UTC);
            list.append(deployment);
        }
        QStringList ids;
        for (const Deployment &deployment : DeployWatchState::latest(list))
            ids.append(deployment.platformID);
        // Newest first: 3, 2 and 0, then the undated 1; with only four entries, none is cut.
        QCOMPARE(ids, (QStringList{"3", "2", "0", "1"}));
    }

    void newReleasesAfterBaselineOnly()
    {
        const QDateTime baseline(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        LiveRelease atBaseline{DeployPlatform::cloudflarePages, "a", "w", {}, baseline, {}};
        LiveRelease later{DeployPlatform::cloudflarePages, "b", "w", {}, baseline.addSecs(1), {}};
        LiveRelease seen{DeployPlatform::cloudflarePages, "c", "w", {}, baseline.addSecs(2), {}};
        LiveRelease undated{DeployPlatform::cloudflarePages, "d", "w", {}, {}, {}};
        // A release is kept only if it is dated, strictly after the baseline, and not among the
        // seen IDs. Here a equals the baseline, c has been seen and d is undated, so only b
        // remains.
        QCOMPARE(DeployWatchState::newReleases({atBaseline, later, seen, undated}, {"c"}, baseline),
                 QList<LiveRelease>{later});
    }
};

VARNELO_TEST_MAIN(TestDeployWatchState)
#include "tst_deploywatchstate.moc"
