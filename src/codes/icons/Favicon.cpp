/*
 * Decides which host an account's icon comes from, and ranks the icon links a site's home page
 * declares. host tries the account's website, then the issuer read as a host name, and both of
 * these pass through publicHost. publicHost lower-cases the text and refuses anything that is not
 * dotted ASCII with a letter in its last label, or whose last label is local-only. Failing those,
 * a word of the issuer found in the known-site table returns that table's host directly. iconLinks
 * scans link tags with regular expressions, keeps https icon addresses and orders them by a score
 * taken from sizes or rel.
 */
#include "codes/icons/Favicon.h"

#include "platform/Preferences.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Maps a lower-case issuer word to the host that supplies its icon; the static table is built
// once, on the first call.
const QHash<QString, QString> &knownSites()
{
    static const QHash<QString, QString> sites{
        {QStringLiteral("google"), QStringLiteral("google.com")},
        {QStringLiteral("github"), QStringLiteral("github.com")},
        {QStringLiteral("cloudflare"), QStringLiteral("cloudflare.com")},
        {QStringLiteral("stripe"), QStringLiteral("stripe.com")},
        {QStringLiteral("aws"), QStringLiteral("aws.amazon.com")},
        {QStringLiteral("amazon"), QStringLiteral("amazon.com")},
        {QStringLiteral("microsoft"), QStringLiteral("microsoft.com")},
        {QStringLiteral("apple"), QStringLiteral("apple.com")},
    };
    return sites;
}

// Compared exactly, so the caller must pass a label that is already lower-cased.
bool isReservedLastLabel(const QString &label)
{
    static const QStringList reserved{QStringLiteral("local"), QStringLiteral("localhost"), QStringLiteral("internal"),
                                      QStringLiteral("lan"),   QStringLiteral("home"),      QStringLiteral("test")};
    return reserved.contains(label);
}

bool isHostCharacter(QChar c)
{
    // The unicode() < 128 test limits letters and digits to ASCII, so "é" fails even though
    // isLetterOrNumber holds for it.
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-'));
}

} // namespace

namespace Favicon {

std::optional<QString> publicHost(const QString &text)
{
    const QString lower = text.toLower();
    const QStringList labels = lower.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // Text without a dot, and empty text (which splits into one empty label), are refused here.
    if (labels.size() < 2)
        return std::nullopt;
    // Leading, trailing or doubled dots, as in "example..com" or "example.com.", leave an empty
    // label.
    if (std::any_of(labels.cbegin(), labels.cend(), [](const QString &label) { return label.isEmpty(); }))
        return std::nullopt;
    if (!std::all_of(lower.cbegin(), lower.cend(), isHostCharacter))
        return std::nullopt;
    const QString &last = labels.constLast();
    if (std::none_of(last.cbegin(), last.cend(), [](QChar c) { return c.isLetter(); }))
        return std::nullopt;
    if (isReservedLastLabel(last))
        return std::nullopt;
    return lower;
}

std::optional<QString> host(const OTPAccount &account)
{
    const QString website = account.website.value_or(QString()).trimmed();
    // A website that is set but unusable returns none, with no fallback to the issuer.
    if (!website.isEmpty()) {
        // Without a scheme, QUrl reads "example.com/login" as a path and finds no host.
        const QString text = website.contains(QLatin1String("://")) ? website : QStringLiteral("https://") + website;
        const QUrl url(text);
        if (!url.isValid())
            return std::nullopt;
        const QString urlHost = url.host(QUrl::FullyEncoded);
        if (urlHost.isEmpty())
            return std::nullopt;
        return publicHost(urlHost);
    }

    const QString issuer = account.issuer.trimmed();
    // An issuer containing a space cannot be a host name, so it goes straight to the word lookup.
    if (!issuer.contains(QLatin1Char(' '))) {
        if (auto found = publicHost(issuer))
            return found;
    }
    // Any run of characters that are neither letters nor digits separates words, so "Foo-Bar,
    // Inc." gives "foo", "bar" and "inc", tried in that order.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const QStringList words = issuer.toLower().split(separators, Qt::SkipEmptyParts);
    for (const QString &word : words) {
        const auto site = knownSites().constFind(word);
        if (site != knownSites().cend())
            return *site;
    }
    return std::nullopt;
}

QList<QUrl> iconLinks(const QString &html, const QUrl &base)
{
    static const QRegularExpression linkTag(QStringLiteral("<link\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(QStringLiteral("\\b(rel|href|sizes)\\s*=\\s*[\"']([^\"']*)[\"']"),
                                              QRegularExpression::CaseInsensitiveOption);
    struct Candidate {
        QUrl url;
        int score;
    };
    QList<Candidate> candidates;

    auto tags = linkTag.globalMatch(html);
    while (tags.hasNext()) {
        const QString tag = tags.next().captured(0);
        QHash<QString, QString> values;
        auto attributes = attribute.globalMatch(tag);
        while (attributes.hasNext()) {
            const auto match = attributes.next();
            // Names are lower-cased for lookup; a repeated attribute keeps its last value, because
            // insert replaces the earlier one.
            values.insert(match.captured(1).toLower(), match.captured(2));
        }
        const auto rel = values.constFind(QStringLiteral("rel"));
        const auto href = values.constFind(QStringLiteral("href"));
        if (rel == values.cend() || href == values.cend())
            continue;
        const QString relation = rel->toLower();
        // Substring test: "icon", "shortcut icon" and "apple-touch-icon" pass, while "mask-icon"
        // is dropped.
        if (!relation.contains(QLatin1String("icon")) || relation.contains(QLatin1String("mask")))
            continue;
        const QUrl reference(*href);
        if (!reference.isValid())
            continue;
        const QUrl absolute = base.resolved(reference);
        if (!absolute.isValid() || absolute.scheme() != QLatin1String("https"))
            continue;

        std::optional<int> score;
        if (const auto sizes = values.constFind(QStringLiteral("sizes")); sizes != values.cend()) {
            // Only the first number counts: "32x32 16x16" splits into "32", "32 16" and "16",
            // which scores 32. The digits pattern also refuses a sign or spaces that toInt alone
            // might accept.
            const QStringList pieces = sizes->toLower().split(QLatin1Char('x'), Qt::SkipEmptyParts);
            if (!pieces.isEmpty()) {
                static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
                bool ok = false;
                const int value = pieces.constFirst().toInt(&ok);
                if (ok && digits.match(pieces.constFirst()).hasMatch())
                    score = value;
            }
        }
        if (!score)
            score = relation.contains(QLatin1String("apple-touch")) ? 180 : 16;
        candidates.append({absolute, *score});
    }

    // A stable sort keeps page order among equal scores.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    QList<QUrl> urls;
    urls.reserve(candidates.size());
    for (const Candidate &candidate : std::as_const(candidates))
        urls.append(candidate.url);
    return urls;
}

bool siteIconsEnabled(const Preferences &preferences)
{
    // An absent or unreadable value gives none, so icons default to on.
    return preferences.boolValue(siteIconsKey).value_or(true);
}

} // namespace Favicon
