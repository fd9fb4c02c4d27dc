#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QTest>

// The sans fonts desktops make their default: DejaVu Sans (Debian's own and many
// others'), Noto Sans (KDE's) and Cantarell (GNOME's). A view is measured with each, so
// one that fits only with the font of the machine the tests run on is caught there.
namespace DesktopFonts {

inline QStringList families()
{
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"), QStringLiteral("Cantarell")};
}

// The package that brings `family` on Debian, for the message of a failed row.
inline QString package(const QString &family)
{
    if (family == QLatin1String("Noto Sans"))
        return QStringLiteral("fonts-noto-core");
    if (family == QLatin1String("Cantarell"))
        return QStringLiteral("fonts-cantarell");
    return QStringLiteral("fonts-dejavu-core");
}

// Whether a font asked for by `family` is drawn in that family here, not in one that
// stands in for it.
[[nodiscard]] inline bool installed(const QString &family)
{
    return QFontDatabase::hasFamily(family) && QFontInfo(QFont(family)).family() == family;
}

// Makes `family` the application's font for the views built from now on (a QML engine
// reads it once). False when the machine does not have it: a view would be measured
// with whatever font stands in for it, so the row fails rather than passes.
[[nodiscard]] inline bool use(const QString &family)
{
    if (!installed(family))
        return false;
    QFont font = QGuiApplication::font();
    font.setFamily(family);
    QGuiApplication::setFont(font);
    return QFontInfo(QGuiApplication::font()).family() == family;
}

} // namespace DesktopFonts

// Builds the test's views with the row's font family (the "family" column); a family that
// is not installed fails the row, since scripts/install-deps installs all three.
#define USE_DESKTOP_FONT(family)                                                                                       \
    do {                                                                                                               \
        QVERIFY2(DesktopFonts::use(family),                                                                            \
                 qPrintable(QStringLiteral("%1 is missing (Debian's %2, which scripts/install-deps installs): the "    \
                                           "view cannot be measured with it")                                          \
                                .arg(family, DesktopFonts::package(family))));                                         \
    } while (false)
