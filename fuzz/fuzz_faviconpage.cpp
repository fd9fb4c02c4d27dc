#include "FuzzCheck.h"
#include "codes/icons/Favicon.h"

// A site's home page as it arrives: its icon links are only ever HTTPS addresses,
// ordered, and reading them is the same on every pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = fuzzText(data, size);
    const QUrl base(QStringLiteral("https://site.example/"));
    const QList<QUrl> links = Favicon::iconLinks(html, base);
    for (const QUrl &link : links) {
        FUZZ_CHECK(link.isValid());
        FUZZ_CHECK(link.scheme() == QLatin1String("https"));
    }
    FUZZ_CHECK(Favicon::iconLinks(html, base) == links);
    // The page's text may also arrive as an issuer or a website of an account.
    OTPAccount account;
    account.issuer = html.left(256);
    if (const auto host = Favicon::host(account))
        FUZZ_CHECK(Favicon::publicHost(*host) == host);
    return 0;
}
