/*
 * Tests the favicon cache and its download path against a local HTTPS server, a fake clock and a
 * fresh temporary directory for each test. The fixture's guard resolves names from a small table
 * and admits only the loopback address. Stores are built through makeStore, which hands each one
 * the directory, a downloader bound to the current guard, the on/off flag and the clock.
 * loadAndWait then drives one asynchronous load to its end. Cache freshness is tested by
 * back-dating cache files against the fake clock instead of waiting, and several tests call the
 * downloader directly to check limits, time-outs and redirects without the cache.
 */
#include "codes/icons/FaviconNetwork.h"
#include "codes/icons/FaviconStore.h"
#include "platform/Preferences.h"

#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>

#include <atomic>

namespace {

// Encodes a solid red square, side pixels wide and high, as PNG in memory, so a test can serve a
// real image and check its decoded width; the default gives a 16×16 icon.
QByteArray pngBytes(int side = 16)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns a marker instead of an empty array when the file cannot be opened, so comparing a
// missing file with expected icon bytes fails rather than matching.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestFaviconStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpServer> m_server;
    // Replaced in init, and inside a test to start from an empty cache; each store keeps the path
    // it was given at creation.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The clock stores judge cache age by; ageCacheFile back-dates files relative to its current
    // time.
    std::unique_ptr<FakeClock> m_clock;
    // Read by the stores' on/off callback at each load, so changing it affects stores that already
    // exist.
    bool m_enabled = true;
    // Each name the guard was asked to resolve, in order.
    std::shared_ptr<QStringList> m_lookups;
    // Name-to-address table the guard resolves from; refilled in init and copied into each guard
    // when the guard is built.
    QHash<QString, QString> m_addresses;

    // The guard of these tests: names resolve through the table only (none of them is
    // known to the system), and only the test server's loopback address may be reached.
    FaviconNetwork::Guard guard() const
    {
        FaviconNetwork::Guard guard;
        // The lookup list is shared, so a guard copied into a store still records into the
        // fixture's list; the table is copied, so a guard keeps the addresses it was built with.
        auto lookups = m_lookups;
        const auto addresses = m_addresses;
        guard.resolve = [lookups, addresses](QString host) -> QCoro::Task<QStringList> {
            lookups->append(host);
            // An address literal resolves to itself and is still recorded, so the private literal
            // in the redirect test reaches isAllowed and is refused there.
            if (!QHostAddress(host).isNull())
                co_return QStringList{host};
            // A name missing from the table fails as a lookup without an answer, which is how the
            // unknown-host row produces a site that did not answer.
            if (!addresses.contains(host))
                throw FaviconNetwork::NoAnswer();
            co_return QStringList{addresses.value(host)};
        };
        guard.isAllowed = [](const QHostAddress &address) {
            return address == QHostAddress(QStringLiteral("127.0.0.1"));
        };
        return guard;
    }

    std::unique_ptr<FaviconStore> makeStore()
    {
        // The guard is built now, so this store keeps the address table of this moment, while the
        // enabled callback reads m_enabled through this on every load.
        const auto currentGuard = guard();
        return std::make_unique<FaviconStore>(
            m_dir->path(),
            [currentGuard](QUrl url, qint64 limit) { return FaviconNetwork::download(url, limit, currentGuard); },
            [this] { return m_enabled; }, *m_clock);
    }

    // "icons.example:<port>": the site, served by the test server.
    QString site(const QString &name = QStringLiteral("icons.example")) const
    {
        // The port is part of the site string, and the cache file name is the hash of this whole
        // string, so the same name on two ports gets two files.
        return name + QLatin1Char(':') + QString::number(m_server->port());
    }

    QString url(const QString &path, const QString &name = QStringLiteral("icons.example")) const
    {
        // Builds an https address on the test server's port; name may be any key of the address
        // table, or an unknown name.
        return QStringLiteral("https://") + site(name) + path;
    }

