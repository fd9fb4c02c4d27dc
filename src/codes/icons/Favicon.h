#pragma once

#include "codes/model/OTPAccount.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class Preferences;

// Which website's icon an account shows, and which icons a site's home page declares.
// Pure functions: no network, no files, no shared state; any thread.
namespace Favicon {

inline const QString siteIconsKey = QStringLiteral("codes.siteIcons");

// The lower-case host whose icon the account shows, or none. A website that is not
// blank decides alone; otherwise the issuer, as a host name or by a known company name
// among its words.
[[nodiscard]] std::optional<QString> host(const OTPAccount &account);

// The text lower-cased when it reads as a public host name: two or more labels of
// ASCII letters, digits and "-", a last label with a letter that is not a local-only
// one ("local", "lan", "test" …).
[[nodiscard]] std::optional<QString> publicHost(const QString &text);

// The HTTPS icon addresses the page's link tags declare, best first (by declared size,
// then apple-touch icons, then the rest, each in page order); masks are left out.
[[nodiscard]] QList<QUrl> iconLinks(const QString &html, const QUrl &base);

// Site icons are on unless the preference holds false.
[[nodiscard]] bool siteIconsEnabled(const Preferences &preferences);

} // namespace Favicon
