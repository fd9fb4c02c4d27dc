/*
 * Tests the guard that decides whether a favicon URL may be fetched. `isPublic` classifies a
 * single address. `checkTarget` admits a URL only if its scheme is https, it has a host, and every
 * address the resolver returns is public. Tests replace the guard's `resolve` with a coroutine
 * that returns fixed addresses, so no real lookup happens except in the last test, which calls the
 * system resolver. `admission` runs a check to completion and turns its outcome into a short
 * string, so data rows can compare plain text.
 */
#include "codes/icons/FaviconNetwork.h"

#include "support/TaskOutcome.h"
#include "support/TestMain.h"

using FaviconNetwork::Refusal;

namespace {

// The lambda copies the list and ignores the host it is asked about, so every lookup gets the same
// answer.
FaviconNetwork::Guard answering(QStringList addresses)
{
    FaviconNetwork::Guard guard;
    guard.resolve = [addresses](QString) -> QCoro::Task<QStringList> { co_return addresses; };
    return guard;
}

// What the admission test of `url` ended with: "ok", a refusal's name, or "thrown".
QString admission(const QString &url, const FaviconNetwork::Guard &guard)
{
    auto outcome = startTask(FaviconNetwork::checkTarget(QUrl(url), guard));
    // `qWaitFor` gives up after its default timeout, so a coroutine that never finishes yields
    // "hung" and fails the comparison instead of blocking the run.
    if (!QTest::qWaitFor([&] { return outcome->finished; }))
        return QStringLiteral("hung");
    if (!outcome->error)
        return QStringLiteral("ok");
    // A Refusal is named by its kind. A Refusal of any kind not listed here, and any other
    // exception, falls through to the `NoAnswer` check and then to "thrown".
    if (auto refusal = outcome->errorAs<Refusal>()) {
        switch (refusal->kind()) {
        case Refusal::Kind::notHTTPS:
            return QStringLiteral("notHTTPS");
        case Refusal::Kind::noAddress:
            return QStringLiteral("noAddress");
        case Refusal::Kind::privateAddress:
            return QStringLiteral("privateAddress");
        }
    }
    if (outcome->errorAs<FaviconNetwork::NoAnswer>())
        return QStringLiteral("noAnswer");
    return QStringLiteral("thrown");
}

} // namespace

class TestFaviconNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classifiesAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPublic");
        // IPv4.
        QTest::newRow("public v4") << "8.8.8.8" << true;
        QTest::newRow("below shared space") << "100.63.255.255" << true;
        QTest::newRow("above shared space") << "100.128.0.1" << true;
        QTest::newRow("shared space start") << "100.64.0.1" << false;
        QTest::newRow("shared space end") << "100.127.255.255" << false;
        QTest::newRow("below 172.16/12") << "172.15.0.1" << true;
        QTest::newRow("above 172.16/12") << "172.32.0.1" << true;
        QTest::newRow("172.16/12") << "172.16.0.1" << false;
        QTest::newRow("link-local v4") << "169.254.1.1" << false;
        QTest::newRow("192.168/16") << "192.168.0.1" << false;
        QTest::newRow("10/8") << "10.1.2.3" << false;
        QTest::newRow("loopback v4") << "127.0.0.1" << false;
        QTest::newRow("this network") << "0.1.2.3" << false;
        QTest::newRow("multicast v4") << "224.0.0.1" << false;
        QTest::newRow("broadcast") << "255.255.255.255" << false;
        // IPv6.
        QTest::newRow("public v6") << "2606:4700:4700::1111" << true;
        QTest::newRow("unspecified") << "::" << false;
        QTest::newRow("loopback v6") << "::1" << false;
        QTest::newRow("v4-compatible") << "::10.0.0.1" << false;
        QTest::newRow("mapped public") << "::ffff:8.8.8.8" << true;
        QTest::newRow("mapped private") << "::ffff:10.0.0.1" << false;
        QTest::newRow("translated loopback") << "::ffff:0:7f00:1" << false;
        QTest::newRow("translated private") << "::ffff:0:10.0.0.1" << false;
        QTest::newRow("translated public") << "::ffff:0:8.8.8.8" << true;
        QTest::newRow("NAT64 public") << "64:ff9b::8.8.8.8" << true;
        QTest::newRow("NAT64 private") << "64:ff9b::a00:1" << false;
        QTest::newRow("unique local fc") << "fc00::1" << false;
        QTest::newRow("unique local fd") << "fd12::1" << false;
        QTest::newRow("multicast v6") << "ff02::1" << false;
        QTest::newRow("link-local v6") << "fe80::1" << false;
        QTest::newRow("site-local") << "fec0::1" << false;
        // Only fe80::/10 (fe80–febf) and the site-local fec0 prefix are refused here, so fe00 and
        // fe7f just below them count as public.
        QTest::newRow("fe00") << "fe00::1" << true;
        QTest::newRow("fe7f") << "fe7f::1" << true;
        // IPv6 addresses that carry an IPv4 one are judged by it.
        QTest::newRow("6to4 of loopback") << "2002:7f00:1::1" << false;
        QTest::newRow("6to4 of 192.168") << "2002:c0a8:0101::1" << false;
        QTest::newRow("6to4 of a public address") << "2002:808:808::1" << true;
        QTest::newRow("local-use NAT64 of 10/8") << "64:ff9b:1::a00:1" << false;
        QTest::newRow("local-use NAT64 of a public address") << "64:ff9b:1::808:808" << true;
        QTest::newRow("Teredo to a private client") << "2001:0:808:808::f5ff:fffe" << false;
        QTest::newRow("Teredo to a public client") << "2001:0:808:808::f7f7:fbfb" << true;
        // The special-purpose ranges that are not globally reachable, with their edges.
        QTest::newRow("IETF protocol assignments start") << "192.0.0.0" << false;
        QTest::newRow("IETF protocol assignments end") << "192.0.0.255" << false;
        QTest::newRow("after IETF protocol assignments") << "192.0.1.0" << true;
        QTest::newRow("documentation 192.0.2") << "192.0.2.1" << false;
        QTest::newRow("6to4 relay anycast") << "192.88.99.1" << false;
        QTest::newRow("AS112 is reachable") << "192.31.196.1" << true;
        QTest::newRow("below benchmarking") << "198.17.255.255" << true;
        QTest::newRow("benchmarking start") << "198.18.0.0" << false;
        QTest::newRow("benchmarking end") << "198.19.255.255" << false;
        QTest::newRow("above benchmarking") << "198.20.0.0" << true;
        QTest::newRow("documentation 198.51.100") << "198.51.100.7" << false;
        QTest::newRow("documentation 203.0.113") << "203.0.113.7" << false;
        QTest::newRow("reserved 240/4") << "240.0.0.1" << false;
        QTest::newRow("discard-only v6") << "100::1" << false;
        QTest::newRow("dummy prefix v6") << "100:0:0:1::1" << false;
        QTest::newRow("v6 benchmarking") << "2001:2::1" << false;
        QTest::newRow("ORCHID") << "2001:10::1" << false;
        // 2001::/23 ends at `2001:1ff:ffff:…`, so `2001:200::1` is the first address past it.
        QTest::newRow("end of IETF protocol assignments") << "2001:1ff:ffff::1" << false;
        QTest::newRow("after IETF protocol assignments v6") << "2001:200::1" << true;
        QTest::newRow("documentation 2001:db8") << "2001:db8::1" << false;
        // 3fff::/20 spans `3fff:0000` to `3fff:0fff`, so `3fff:fff` is inside and `3fff:1000` is
        // just past the end.
        QTest::newRow("documentation 3fff::/20") << "3fff:fff::1" << false;
        QTest::newRow("after 3fff::/20") << "3fff:1000::1" << true;
        QTest::newRow("segment routing") << "5f00::1" << false;
        QTest::newRow("mapped benchmarking") << "::ffff:198.18.0.1" << false;
        QTest::newRow("NAT64 of IETF protocol assignments") << "64:ff9b::c000:1" << false;
        QTest::newRow("6to4 of benchmarking") << "2002:c612:1::1" << false;
    }

    void classifiesAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, isPublic);
        const QHostAddress parsed(address);
        // A null parse would make the row test the parser rather than the classifier, so it fails
        // here first.
        QVERIFY(!parsed.isNull());
        QCOMPARE(FaviconNetwork::isPublic(parsed), isPublic);
        // Each address is also fed to `checkTarget` as the resolver's only answer, so the
        // classifier and the admission check must agree row by row.
        QCOMPARE(admission(QStringLiteral("https://site.example/"), answering({address})),
                 isPublic ? QStringLiteral("ok") : QStringLiteral("privateAddress"));
    }

    void admitsOnlyHTTPSToPublicAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("result");
        QTest::newRow("http") << "http://site.example/" << QStringList{"8.8.8.8"} << "notHTTPS";
        QTest::newRow("ftp") << "ftp://site.example/" << QStringList{"8.8.8.8"} << "notHTTPS";
        // A missing scheme and an empty host are both refused as notHTTPS, while an upper-case
        // HTTPS scheme is admitted.
        QTest::newRow("no scheme") << "site.example/x" << QStringList{"8.8.8.8"} << "notHTTPS";
        QTest::newRow("empty host") << "https:///x" << QStringList{"8.8.8.8"} << "notHTTPS";
        QTest::newRow("capital scheme") << "HTTPS://site.example/" << QStringList{"8.8.8.8"} << "ok";
        QTest::newRow("no address") << "https://site.example/" << QStringList() << "noAddress";
        // One private address among the answers is enough to refuse the whole target.
        QTest::newRow("one public, one private")
            << "https://site.example/" << QStringList{"8.8.8.8", "192.168.1.1"} << "privateAddress";
        // A zone-suffixed address, a host name and the shorthand `127.1` are all refused as
        // private rather than accepted as unknown.
        QTest::newRow("zone suffix") << "https://site.example/" << QStringList{"fe80::1%eth0"} << "privateAddress";
        QTest::newRow("not an address") << "https://site.example/" << QStringList{"site.example"} << "privateAddress";
        QTest::newRow("shorthand IPv4") << "https://site.example/" << QStringList{"127.1"} << "privateAddress";
    }

    void admitsOnlyHTTPSToPublicAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, addresses);
        QFETCH(QString, result);
        QCOMPARE(admission(url, answering(addresses)), result);
    }

    void aResolverErrorPassesThrough()
    {
        FaviconNetwork::Guard guard;
        // A resolver exception comes out of `checkTarget` as the same `NoAnswer`, not wrapped in a
        // Refusal.
        guard.resolve = [](QString) -> QCoro::Task<QStringList> { throw FaviconNetwork::NoAnswer(); };
        QCOMPARE(admission(QStringLiteral("https://site.example/"), guard), QStringLiteral("noAnswer"));
    }

    void theSystemResolverReadsNumericAddresses()
    {
        // A numeric host resolves to itself without a network lookup.
        auto outcome = startTask(FaviconNetwork::systemResolve(QStringLiteral("127.0.0.1")));
        QTRY_VERIFY(outcome->finished);
        QVERIFY(!outcome->error);
        QVERIFY(outcome->value->contains(QStringLiteral("127.0.0.1")));
        // The `.invalid` top-level domain is reserved and never resolves, so the lookup must fail.
        auto missing = startTask(FaviconNetwork::systemResolve(QStringLiteral("no-such-host.invalid")));
        // A real lookup can be slow, so the wait is extended to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(missing->finished, 20000);
        QVERIFY(missing->errorAs<FaviconNetwork::NoAnswer>());
    }
};

VARNELO_TEST_MAIN(TestFaviconNetwork)
#include "tst_faviconnetwork.moc"
