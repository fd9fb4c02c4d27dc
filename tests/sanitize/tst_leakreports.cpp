#include "support/TestMain.h"

#include <QProcess>

// The sanitized suite's leak suppressions name only what Qt keeps: a leak of an object of
// ours is reported wherever it was made (built by QML, made by a method QML called, made
// while handling an event), and the images Qt Quick keeps for the process are not.
class TestLeakReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leaksOfOursAreReported_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("inReport");

        // Each report names the frame that leaked and the library a suppression once named
        // whole, through which the leak's stack passes.
        QTest::newRow("built by QML") << QStringLiteral("component")
                                      << QStringList{QStringLiteral("in leakFromComponent "),
                                                     QStringLiteral("QQmlComponent::create")};
        QTest::newRow("made by a method QML called")
            << QStringLiteral("invokable") << QStringList{QStringLiteral("in make "), QStringLiteral("libQt6Qml.so")};
        QTest::newRow("made while handling an event")
            << QStringLiteral("event")
            << QStringList{QStringLiteral("in leakFromEvent "), QStringLiteral("g_main_context_dispatch")};
    }

    void leaksOfOursAreReported()
    {
        QFETCH(QString, way);
        QFETCH(QStringList, inReport);

        const auto [ended, report] = run(way);
        QVERIFY2(!ended, "the leak was not reported");
        QVERIFY2(report.contains(QLatin1String("ERROR: LeakSanitizer: detected memory leaks")), qPrintable(report));
        for (const QString &part : inReport)
            QVERIFY2(report.contains(part), qPrintable(QStringLiteral("no %1 in:\n%2").arg(part, report)));
    }

    void imagesQtQuickKeepsAreNotReported()
    {
        const auto [ended, report] = run(QStringLiteral("image"));
        QVERIFY2(!report.contains(QLatin1String("LeakSanitizer")), qPrintable(report));
        QVERIFY2(ended, qPrintable(report));
    }

private:
    struct Outcome {
        bool endedCleanly = false;
        QString report;
    };

    static Outcome run(const QString &way)
    {
        QProcess leaker;
        leaker.start(QStringLiteral(QML_LEAKER), {way});
        if (!leaker.waitForFinished(-1))
            return {false, leaker.errorString()};
        return {leaker.exitStatus() == QProcess::NormalExit && leaker.exitCode() == 0,
                QString::fromLocal8Bit(leaker.readAllStandardError())};
    }
};

VARNELO_TEST_MAIN(TestLeakReports)
#include "tst_leakreports.moc"
