#include "app/AppIcon.h"
#include "codes/adding/QRDecoder.h"
#include "codes/adding/QRReaderModule.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLibrary>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// The build installed into a prefix of the test's own: what a user who installs it gets must
// work from there, whatever the build folder holds, and name itself the way its windows do.
class TestInstalledTree : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_prefix;

    [[nodiscard]] QString installed(const QString &path) const { return QDir(m_prefix.path()).filePath(path); }

    // The desktop file the app's windows name, as the compositor looks it up.
    [[nodiscard]] QString desktopFile() const
    {
        return installed(QStringLiteral("share/applications/%1.desktop").arg(QGuiApplication::desktopFileName()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VARNELO_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(VARNELO_BUILD_DIR), QStringLiteral("--prefix"),
                       m_prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
        AppIcon::apply();
    }

    // The installed app reads QR codes with the module installed beside it, not the build's
    // copy, which a user's machine does not have.
    void theQrReaderIsFoundFromTheInstalledApp()
    {
        const QString bin = installed(QStringLiteral("bin"));
        QVERIFY(QFileInfo(QDir(bin).filePath(QStringLiteral("varnelo"))).isExecutable());
        QString found;
        for (const QString &path : QRDecoder::readerModulePaths(bin)) {
            if (QFileInfo::exists(path)) {
                found = path;
                break;
            }
        }
        QVERIFY2(found.startsWith(m_prefix.path() + QLatin1Char('/')), qPrintable(found));
        QLibrary module(found);
        QVERIFY2(module.resolve(QRReaderModule::readFunctionName), qPrintable(module.errorString()));
    }

    // A Wayland compositor matches the app's windows to the desktop file named by the app's
    // id, and takes their icon from the theme files that file names.
    void theDesktopFileNamesTheAppAndItsIcon()
    {
        QVERIFY2(QFileInfo::exists(desktopFile()), qPrintable(desktopFile()));
        QSettings entry(desktopFile(), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        const QString program = entry.value(QStringLiteral("Exec")).toString().section(QLatin1Char(' '), 0, 0);
        QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + program)).isExecutable());
        const QString icon = entry.value(QStringLiteral("Icon")).toString();
        QVERIFY(!icon.isEmpty());
        for (const int side : AppIcon::sides) {
            const QString file = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(side).arg(icon));
            const QImage image(file);
            QVERIFY2(!image.isNull(), qPrintable(file));
            QCOMPARE(image.size(), QSize(side, side));
            // The windows' own picture, not a placeholder.
            QCOMPARE(image.convertToFormat(QImage::Format_ARGB32),
                     AppIcon::icon().pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }

    void theDesktopFileIsValid()
    {
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (Debian's desktop-file-utils, which "
                                       "scripts/install-deps installs)");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {desktopFile()});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray said = validate.readAll();
        QVERIFY2(validate.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
    }
};

VARNELO_TEST_MAIN(TestInstalledTree)
#include "tst_installedtree.moc"
