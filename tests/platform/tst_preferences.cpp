#include "platform/Preferences.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

class TestPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("varnelo/preferences.json"));
        QFile::remove(m_path);
    }

    void typesSurviveARestart()
    {
        const QDateTime when = QDateTime::fromString(QStringLiteral("2026-12-14T05:20:06.123Z"), Qt::ISODateWithMs);
        {
            Preferences prefs(m_path);
            prefs.setBool(QStringLiteral("b"), true);
            prefs.setInteger(QStringLiteral("i"), Q_INT64_C(9007199254740993)); // beyond a double's exact range
            prefs.setDouble(QStringLiteral("d"), 2.5);
            prefs.setString(QStringLiteral("s"), QStringLiteral("yes"));
            prefs.setData(QStringLiteral("data"), QByteArray("[{\"id\":\"darkMode\"}]\0\xff", 22));
            prefs.setDate(QStringLiteral("date"), when);
        }
        Preferences reread(m_path);
        QCOMPARE(reread.boolValue(QStringLiteral("b")), std::optional<bool>(true));
        QCOMPARE(reread.integerValue(QStringLiteral("i")), std::optional<qint64>(Q_INT64_C(9007199254740993)));
        QCOMPARE(reread.doubleValue(QStringLiteral("d")), std::optional<double>(2.5));
        QCOMPARE(reread.stringValue(QStringLiteral("s")), std::optional<QString>(QStringLiteral("yes")));
        QCOMPARE(reread.dataValue(QStringLiteral("data")),
                 std::optional<QByteArray>(QByteArray("[{\"id\":\"darkMode\"}]\0\xff", 22)));
        QCOMPARE(reread.dateValue(QStringLiteral("date")), std::optional<QDateTime>(when));
    }

    void gettersAnswerOnlyForTheirOwnType()
    {
        Preferences prefs;
        prefs.setString(QStringLiteral("flag"), QStringLiteral("yes"));
        prefs.setInteger(QStringLiteral("count"), 1);
        prefs.setBool(QStringLiteral("on"), true);
        QCOMPARE(prefs.boolValue(QStringLiteral("flag")), std::nullopt);
        QCOMPARE(prefs.boolValue(QStringLiteral("count")), std::nullopt);
        QCOMPARE(prefs.integerValue(QStringLiteral("on")), std::nullopt);
        QCOMPARE(prefs.stringValue(QStringLiteral("count")), std::nullopt);
        QCOMPARE(prefs.dataValue(QStringLiteral("flag")), std::nullopt);
        QCOMPARE(prefs.doubleValue(QStringLiteral("count")), std::optional<double>(1.0));
        QCOMPARE(prefs.boolValue(QStringLiteral("missing")), std::nullopt);
    }

    void changeSignalOnlyForRealChanges()
    {
        Preferences prefs;
        QSignalSpy spy(&prefs, &Preferences::valueChanged);
        prefs.setInteger(QStringLiteral("stats.flipCount"), 1);
        prefs.setInteger(QStringLiteral("stats.flipCount"), 1);
        prefs.setBool(QStringLiteral("stats.flipCount"), true); // same key, new type: a change
        prefs.remove(QStringLiteral("absent"));
        prefs.remove(QStringLiteral("stats.flipCount"));
        QCOMPARE(spy.count(), 3);
        for (const auto &args : spy)
            QCOMPARE(args.at(0).toString(), QStringLiteral("stats.flipCount"));
    }

    void unreadableFileIsKeptAside()
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{ not json");
        }
        Preferences prefs(m_path);
        QVERIFY(!prefs.contains(QStringLiteral("anything")));
        prefs.setBool(QStringLiteral("onboarding.completed.v1"), true);

        QFile aside(m_path + QStringLiteral(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{ not json"));
        QCOMPARE(Preferences(m_path).boolValue(QStringLiteral("onboarding.completed.v1")), std::optional<bool>(true));
    }

    void aValueWithTheWrongTagIsSkippedNotMisread()
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"version":1,"values":{"a":{"bool":"yes"},"b":{"bool":false},"c":{"data":"!!"}}})");
        }
        Preferences prefs(m_path);
        QVERIFY(!prefs.contains(QStringLiteral("a")));
        QCOMPARE(prefs.boolValue(QStringLiteral("b")), std::optional<bool>(false));
        QVERIFY(!prefs.contains(QStringLiteral("c")));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

VARNELO_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
