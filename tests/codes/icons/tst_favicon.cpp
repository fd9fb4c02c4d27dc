/*
 * Checks three behaviours of the favicon code with data-driven Qt tests: picking a host name for
 * an account from its website or issuer, pulling ranked icon links out of a page's HTML, and
 * reading the site-icons preference. Each `_data` slot builds rows that the slot of the same name
 * fetches by column name and compares against one call. The expected values spell out the rules: a
 * website that is present decides alone, issuer words are matched whole, and names that cannot be
 * public hosts give no host.
 */
#include "codes/icons/Favicon.h"
#include "platform/Preferences.h"

#include "support/TestMain.h"

namespace {

// Builds an account with only issuer and website set; passing `std::nullopt` leaves the website
// absent, so the host must come from the issuer.
OTPAccount account(const QString &issuer, std::optional<QString> website = std::nullopt)
{
    OTPAccount account;
    account.issuer = issuer;
    account.website = std::move(website);
    return account;
}

} // namespace

class TestFavicon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostOfAnAccount_data()
    {
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("website"); // "-" for none
        QTest::addColumn<QString>("host");    // empty for none
        QTest::newRow("website with a path") << ""
                                             << "example.org/login"
                                             << "example.org";
        QTest::newRow("website with scheme and port") << ""
                                                      << "HTTP://Shop.Example.COM:8443/x"
                                                      << "shop.example.com";
        // A present website decides even when it yields nothing: `localhost:3000` gives no host
        // and the `GitHub` issuer is never consulted.
        QTest::newRow("local website decides alone") << "GitHub"
                                                     << "localhost:3000"
                                                     << "";
        // A website of only spaces counts as absent, so the issuer is used instead.
        QTest::newRow("blank website") << "GitHub"
                                       << "   "
                                       << "github.com";
        QTest::newRow("issuer host") << "example.org"
                                     << "-"
                                     << "example.org";
        QTest::newRow("single unknown word") << "Example"
                                             << "-"
                                             << "";
        // Of several issuer words, the first one that is known wins.
        QTest::newRow("first known word") << "Amazon Web Services"
                                          << "-"
                                          << "amazon.com";
        // A hyphen also splits words, so `AWS` is matched on its own.
        QTest::newRow("known word before a hyphen") << "AWS-prod"
                                                    << "-"
                                                    << "aws.amazon.com";
        QTest::newRow("two words") << "Google Cloud"
                                   << "-"
                                   << "google.com";
        // Words must match whole: `googlemail` does not match `google`.
        QTest::newRow("longer word is no match") << "googlemail"
                                                 << "-"
                                                 << "";
        // Names under the `lan`, `local` and `test` suffixes, and bare dotted IPv4 addresses, give
        // no host.
        QTest::newRow("lan") << "router.lan"
                             << "-"
                             << "";
        QTest::newRow("local") << "printer.local"
                               << "-"
                               << "";
        QTest::newRow("test") << "my.site.test"
                              << "-"
                              << "";
        QTest::newRow("dotted IPv4") << "10.0.0.1"
                                     << "-"
                                     << "";
        // Non-ASCII characters, an underscore, an empty label or an empty issuer each give no
        // host.
        QTest::newRow("non-ASCII") << QString::fromUtf8("b\xC3\xBC"
                                                        "cher.de")
                                   << "-"
                                   << "";
        QTest::newRow("underscore") << "a_b.com"
                                    << "-"
                                    << "";
        QTest::newRow("empty label") << "example..org"
                                     << "-"
                                     << "";
        QTest::newRow("empty issuer") << ""
                                      << "-"
                                      << "";
        // Hyphens at the ends of a label are kept, so the issuer is returned unchanged as the
        // host.
        QTest::newRow("hyphens at label ends") << "-a-.example.com"
                                               << "-"
                                               << "-a-.example.com";
    }

    void hostOfAnAccount()
    {
        QFETCH(QString, issuer);
        QFETCH(QString, website);
        QFETCH(QString, host);
        // The "-" marker becomes `std::nullopt`, which keeps an absent website distinct from an
        // empty or blank one.
        const auto found =
            Favicon::host(account(issuer, website == QLatin1String("-") ? std::nullopt : std::optional(website)));
        // `value_or(QString())` lets an empty expected string stand for "no host".
        QCOMPARE(found.value_or(QString()), host);
    }

    void iconLinksAreScoredAndFiltered()
    {
        const QString page = QStringLiteral(R"(<html><head>
            <link rel="icon" href="/a.png">
            <LINK REL='apple-touch-icon' HREF="/b.png">
            <link rel="icon" sizes="32x32" href="/c.png">
            <link rel="mask-icon" href="/d.svg">
            <link rel="icon" href="http://insecure.example/e.png">
            <link rel="icon" href="data:image/png;base64,AAAA">
            <link rel="icon" href="//cdn.example/f.png" sizes="any">
            <link rel="icon" sizes="16x16 32x32" href="/g.png">
            <link href="/h.png">
            <link rel="stylesheet" href="/i.css">
            <link rel="shortcut icon" data-href="/j.ico" href='/k.ico'>
            </head></html>)");
        const QList<QUrl> links = Favicon::iconLinks(page, QUrl(QStringLiteral("https://site.example/")));
        // The order differs from the page order, so links are ranked: apple-touch-icon first, then
        // the 32x32 icon, then unsized, `any` and multi-size ones, then the shortcut icon.
        // Mask-icon, plain-http, `data:` links, links without rel and stylesheets are dropped. Tag
        // and attribute names match in any case, single quotes work, `data-href` is ignored in
        // favour of `href`, and `//cdn.example` takes https from the base URL.
        const QStringList expected{"https://site.example/b.png", "https://site.example/c.png",
                                   "https://site.example/a.png", "https://cdn.example/f.png",
                                   "https://site.example/g.png", "https://site.example/k.ico"};
        QStringList texts;
        for (const QUrl &url : links)
            texts.append(url.toString());
        QCOMPARE(texts, expected);
    }

    void siteIconsPreference_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("enabled");
        // With nothing stored, site icons default to enabled.
        QTest::newRow("absent") << "" << true;
        // A string value under the key is not read as false, so only a stored boolean false turns
        // icons off.
        QTest::newRow("text no") << "text" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("true") << "true" << true;
    }

    void siteIconsPreference()
    {
        QFETCH(QString, stored);
        QFETCH(bool, enabled);
        Preferences preferences;
        // The "text" row stores a string, not a boolean, under the same key.
        if (stored == QLatin1String("text"))
            preferences.setString(Favicon::siteIconsKey, QStringLiteral("no"));
        else if (!stored.isEmpty())
            preferences.setBool(Favicon::siteIconsKey, stored == QLatin1String("true"));
        QCOMPARE(Favicon::siteIconsEnabled(preferences), enabled);
    }
};

VARNELO_TEST_MAIN(TestFavicon)
#include "tst_favicon.moc"
