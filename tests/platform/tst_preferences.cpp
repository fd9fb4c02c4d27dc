/*
 * Checks the JSON-file preferences store: typed values, change signals, and how it treats files
 * and values it cannot read. The files it reads use a top-level object with "version" 1 and a
 * "values" object whose entries each hold one type tag, such as {"bool": false}. Each test works
 * on a preferences.json inside a subfolder of one temporary directory. Tests write raw files with
 * write() and inspect what the store saved with read(). A file that is not valid JSON, or not this
 * layout, is expected to be renamed aside with a numbered suffix and never overwritten. Values it
 * cannot read are expected to be kept in their stored form. cleanup undoes any immutable flag or
 * folder permission a test set, then removes the subfolder, so the next test starts with no file.
 */
#include "platform/Preferences.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <utility>

#include <unistd.h>

class TestPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The subfolder is not created here; the store creates it when it saves, and tests writing
        // raw files create it through write().
        m_path = m_dir.filePath(QStringLiteral("varnelo/preferences.json"));
        QFile::remove(m_path);
    }

    void typesSurviveARestart()
    {
        const QDateTime when = QDateTime::fromString(QStringLiteral("2026-12-14T05:20:06.123Z"), Qt::ISODateWithMs);
        {
            // The block ends the first instance before the second reads the file, so every value
            // must have reached disk.
            Preferences prefs(m_path);
            prefs.setBool(QStringLiteral("b"), true);
            prefs.setInteger(QStringLiteral("i"), Q_INT64_C(9007199254740993)); // beyond a double's exact range
            prefs.setDouble(QStringLiteral("d"), 2.5);
            prefs.setString(QStringLiteral("s"), QStringLiteral("yes"));
            // The explicit length keeps the embedded NUL and the 0xff byte, which is not UTF-8
            // text, so the value must round-trip as raw bytes.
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

    // A getter gives nullopt for a key of another type, with no conversion: the string "yes" and
    // the integer 1 are not booleans. The one widening allowed is doubleValue reading the integer
    // 1 as 1.0.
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

    // The count traced: the first setInteger signals (1), the identical repeat does not, setBool
    // on the same key changes the type (2), removing an absent key does not, and removing the
    // existing key does (3).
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
        // Raw text that does not parse: the store starts empty, and after a set the original bytes
        // sit unchanged in the ".unreadable" file, while the main file holds the new value.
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
            // "a" has a string under the bool tag and "c" has data that cannot be read as data.
            // Both are left out, so contains is false, while "b" still loads.
            file.write(R"({"version":1,"values":{"a":{"bool":"yes"},"b":{"bool":false},"c":{"data":"!!"}}})");
        }
        Preferences prefs(m_path);
        QVERIFY(!prefs.contains(QStringLiteral("a")));
        QCOMPARE(prefs.boolValue(QStringLiteral("b")), std::optional<bool>(false));
        QVERIFY(!prefs.contains(QStringLiteral("c")));
    }

    // Valid JSON that is not our layout is kept aside like an unreadable file, never
    // read as empty and overwritten.
    void aFileOfAnotherShapeIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("an array") << QByteArray(R"([1,2,3])");
        QTest::newRow("another program's object") << QByteArray(R"({"theme":"dark"})");
        QTest::newRow("a newer version") << QByteArray(R"({"version":2,"values":{"a":{"bool":true}}})");
        QTest::newRow("no version") << QByteArray(R"({"values":{"a":{"bool":true}}})");
        QTest::newRow("values not an object") << QByteArray(R"({"version":1,"values":[]})");
    }
    // Whatever the shape, the aside copy must match the written bytes exactly and the new file
    // must read back.
    void aFileOfAnotherShapeIsKeptAside()
    {
        QFETCH(QByteArray, contents);
        write(contents);
        Preferences prefs(m_path);
        QVERIFY(!prefs.contains(QStringLiteral("a")));
        prefs.setBool(QStringLiteral("onboarding.completed.v1"), true);

        QCOMPARE(read(m_path + QStringLiteral(".unreadable")), contents);
        QCOMPARE(Preferences(m_path).boolValue(QStringLiteral("onboarding.completed.v1")), std::optional<bool>(true));
    }

    // Each new bad file takes the next free suffix, so earlier copies survive: ".unreadable", then
    // "-2", then "-3". The third instance only opens and closes, so a set is not needed for the
    // move.
    void aSecondBadFileKeepsTheFirst()
    {
        write("{ first");
        Preferences(m_path).setBool(QStringLiteral("a"), true);
        write("{ second");
        Preferences(m_path).setBool(QStringLiteral("a"), true);
        write("[\"third\"]");
        {
            Preferences third(m_path);
        }

        QCOMPARE(read(m_path + QStringLiteral(".unreadable")), QByteArray("{ first"));
        QCOMPARE(read(m_path + QStringLiteral(".unreadable-2")), QByteArray("{ second"));
        QCOMPARE(read(m_path + QStringLiteral(".unreadable-3")), QByteArray("[\"third\"]"));
    }

    // A file that cannot be moved aside is left as it is, and the log says so.
    void aFileThatCannotBeMovedIsLeftAlone()
    {
        write("{ not json");
        const QString folder = QFileInfo(m_path).absolutePath();
        // The owner cannot rename in a read-only folder; the superuser not an immutable file.
        const bool superuser = ::geteuid() == 0;
        // A superuser can rename inside a read-only folder, so only an immutable file blocks the
        // move there. The test is skipped when chattr cannot set the flag.
        if (superuser) {
            if (!run(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}))
                QSKIP("The file system here cannot make a file immutable.");
            // Recorded so cleanup clears the flag even if a check below fails.
            m_immutable = m_path;
        } else {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            m_readOnlyFolder = folder;
        }

        // The exact warning must be logged. The value still reads back in memory, but the file
        // stays byte for byte as written and no aside copy appears.
        QTest::ignoreMessage(QtWarningMsg, "Preferences file is not valid JSON and couldn't be moved aside; leaving "
                                           "it as it is and saving no changes this run.");
        {
            Preferences prefs(m_path);
            prefs.setBool(QStringLiteral("a"), true);
            QCOMPARE(prefs.boolValue(QStringLiteral("a")), std::optional<bool>(true));
        }
        QCOMPARE(read(m_path), QByteArray("{ not json"));
        QVERIFY(!QFileInfo::exists(m_path + QStringLiteral(".unreadable")));
    }

    // A value whose tag or data cannot be read keeps its stored form until it is set.
    void anUnreadableValueKeepsItsStoredForm()
    {
        // "c" has data that cannot be read and "d" has an unknown tag. Setting "b" must rewrite
        // the file without touching either stored form.
        write(R"({"version":1,"values":{"c":{"data":"!!"},"d":{"colour":"red"},"b":{"bool":false}}})");
        {
            Preferences prefs(m_path);
            QVERIFY(prefs.holdsUnreadable(QStringLiteral("c")));
            QVERIFY(prefs.holdsUnreadable(QStringLiteral("d")));
            QVERIFY(!prefs.holdsUnreadable(QStringLiteral("b")));
            prefs.setBool(QStringLiteral("b"), true);
        }
        const QJsonObject values =
            QJsonDocument::fromJson(read(m_path)).object().value(QLatin1String("values")).toObject();
        QCOMPARE(values.value(QLatin1String("c")).toObject(),
                 (QJsonObject{{QStringLiteral("data"), QStringLiteral("!!")}}));
        QCOMPARE(values.value(QLatin1String("d")).toObject(),
                 (QJsonObject{{QStringLiteral("colour"), QStringLiteral("red")}}));

        Preferences prefs(m_path);
        QCOMPARE(prefs.boolValue(QStringLiteral("b")), std::optional<bool>(true));
        // Setting "c" replaces the stored form and removing "d" drops it; both stop counting as
        // unreadable, and the reread confirms this on disk.
        prefs.setData(QStringLiteral("c"), QByteArray("fresh"));
        prefs.remove(QStringLiteral("d"));
        QVERIFY(!prefs.holdsUnreadable(QStringLiteral("c")));
        QVERIFY(!prefs.holdsUnreadable(QStringLiteral("d")));
        const Preferences reread(m_path);
        QCOMPARE(reread.dataValue(QStringLiteral("c")), std::optional<QByteArray>("fresh"));
        QVERIFY(!reread.holdsUnreadable(QStringLiteral("d")));
        QVERIFY(!reread.contains(QStringLiteral("d")));
    }

    // Values not in the one-tag form (another program's edit, a hand-written note) are
    // kept as stored through later writes of other keys, and each is logged once.
    void aValueOutsideTheTaggedFormIsKept_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("bare string") << QByteArray(R"("W3sia2luZCI6ImRhcmtNb2RlIn1d")");
        QTest::newRow("tag with a note") << QByteArray(R"({"string":"codes","note":"x"})");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("array") << QByteArray(R"([{"bool":true}])");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("null") << QByteArray("null");
    }
    void aValueOutsideTheTaggedFormIsKept()
    {
        QFETCH(QByteArray, stored);
        // The stored text is spliced in raw so that each form, including a bare number or null,
        // sits directly under the key.
        write(R"({"version":1,"values":{"switchConfigs.v1":)" + stored + R"(,"b":{"bool":false}}})");
        // QJsonDocument holds only an object or an array, so the text is wrapped in an array to
        // parse scalars such as 42 and null.
        const QJsonValue expected = QJsonDocument::fromJson("[" + stored + "]").array().at(0);
        // The warning must name the key. It is expected once for this load and again at the reload
        // below.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unreadable.*switchConfigs\\.v1")));
        {
            Preferences prefs(m_path);
            QVERIFY(prefs.holdsUnreadable(QStringLiteral("switchConfigs.v1")));
            // An unreadable entry counts as held but not contained, so getters behave as if the
            // key were missing.
            QVERIFY(!prefs.contains(QStringLiteral("switchConfigs.v1")));
            prefs.setBool(QStringLiteral("b"), true);
            prefs.setString(QStringLiteral("c"), QStringLiteral("later"));
        }
        QCOMPARE(QJsonDocument::fromJson(read(m_path))
                     .object()
                     .value(QLatin1String("values"))
                     .toObject()
                     .value(QLatin1String("switchConfigs.v1")),
                 expected);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unreadable.*switchConfigs\\.v1")));
        const Preferences reread(m_path);
        QVERIFY(reread.holdsUnreadable(QStringLiteral("switchConfigs.v1")));
        QCOMPARE(reread.boolValue(QStringLiteral("b")), std::optional<bool>(true));
    }

    // Keys beside "version" and "values" (a newer Varnelo's, a note of the user's) stay
    // through writes, as they were.
    void keysBesideTheValuesAreKept()
    {
        // "note" and "sync" are unknown top-level keys. After a set, a remove and another set they
        // must come back unchanged, with "version" still 1.
        write(R"({"note":"work laptop","version":1,"sync":{"peers":["a",2]},"values":{"b":{"bool":false}}})");
        {
            Preferences prefs(m_path);
            prefs.setBool(QStringLiteral("b"), true);
            prefs.remove(QStringLiteral("b"));
            prefs.setString(QStringLiteral("c"), QStringLiteral("later"));
        }
        const QJsonObject root = QJsonDocument::fromJson(read(m_path)).object();
        QCOMPARE(root.value(QLatin1String("note")), QJsonValue(QStringLiteral("work laptop")));
        QCOMPARE(root.value(QLatin1String("sync")).toObject(),
                 (QJsonObject{{QStringLiteral("peers"), QJsonArray{QStringLiteral("a"), 2}}}));
        QCOMPARE(root.value(QLatin1String("version")), QJsonValue(1));
        const Preferences reread(m_path);
        QCOMPARE(reread.stringValue(QStringLiteral("c")), std::optional<QString>(QStringLiteral("later")));
        QVERIFY(!reread.contains(QStringLiteral("b")));
    }

    void cleanup()
    {
        // std::exchange clears the member while using it, so the next test does not undo the
        // change again. The flag and permissions are restored first because the removal below
        // cannot delete an immutable file or empty a read-only folder.
        if (!m_immutable.isEmpty())
            run(QStringLiteral("chattr"), {QStringLiteral("-i"), std::exchange(m_immutable, QString())});
        if (!m_readOnlyFolder.isEmpty())
            QFile::setPermissions(std::exchange(m_readOnlyFolder, QString()),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(QFileInfo(m_path).absolutePath()).removeRecursively();
    }

private:
    // Creates the folder first, since cleanup deletes it after every test, and truncates any
    // earlier contents.
    void write(const QByteArray &contents)
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // "<missing>" stands in for an absent file, so comparisons against expected contents fail
        // instead of matching an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // True only if the program started, finished within waitForFinished's default wait, exited
    // normally and returned code 0.
    static bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // One temporary directory serves the whole test object; only its subfolder is removed between
    // tests.
    QTemporaryDir m_dir;
    QString m_path;
    // Empty unless a test set the immutable flag or made the folder read-only; cleanup reads both
    // to know what to undo.
    QString m_immutable;
    QString m_readOnlyFolder;
};

VARNELO_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
