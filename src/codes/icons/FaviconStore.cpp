/*
 * Finds a host's site icon in three places in turn: the in-memory image map, a cache file named by
 * the SHA-256 hex of the host, and a search of the site through the Fetch function. load() marks
 * the host settled before anything else, then trusts the cache file while its modification time is
 * within the icon or miss lifetime, and otherwise awaits findIcon(), which tries the home page's
 * icon links and then two fixed paths. A found icon goes into the map, is announced through
 * imagesChanged and is written to the cache. An empty file records a site that answered without a
 * usable icon.
 */
#include "codes/icons/FaviconStore.h"

#include "codes/icons/Favicon.h"
#include "codes/icons/FaviconNetwork.h"
#include "codes/model/Logging.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace {

// Bytes that make an image with some width, as downloaded.
std::optional<QImage> usableImage(const QByteArray &bytes)
{
    QImage image = QImage::fromData(bytes);
    // An empty or undecodable byte array gives a null image, so a failed decode and a zero-width
    // result both count as no icon.
    if (image.isNull() || image.width() <= 0)
        return std::nullopt;
    return image;
}

} // namespace

FaviconStore::FaviconStore(QString directory, Fetch fetch, std::function<bool()> isEnabled, Clock &clock,
                           QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_fetch(std::move(fetch))
    , m_isEnabled(std::move(isEnabled))
    , m_clock(clock)
{}

std::unique_ptr<FaviconStore> FaviconStore::makeDefault(Preferences &preferences, Clock &clock, Facilities facilities,
                                                        QObject *parent)
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                              QStringLiteral("/com.quorvanel.varnelo/Favicons");
    Fetch fetch;
    if (facilities == Facilities::inMemory) {
        // Throwing NoAnswer rather than any other error keeps search.answered false, so load()
        // never writes a cache file under the in-memory facilities.
        fetch = [](QUrl, qint64) -> QCoro::Task<QByteArray> { throw FaviconNetwork::NoAnswer(); };
    } else {
        fetch = [](QUrl url, qint64 limit) { return FaviconNetwork::download(url, limit, FaviconNetwork::Guard{}); };
    }
    // Once the preferences object is destroyed, the QPointer is null and the check reports enabled
    // instead of dereferencing it.
    QPointer<Preferences> prefs(&preferences);
    return std::make_unique<FaviconStore>(
        directory, std::move(fetch), [prefs] { return !prefs || Favicon::siteIconsEnabled(*prefs); }, clock, parent);
}

QString FaviconStore::cacheFile(const QString &host) const
{
    // The hex digest is always 64 characters of 0-9a-f, so any host name maps to a plain file name
    // inside the directory.
    const QByteArray digest = QCryptographicHash::hash(host.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_directory + QLatin1Char('/') + QString::fromLatin1(digest);
}

void FaviconStore::startLoad(const QString &host)
{
    // The returned task is dropped, so the caller learns of a result only through imagesChanged.
    load(host);
}

QCoro::Task<> FaviconStore::load(QString host)
{
    // Checked before the host is marked settled, so a host asked while icons are off can still
    // load later in the run.
    if (!m_isEnabled())
        co_return;
    if (m_settled.contains(host))
        co_return;
    // Inserted before any await, so a second load of the same host during a running search returns
    // at once.
    m_settled.insert(host);

    const QString file = cacheFile(host);
    const QFileInfo info(file);
    QFile cached(file);
    const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
    if (info.isFile() && modified.isValid() && cached.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = cached.readAll();
        cached.close();
        // Age in seconds. For example, an empty file written 8 days ago has an age of 691200,
        // which is not below missLifetime's 604800, so the site is searched again. The same file
        // holding an icon is below 2592000 and is kept.
        const qint64 age = modified.secsTo(m_clock.now());
        const qint64 lifetime = bytes.isEmpty() ? missLifetime.count() : iconLifetime.count();
        if (age < lifetime) {
            if (bytes.isEmpty())
                co_return;
            if (auto image = usableImage(bytes)) {
                m_images.insert(host, *image);
                Q_EMIT imagesChanged(host);
            }
            // A fresh file whose bytes no longer decode is still trusted until it ages out, and no
            // search is made meanwhile.
            co_return;
        }
    }

    QPointer<FaviconStore> self(this);
    QCoro::Task<Search> searching = findIcon(host, m_fetch);
    const Search found = co_await std::move(searching);
    // The store may be destroyed while the search is awaited, and no member may be touched after
    // that.
    if (!self)
        co_return;
    if (found.icon) {
        if (auto image = usableImage(*found.icon)) {
            m_images.insert(host, *image);
            Q_EMIT imagesChanged(host);
        }
        writeCache(*found.icon, file);
    } else if (found.answered) {
        // When every request ended in NoAnswer, answered stays false and nothing is written.
        writeCache({}, file);
    }
}

QCoro::Task<FaviconStore::Search> FaviconStore::findIcon(QString host, Fetch fetch)
{
    Search search;
    const QUrl page(QStringLiteral("https://") + host + QLatin1Char('/'));
    // A host that makes no valid URL returns with answered false, so nothing gets cached for it.
    if (!page.isValid() || page.host().isEmpty())
        co_return search;

    QList<QUrl> candidates;
    try {
        QCoro::Task<QByteArray> fetching = fetch(page, byteLimit);
        const QByteArray html = co_await std::move(fetching);
        search.answered = true;
        // A failed home page does not end the search, because the fixed paths below are still
        // tried. NoAnswer leaves answered false, and any other std::exception sets it.
        candidates = Favicon::iconLinks(QString::fromUtf8(html), page);
    } catch (const FaviconNetwork::NoAnswer &) {
    } catch (const std::exception &) {
        search.answered = true;
    }
    // Appended after the page's links so they are tried last. When one equals a link, the tried
    // set skips it.
    candidates.append(page.resolved(QUrl(QStringLiteral("apple-touch-icon.png"))));
    candidates.append(page.resolved(QUrl(QStringLiteral("favicon.ico"))));

    QSet<QUrl> tried;
    for (const QUrl &candidate : std::as_const(candidates)) {
        if (tried.contains(candidate))
            continue;
        // The duplicate check runs first, so repeats use up no tries. With eight distinct
        // candidates, only the first six are fetched.
        if (tried.size() >= maxImageTries)
            break;
        tried.insert(candidate);
        QByteArray bytes;
        try {
            QCoro::Task<QByteArray> fetching = fetch(candidate, byteLimit);
            bytes = co_await std::move(fetching);
        } catch (const FaviconNetwork::NoAnswer &) {
            continue;
        } catch (const std::exception &) {
            search.answered = true;
            continue;
        }
        search.answered = true;
        // Decoded here only as a test; load() decodes the same bytes again to keep the image.
        if (usableImage(bytes)) {
            search.icon = bytes;
            co_return search;
        }
    }
    co_return search;
}

void FaviconStore::writeCache(const QByteArray &data, const QString &file)
{
    QSaveFile out(file);
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous cache file
    // as it was. Empty data writes 0 of 0 bytes and commits an empty file.
    const bool written =
        QDir().mkpath(m_directory) && out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
    if (!written)
        qCWarning(lcFavicon) << "Couldn't cache a site icon:" << int(out.error());
}
