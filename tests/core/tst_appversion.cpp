/*
 * Checks that the built-in short version is 0.1.0 and the build text is non-empty. It also checks
 * that AppVersion::text falls back to the default it is given when a key is missing or holds a
 * value that is not a JSON string. Each data row parses one JSON object and looks up both the
 * short version and the build key in it.
 */
#include "core/AppVersion.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

class TestAppVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionComesFromTheInfoResource()
    {
        QCOMPARE(AppVersion::shortVersion(), QStringLiteral("0.1.0"));
        QVERIFY(!AppVersion::build().isEmpty());
    }

    void versionFallsBackWhenMissingOrNotText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("shortVersion");
        QTest::addColumn<QString>("build");
        QTest::newRow("missing") << QByteArray("{}") << "dev"
                                 << "0";
        // A number and a boolean both count as not text, so each key yields its fallback rather
        // than a converted value.
        QTest::newRow("not text") << QByteArray(R"({"CFBundleShortVersionString":2,"CFBundleVersion":true})") << "dev"
                                  << "0";
        QTest::newRow("present") << QByteArray(R"({"CFBundleShortVersionString":"1.4","CFBundleVersion":"77"})")
                                 << "1.4"
                                 << "77";
    }
    void versionFallsBackWhenMissingOrNotText()
    {
        QFETCH(QByteArray, json);
        const QJsonObject info = QJsonDocument::fromJson(json).object();
        QTEST(AppVersion::text(info, QStringLiteral("CFBundleShortVersionString"), QStringLiteral("dev")),
              "shortVersion");
        QTEST(AppVersion::text(info, QStringLiteral("CFBundleVersion"), QStringLiteral("0")), "build");
    }
};

VARNELO_TEST_MAIN(TestAppVersion)
#include "tst_appversion.moc"