    void loadAndWait(FaviconStore &store, const QString &host)
    {
        // Waits up to 20 s for the load, then requires it to finish without an error, so a load
        // that finds no icon must still complete normally.
        auto outcome = startTask(store.load(host));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 20000);
        QVERIFY(!outcome->error);
    }

    QStringList requestedPaths() const
    {
        QStringList paths;
        // Paths in the order the server recorded them, so comparisons also check the order in
        // which the store tried them.
        for (const auto &request : m_server->requests())
            paths.append(request.path());
        return paths;
    }

    void ageCacheFile(const QString &file, std::chrono::hours age)
    {
        QFile handle(file);
        QVERIFY(handle.open(QIODevice::ReadWrite));
        // Sets the modification time to the fake clock's now minus the age; for 29 days that is 29
        // × 24 = 696 hours, or 2,505,600 seconds earlier.
        QVERIFY(
            handle.setFileTime(m_clock->now().addSecs(-qint64(age.count()) * 3600), QFileDevice::FileModificationTime));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The server's PEM certificate and EC key come from TLS_DIR; if either cannot be read or
        // parsed, setup fails and no test runs.
        QFile certFile(QStringLiteral(TLS_DIR "/icons-cert.pem"));
        QFile keyFile(QStringLiteral(TLS_DIR "/icons-key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(certFile.readAll(), QSsl::Pem);
        const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        QVERIFY(!certificate.isNull());
        QVERIFY(!key.isNull());
        // The test certificate is trusted in this process only.
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        // The certificate goes into the process-wide default configuration before the server
        // starts, so the store's HTTPS requests accept the server's certificate.
        trusted.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusted);
        m_server = std::make_unique<LocalHttpServer>(certificate, key);
        QVERIFY(m_server->isListening());
    }

    void init()
    {
        // Each test starts with no canned responses or recorded requests, an empty cache
        // directory, a clock at the real current time and the switch on.
        m_server->clearResponses();
        m_server->clearRequests();
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<FakeClock>(QDateTime::currentDateTimeUtc());
        m_enabled = true;
        m_lookups = std::make_shared<QStringList>();
        // Two names lead to the loopback server; the third leads to a private address the guard
        // refuses.
        m_addresses = {{QStringLiteral("icons.example"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("other.example"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("private.example"), QStringLiteral("10.0.0.1")}};
    }

    void anIconIsFetchedOnceThenServedFromTheCache()
    {
        const QByteArray icon = pngBytes(32);
        // The page names a 32-pixel icon on the same host, which is requested next.
        m_server->respond("GET", "/", 200, R"(<link rel="icon" sizes="32x32" href="/icon.png">)");
        m_server->respond("GET", "/icon.png", 200, icon, {{"Content-Type", "image/png"}});
        auto store = makeStore();
        loadAndWait(*store, site());

        QVERIFY(store->hasImage(site()));
        QCOMPARE(store->image(site()).width(), 32);
        QCOMPARE(requestedPaths(), (QStringList{"/", "/icon.png"}));
        // Each request carries the fixed User-Agent and a Host header that includes the port.
        for (const auto &request : m_server->requests()) {
            QCOMPARE(request.header("User-Agent"), QByteArray("Varnelo"));
            QCOMPARE(request.header("Host"), site().toUtf8());
        }
        // One lookup per request, and the connection went to the address it gave: the
        // system itself cannot resolve the name.
        QCOMPARE(*m_lookups, (QStringList{"icons.example", "icons.example"}));

        // The cache file name is the hex SHA-256 of the site string, port included; the file holds
        // the downloaded bytes unchanged.
        const QString file = m_dir->filePath(
            QString::fromLatin1(QCryptographicHash::hash(site().toUtf8(), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(store->cacheFile(site()), file);
        QCOMPARE(fileBytes(file), icon);

        // The same store asks once per run; a new one reads the cache while it is fresh.
        loadAndWait(*store, site());
        // At 29 days the file is fresh: the new store reads it, and the count stays at the 2
        // requests of the first load.
        ageCacheFile(file, std::chrono::hours(29 * 24));
        auto next = makeStore();
        loadAndWait(*next, site());
        QVERIFY(next->hasImage(site()));
        QCOMPARE(m_server->requestCount(), 2);

        // A stale icon is searched for again.
        ageCacheFile(file, std::chrono::hours(31 * 24));
        auto later = makeStore();
        loadAndWait(*later, site());
        // At 31 days the file is stale: the page and the icon are fetched again, 2 + 2 = 4
        // requests.
        QCOMPARE(m_server->requestCount(), 4);
        QVERIFY(later->hasImage(site()));
    }

    void aSiteWithoutIconsIsRememberedForAWeek()
    {
        auto store = makeStore();
        loadAndWait(*store, site());
        // No response is configured, so the page and both fallbacks are tried and none yields an
        // image.
        QVERIFY(!store->hasImage(site()));
        // The page failed, yet both fallbacks were tried on the same host.
        QCOMPARE(requestedPaths(), (QStringList{"/", "/apple-touch-icon.png", "/favicon.ico"}));
        // A site that answered but had no usable icon is remembered as an empty cache file.
        const QString file = store->cacheFile(site());
        QVERIFY(QFile::exists(file));
        QCOMPARE(QFileInfo(file).size(), 0);

        // At 6 days the empty file is fresh and no request is made; at 8 days it is stale and the
        // three paths are tried again, 3 + 3 = 6.
        ageCacheFile(file, std::chrono::hours(6 * 24));
        auto fresh = makeStore();
        loadAndWait(*fresh, site());
        QCOMPARE(m_server->requestCount(), 3);

        ageCacheFile(file, std::chrono::hours(8 * 24));
        auto stale = makeStore();
        loadAndWait(*stale, site());
        QCOMPARE(m_server->requestCount(), 6);
    }

    void aSiteThatDidNotAnswerIsNotRemembered_data()
    {
        QTest::addColumn<QString>("host");
        // One name is missing from the address table; the other row uses port 1, where the test
        // expects nothing to listen.
        QTest::newRow("name does not resolve") << "unknown.example";
        QTest::newRow("nothing listens") << "icons.example:1";
    }

    void aSiteThatDidNotAnswerIsNotRemembered()
    {
        QFETCH(QString, host);
        auto store = makeStore();
        loadAndWait(*store, host);
        QVERIFY(!store->hasImage(host));
        // Unlike the no-icon case, no empty file is written, so nothing records that the site has
        // no icon.
        QVERIFY(!QFile::exists(store->cacheFile(host)));
    }

    void atMostSixImagesAreTriedOncePerAddress()
    {
        QByteArray page;
        // Eight icon links, none of which the server answers.
        for (int i = 0; i < 8; ++i)
            page += QStringLiteral("<link rel=\"icon\" href=\"/i%1.png\">").arg(i).toUtf8();
        m_server->respond("GET", "/", 200, page);
        auto store = makeStore();
        loadAndWait(*store, site());
        // Only the first six links are requested after the page, and the fallback paths are not
        // tried after them.
        QCOMPARE(requestedPaths(),
                 (QStringList{"/", "/i0.png", "/i1.png", "/i2.png", "/i3.png", "/i4.png", "/i5.png"}));

        m_server->clearRequests();
        m_server->respond("GET", "/", 200,
                          R"(<link rel="icon" href="/favicon.ico"><link rel="icon" href="/favicon.ico">)"
                          R"(<link rel="icon" href="/junk.png">)");
        m_server->respond("GET", "/junk.png", 200, "not an image");
        m_server->respond("GET", "/apple-touch-icon.png", 200, pngBytes(), {{"Content-Type", "image/png"}});
        // A new temporary directory gives the next store an empty cache, so the site is searched
        // again instead of read back.
        m_dir = std::make_unique<QTemporaryDir>();
        auto other = makeStore();
        loadAndWait(*other, site());
        // The duplicated link is requested once, and the fallback /favicon.ico is not requested
        // again because it was already tried; /apple-touch-icon.png follows the junk image and
        // succeeds.
        QCOMPARE(requestedPaths(), (QStringList{"/", "/favicon.ico", "/junk.png", "/apple-touch-icon.png"}));
        QVERIFY(other->hasImage(site()));
    }

    void downloadsHoldToTheSizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        // A body of exactly the limit passes, and one byte more is refused as a bad response.
        QTest::newRow("exactly the limit") << int(FaviconStore::byteLimit) << true;
        QTest::newRow("one byte over") << int(FaviconStore::byteLimit) + 1 << false;
    }

    void downloadsHoldToTheSizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        m_server->respond("GET", "/big.bin", 200, QByteArray(size, 'x'));
        // Calls the downloader directly, with the store's byte limit and the fixture's guard,
        // without any cache.
        auto outcome = startTask(FaviconNetwork::download(QUrl(url("/big.bin")), FaviconStore::byteLimit, guard()));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 20000);
        if (accepted) {
            QVERIFY2(!outcome->error, outcome->errorText());
            QCOMPARE(outcome->value->size(), size);
        } else {
            QVERIFY(outcome->errorAs<FaviconNetwork::BadResponse>());
        }
    }

    void everyAnswerIsCutAtTheSizeLimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("404") << 404;
        QTest::newRow("redirect") << 302;
    }

    void everyAnswerIsCutAtTheSizeLimit()
    {
        // An answer without a length whose body never ends: whatever its status, the
        // download stops soon after the limit instead of reading on.
        QFETCH(int, status);
        LocalHttpServer::Response endless;
        endless.status = status;
        endless.endless = true;
        // For the redirect row, the endless body also carries a Location pointing to a real icon;
        // the final check shows that this target is not requested.
        if (status == 302)
            endless.location = url(QStringLiteral("/icon.png")).toUtf8();
        m_server->respond("GET", "/endless", endless);
        m_server->respond("GET", "/icon.png", 200, pngBytes());
        auto outcome = startTask(FaviconNetwork::download(QUrl(url("/endless")), FaviconStore::byteLimit, guard()));
        // Allows 30 s, because the server keeps streaming until the client stops.
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 30000);
        const auto failure = outcome->errorAs<FaviconNetwork::BadResponse>();
        QVERIFY2(failure, outcome->errorText());
        QCOMPARE(failure->kind(), FaviconNetwork::BadResponse::Kind::dataLengthExceedsMaximum);
        // The client may take in somewhat more than the limit before it stops; eight times the
        // limit is the margin the test allows.
        QVERIFY2(m_server->streamedBytes() < 8 * FaviconStore::byteLimit,
                 QByteArray::number(m_server->streamedBytes()));
        QCOMPARE(requestedPaths(), QStringList{"/endless"});
    }

    void aTricklingAnswerRunsOutOfTime()
    {
        // A byte now and then keeps the transfer time-out from ever firing; the total
        // time of the download still ends it.
        LocalHttpServer::Response trickle;
        trickle.endless = true;
        trickle.body = "x";
        // With one byte every 20 ms and totalTime at 500 ms, about 25 bytes arrive before the
        // overall deadline ends the download as NoAnswer rather than as a size error.
        trickle.pieceInterval = std::chrono::milliseconds(20);
        m_server->respond("GET", "/slow.png", trickle);
        FaviconNetwork::Guard limited = guard();
        limited.totalTime = std::chrono::milliseconds(500);
        auto outcome = startTask(FaviconNetwork::download(QUrl(url("/slow.png")), FaviconStore::byteLimit, limited));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 20000);
        QVERIFY2(outcome->errorAs<FaviconNetwork::NoAnswer>(), outcome->errorText());
    }

    void redirectsAreFollowedOnlyWithinTheGuard_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        QTest::newRow("to another public host") << "https://other.example:%1/icon.png" << true;
        QTest::newRow("to a private address") << "https://private.example:%1/icon.png" << false;
        QTest::newRow("to plain http") << "http://other.example:%1/icon.png" << false;
        QTest::newRow("to a private literal") << "https://192.168.1.1:%1/icon.png" << false;
    }

    void redirectsAreFollowedOnlyWithinTheGuard()
    {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        m_server->redirect("GET", "/moved.png", target.arg(m_server->port()), 301);
        m_server->respond("GET", "/icon.png", 200, pngBytes());
        auto outcome = startTask(FaviconNetwork::download(QUrl(url("/moved.png")), FaviconStore::byteLimit, guard()));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 20000);
        if (followed) {
            QVERIFY2(!outcome->error, outcome->errorText());
            QCOMPARE(*outcome->value, pngBytes());
        } else {
            QVERIFY(outcome->errorAs<FaviconNetwork::BadResponse>());
            // A refused redirect ends the download before any request to its target.
            QCOMPARE(requestedPaths(), QStringList{"/moved.png"});
        }
    }

    void eachHopConnectsToTheAddressItChecked()
    {
        // A name that answers a second lookup with another address: the request still
        // goes where the first, checked answer pointed, and no second lookup is made.
        auto answers = std::make_shared<int>(0);
        FaviconNetwork::Guard rebinding = guard();
        rebinding.resolve = [answers](QString) -> QCoro::Task<QStringList> {
            // The first lookup gives the allowed loopback address and any later one a private
            // address, so a second lookup would show up as answers above 1.
            co_return QStringList{++*answers == 1 ? QStringLiteral("127.0.0.1") : QStringLiteral("10.0.0.1")};
        };
        m_server->respond("GET", "/icon.png", 200, pngBytes());
        auto outcome = startTask(FaviconNetwork::download(QUrl(url("/icon.png")), FaviconStore::byteLimit, rebinding));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 20000);
        QVERIFY2(!outcome->error, outcome->errorText());
        QCOMPARE(*answers, 1);
        QCOMPARE(m_server->requestCount(), 1);
    }

    void offSwitchSkipsTheLoadUntilItIsOn()
    {
        m_enabled = false;
        m_server->respond("GET", "/apple-touch-icon.png", 200, pngBytes());
        auto store = makeStore();
        loadAndWait(*store, site());
        // With the switch off, the load completes with no request and no cache file.
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(!QFile::exists(store->cacheFile(site())));
        m_enabled = true;
        // The same store loads again once the switch is on, so a skipped load does not count as
        // this run's attempt; with no page response, the icon comes from the /apple-touch-icon.png
        // fallback.
        loadAndWait(*store, site());
        QVERIFY(store->hasImage(site()));
    }

    void underTheTestHarnessNoRequestLeaves()
    {
        Preferences preferences;
        // The default store with in-memory facilities makes no request, even to the reachable test
        // site, and finds no image.
        auto store = FaviconStore::makeDefault(preferences, *m_clock, Facilities::inMemory);
        // The default directory is the application's own Favicons folder.
        QVERIFY(store->directory().endsWith(QStringLiteral("/com.quorvanel.varnelo/Favicons")));
        loadAndWait(*store, site());
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(!store->hasImage(site()));
    }
};

VARNELO_TEST_MAIN(TestFaviconStore)
#include "tst_faviconstore.moc"
