#pragma once

#include "codes/model/OTPAccount.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The tile letter and the colour of an account: its own colour when it chose one, else
// the colour of a brand its issuer names, else one of eight swatches picked by a hash of
// its issuer and account name, so an account keeps its colour from run to run. The same
// eight swatches are the edit screen's colour choices. Pure functions; the QML singleton
// holds no state.
class ServicePalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList swatches READ swatchList CONSTANT)

public:
    using QObject::QObject;

    // Six upper-case hexadecimal digits each, without "#".
    static const QStringList &swatches();

    // The first user-perceived character of the issuer (of the display name when the
    // issuer is empty), upper-cased; "?" when there is none.
    [[nodiscard]] static QString letter(const OTPAccount &account);
    [[nodiscard]] static QString letter(const QString &issuer, const QString &displayName);
    // The stored colour as stored when it is a valid colour, else the brand colour,
    // else the hashed swatch.
    [[nodiscard]] static QString hex(const OTPAccount &account);
    [[nodiscard]] static QString hex(const std::optional<QString> &colorHex, const QString &issuer,
                                     const QString &accountName);
    // The colour of the first brand (in table order) that is a whole word of the issuer.
    [[nodiscard]] static std::optional<QString> brandHex(const QString &issuer);
    // Six hexadecimal digits after at most one "#", read as an unsigned number the way
    // the standard integer parsing does (one leading "+", or a "-" before zeros only);
    // nothing else, spaces included, is a colour.
    [[nodiscard]] static std::optional<QColor> color(const QString &hex);

    // For the views: the same rules on the fields they hold; an invalid colour for none.
    Q_INVOKABLE static QString letterFor(const QString &issuer, const QString &displayName)
    {
        return letter(issuer, displayName);
    }
    Q_INVOKABLE static QColor colorFor(const QString &hex) { return color(hex).value_or(QColor()); }

private:
    [[nodiscard]] QStringList swatchList() const { return swatches(); }
};
