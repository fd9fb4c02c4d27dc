/*
 * Turns an account's issuer, website, colour or stored id into an image address for QML, and
 * serves the icon store's images under such addresses. The stores are process-wide pointers set by
 * provide(). Each SiteIconSource recomputes its host, and whether the store holds that host's
 * image, in update(), which every setter runs, as do icon-store, account-list and preference
 * changes. FaviconImageProvider then hands out the image by host.
 */
#include "codes/views/SiteIconSource.h"

#include "codes/icons/Favicon.h"
#include "codes/icons/FaviconStore.h"
#include "codes/store/CodesStore.h"
#include "platform/Preferences.h"

#include <QUuid>

namespace {

// QPointer, so a store that is destroyed reads as null here and in every source.
QPointer<FaviconStore> s_icons;
QPointer<CodesStore> s_codes;
QPointer<Preferences> s_preferences;

} // namespace

void SiteIconSource::provide(FaviconStore *icons, CodesStore *codes, Preferences *preferences)
{
    s_icons = icons;
    s_codes = codes;
    s_preferences = preferences;
}

SiteIconSource::SiteIconSource(QObject *parent)
    : QObject(parent)
{
    // Connections are made only to stores provided before this object is built; a source made
    // earlier never follows them.
    if (s_icons) {
        // Only its own host's images concern this source.
        connect(s_icons, &FaviconStore::imagesChanged, this, [this](const QString &host) {
            if (host == m_host)
                update();
        });
    }
    if (s_codes)
        m_accountsConnection = connect(s_codes, &CodesStore::accountsChanged, this, [this] {
            // The account list matters only to a source given by id.
            if (!m_accountId.isEmpty())
                update();
        });
    if (s_preferences) {
        connect(s_preferences, &Preferences::valueChanged, this, [this](const QString &key) {
            // Other preferences leave the host alone.
            if (key == Favicon::siteIconsKey)
                update();
        });
    }
}

void SiteIconSource::setIssuer(const QString &issuer)
{
    // Each setter ignores an unchanged value, so no signal and no recomputing.
    if (m_issuer == issuer)
        return;
    m_issuer = issuer;
    Q_EMIT inputChanged();
    update();
}

void SiteIconSource::setWebsite(const QString &website)
{
    if (m_website == website)
        return;
    m_website = website;
    Q_EMIT inputChanged();
    update();
}

void SiteIconSource::setColorHex(const QString &colorHex)
{
    if (m_colorHex == colorHex)
        return;
    m_colorHex = colorHex;
    Q_EMIT inputChanged();
    update();
}

void SiteIconSource::setAccountId(const QString &id)
{
    if (m_accountId == id)
        return;
    m_accountId = id;
    Q_EMIT inputChanged();
    update();
}

QString SiteIconSource::source() const
{
    if (!m_hasImage)
        return {};
    return QStringLiteral("image://%1/%2").arg(providerName, m_host);
}

void SiteIconSource::update()
{
    OTPAccount account;
    account.issuer = m_issuer;
    if (!m_website.isEmpty())
        account.website = m_website;
    if (!m_colorHex.isEmpty())
        account.colorHex = m_colorHex;
    // Given an id, the typed fields are dropped for the stored account; an id not found, or no
    // codes store, leaves an empty account and so no host.
    if (!m_accountId.isEmpty()) {
        account = {};
        const QUuid id(m_accountId);
        if (s_codes) {
            for (const OTPAccount &stored : s_codes->accounts()) {
                if (stored.id == id) {
                    account = stored;
                    break;
                }
            }
        }
    }
    // An account with a colour of its own never shows its site's icon, so none is loaded.
    const bool wanted = (!s_preferences || Favicon::siteIconsEnabled(*s_preferences)) && !account.colorHex;
    // An account with neither issuer nor website gets no host without asking Favicon; a host
    // Favicon cannot find is also empty.
    const QString host = !wanted || (account.issuer.isEmpty() && !account.website)
                             ? QString()
                             : Favicon::host(account).value_or(QString());
    const bool hadImage = m_hasImage;
    const QString oldHost = m_host;
    m_host = host;
    // Without an icon store nothing counts as loaded.
    m_hasImage = s_icons && !host.isEmpty() && s_icons->hasImage(host);
    if (oldHost != m_host)
        Q_EMIT hostChanged();
    // The address depends on both the host and whether its image is held, so a change in either
    // signals it.
    if (oldHost != m_host || hadImage != m_hasImage)
        Q_EMIT sourceChanged();
    // A load is asked for only when the host changes and its image is not held; the same host is
    // not asked for again.
    if (s_icons && !m_host.isEmpty() && !m_hasImage && oldHost != m_host)
        s_icons->startLoad(m_host);
}

FaviconImageProvider::FaviconImageProvider(FaviconStore &store)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_store(&store)
{}

QImage FaviconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // A store that is gone yields a null image.
    QImage image = m_store ? m_store->image(id) : QImage();
    // Scaled within the requested box, aspect kept: a 64 by 32 icon asked at 32 by 32 comes back
    // 32 by 16, and size reports that.
    if (!image.isNull() && requestedSize.isValid())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}
