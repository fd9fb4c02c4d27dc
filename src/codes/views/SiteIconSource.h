#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

class CodesStore;
class FaviconStore;
class Preferences;

// The address of an account's site icon for an Image: "image://favicon/<host>" once the
// icon store holds the icon of the account's site, "" before and without one. It has a
// host only while site icons are wanted: the "codes.siteIcons" preference is on and the
// account has no colour of its own. While it has one it asks the store to load that
// host's icon (the store does so once a run), so the address appears when the load
// lands; switching the preference back on asks again at once. An account given by id is
// read from the codes store and followed as it changes.
class SiteIconSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString issuer READ issuer WRITE setIssuer NOTIFY inputChanged)
    Q_PROPERTY(QString website READ website WRITE setWebsite NOTIFY inputChanged)
    // The account's own colour text; "" for the automatic colour.
    Q_PROPERTY(QString colorHex READ colorHex WRITE setColorHex NOTIFY inputChanged)
    // A stored account's id; when set, its issuer and website are used instead.
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId NOTIFY inputChanged)
    Q_PROPERTY(QString host READ host NOTIFY hostChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)

public:
    static inline const QString providerName = QStringLiteral("favicon");

    explicit SiteIconSource(QObject *parent = nullptr);

    [[nodiscard]] const QString &issuer() const { return m_issuer; }
    void setIssuer(const QString &issuer);
    [[nodiscard]] const QString &website() const { return m_website; }
    void setWebsite(const QString &website);
    [[nodiscard]] const QString &colorHex() const { return m_colorHex; }
    void setColorHex(const QString &colorHex);
    [[nodiscard]] const QString &accountId() const { return m_accountId; }
    void setAccountId(const QString &id);
    [[nodiscard]] const QString &host() const { return m_host; }
    [[nodiscard]] QString source() const;

    // The icon store, the codes store and the preferences the app built, before any view
    // loads; none in a process without site icons, where every source stays "". Without
    // preferences site icons count as on, the preference's default.
    static void provide(FaviconStore *icons, CodesStore *codes, Preferences *preferences = nullptr);

Q_SIGNALS:
    void inputChanged();
    void hostChanged();
    void sourceChanged();

private:
    void update();

    QString m_issuer;
    QString m_website;
    QString m_colorHex;
    QString m_accountId;
    QString m_host;
    bool m_hasImage = false;
    QMetaObject::Connection m_accountsConnection;
};

// Hands the icon store's images to QML under "image://favicon/<host>".
class FaviconImageProvider : public QQuickImageProvider
{
public:
    explicit FaviconImageProvider(FaviconStore &store);
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QPointer<FaviconStore> m_store;
};
