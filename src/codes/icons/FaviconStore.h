#pragma once

#include "platform/Facilities.h"
#include "platform/ProvidedSingleton.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class Preferences;

// The site icons shown beside the accounts: those found in this run, in memory; one
// cache file per site in the user's cache folder; and, when neither has a fresh answer,
// a search of the site over HTTPS. Each host is loaded at most once per run. A found
// icon is kept on disk for 30 days, a site that answered without one for 7; a site that
// did not answer at all is not remembered, so the next run asks again. Main thread.
class FaviconStore : public QObject, public ProvidedSingleton<FaviconStore>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Downloads one page or image, at most `limit` bytes. Throws FaviconNetwork's
    // errors; NoAnswer only when the site gave no answer at all. Any thread.
    using Fetch = std::function<QCoro::Task<QByteArray>(QUrl url, qint64 limit)>;

    static constexpr std::chrono::seconds iconLifetime{30 * 24 * 3600};
    static constexpr std::chrono::seconds missLifetime{7 * 24 * 3600};
    static constexpr qint64 byteLimit = 1024 * 1024;
    static constexpr int maxImageTries = 6;

    // `isEnabled` is asked afresh on every load; `clock` gives the cache files' ages.
    FaviconStore(QString directory, Fetch fetch, std::function<bool()> isEnabled, Clock &clock,
                 QObject *parent = nullptr);

    // The app's store: the cache folder "com.quorvanel.varnelo/Favicons" in the user's
    // cache location, downloads through the network guard, the "codes.siteIcons"
    // preference. Under the test harness no request leaves the process.
    [[nodiscard]] static std::unique_ptr<FaviconStore> makeDefault(Preferences &preferences, Clock &clock,
                                                                   Facilities facilities, QObject *parent = nullptr);

    [[nodiscard]] QImage image(const QString &host) const { return m_images.value(host); }
    [[nodiscard]] Q_INVOKABLE bool hasImage(const QString &host) const { return m_images.contains(host); }
    [[nodiscard]] const QString &directory() const { return m_directory; }
    // The cache file of a host: the SHA-256 of its name in hexadecimal.
    [[nodiscard]] QString cacheFile(const QString &host) const;

    // Loads the host's icon from the cache or the site, once per run. Never fails.
    QCoro::Task<> load(QString host);
    // The views start a load here.
    Q_INVOKABLE void startLoad(const QString &host);

    struct Search {
        std::optional<QByteArray> icon;
        // Whether the site answered at all; a miss is remembered only then.
        bool answered = false;
    };
    // The home page's icon links, best first, then /apple-touch-icon.png and
    // /favicon.ico; at most six distinct images tried; the first that makes an image wins.
    static QCoro::Task<Search> findIcon(QString host, Fetch fetch);

Q_SIGNALS:
    // An icon arrived for `host`.
    void imagesChanged(const QString &host);

private:
    void writeCache(const QByteArray &data, const QString &file);

    QString m_directory;
    Fetch m_fetch;
    std::function<bool()> m_isEnabled;
    Clock &m_clock;
    QHash<QString, QImage> m_images;
    QSet<QString> m_settled;
};
