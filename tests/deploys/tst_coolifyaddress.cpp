/*
 * Runs typed Coolify server addresses through the three CoolifyAddress functions and checks that
 * they agree. normalizedBaseUrl yields the cleaned URL or nothing. validatedBaseUrl yields the
 * same URL or throws a DeployAPIError for the Coolify platform. transportWarning warns of the
 * unencrypted token only for accepted plain-http addresses. The rows pin which hosts may be
 * reached over plain http and how the text is cleaned.
 */
#include "deploys/CoolifyAddress.h"
#include "deploys/DeployAPIError.h"
#include "support/TestMain.h"

#include <optional>

class TestCoolifyAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a typed server address becomes: the normalized URL (none when refused), what
    // saving it throws, and whether the plain-http warning shows.
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("normalized");
        QTest::addColumn<std::optional<DeployAPIError::Kind>>("refusal");
        QTest::addColumn<bool>("warns");
        using S = std::optional<QString>;
        using Kind = std::optional<DeployAPIError::Kind>;
        // An empty kind marks an accepted address, one that validatedBaseUrl returns without
        // throwing.
        const Kind accepted;
        const Kind insecure = DeployAPIError::Kind::insecureURL;
        const Kind invalid = DeployAPIError::Kind::invalidURL;
        // Surrounding blanks and the trailing slash are dropped, and a bare address is taken as
        // https, which needs no warning.
        QTest::newRow("bare private with port")
            << " 192.168.1.20:8000/ " << S("https://192.168.1.20:8000") << accepted << false;
        // Plain http is accepted for local hosts such as localhost, ::1, 10/8, 127/8, 172.16 to
        // 172.31, 192.168 and .local names, each with the warning.
        QTest::newRow("http private") << "http://192.168.1.20:8000" << S("http://192.168.1.20:8000") << accepted
                                      << true;
        QTest::newRow("localhost") << "http://localhost:8000" << S("http://localhost:8000") << accepted << true;
        // The host is lowercased in the result.
        QTest::newRow("LOCALHOST") << "http://LOCALHOST" << S("http://localhost") << accepted << true;
        QTest::newRow("::1") << "http://[::1]:8000" << S("http://[::1]:8000") << accepted << true;
        QTest::newRow("10/8") << "http://10.0.0.5" << S("http://10.0.0.5") << accepted << true;
        QTest::newRow("127/8") << "http://127.0.0.1" << S("http://127.0.0.1") << accepted << true;
        QTest::newRow("172.16") << "http://172.16.0.1" << S("http://172.16.0.1") << accepted << true;
        QTest::newRow("172.31") << "http://172.31.255.255" << S("http://172.31.255.255") << accepted << true;
        QTest::newRow(".local") << "http://coolify.local" << S("http://coolify.local") << accepted << true;
        // Just outside those ranges, plain http is refused as insecure rather than accepted or
        // called invalid.
        QTest::newRow("172.15") << "http://172.15.0.1" << S() << insecure << false;
        QTest::newRow("172.32") << "http://172.32.0.1" << S() << insecure << false;
        QTest::newRow("192.169") << "http://192.169.1.1" << S() << insecure << false;
        QTest::newRow("public") << "http://203.0.113.7" << S() << insecure << false;
        // The host must be the private address itself; a name that merely begins with one, or an
        // address with a fifth number, counts as a public name.
        QTest::newRow("private-looking name") << "http://10.1.2.3.example.com" << S() << insecure << false;
        QTest::newRow("five numbers") << "http://10.1.2.3.4" << S() << insecure << false;
        QTest::newRow("https public") << "https://203.0.113.7" << S("https://203.0.113.7") << accepted << false;
        QTest::newRow("path kept, slashes dropped")
            << "https://example.org/coolify///" << S("https://example.org/coolify") << accepted << false;
        // invalidURL is for text that is no http(s) address at all; insecureURL is for a readable
        // address refused only because it is plain http.
        QTest::newRow("other scheme") << "ftp://example.org" << S() << invalid << false;
        QTest::newRow("blanks") << "   " << S() << invalid << false;
        QTest::newRow("underscore, https") << "https://my_host.example" << S() << invalid << false;
        // For a host with an underscore, https is refused as invalid while http is refused as
        // insecure.
        QTest::newRow("underscore, http") << "http://my_host.example" << S() << insecure << false;
        // Spellings a resolver reads as another, public address: octal, hex, short forms,
        // numbers out of range. The token must not go to them in the clear.
        QTest::newRow("octal 010") << "http://010.0.0.1" << S() << insecure << false;
        QTest::newRow("octal 0177") << "http://0177.0.0.1" << S() << insecure << false;
        QTest::newRow("leading zero last") << "http://10.0.0.01" << S() << insecure << false;
        QTest::newRow("hex") << "http://0x0a.0.0.1" << S() << insecure << false;
        QTest::newRow("signed") << "http://+10.0.0.1" << S() << insecure << false;
        QTest::newRow("out of range") << "http://10.0.0.256" << S() << insecure << false;
        QTest::newRow("huge part") << "http://10.4294967296.0.1" << S() << insecure << false;
        // Over https the address is taken as the URL parser reads it.
        QTest::newRow("octal, https is fine") << "https://010.0.0.1" << S("https://8.0.0.1") << accepted << false;
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, normalized);
        QFETCH(std::optional<DeployAPIError::Kind>, refusal);
        QFETCH(bool, warns);
        const auto url = CoolifyAddress::normalizedBaseUrl(text);
        // Both functions must agree on the result, and the warning depends on the text alone.
        QCOMPARE(url ? std::optional<QString>(url->toString()) : std::nullopt, normalized);
        std::optional<DeployAPIError::Kind> thrown;
        try {
            const QUrl validated = CoolifyAddress::validatedBaseUrl(text);
            // An accepted address comes back exactly as normalizedBaseUrl gives it.
            QCOMPARE(std::optional<QString>(validated.toString()), normalized);
        } catch (const DeployAPIError &error) {
            // Every refusal is attributed to Coolify.
            QCOMPARE(error.platform(), DeployPlatform::coolify);
            thrown = error.kind();
        }
        QCOMPARE(thrown, refusal);
        QCOMPARE(CoolifyAddress::transportWarning(text),
                 warns ? std::optional<QString>("Your token is sent unencrypted on this network.") : std::nullopt);
    }
};

VARNELO_TEST_MAIN(TestCoolifyAddress)
#include "tst_coolifyaddress.moc"
