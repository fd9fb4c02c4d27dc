#include "support/ProcessState.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>

// The real application, launched again while it runs: the later launch hands over and
// ends cleanly, every time, and leaves no crash report behind.
class TestSecondLaunch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_profile = std::make_unique<QTemporaryDir>();
        QVERIFY(m_profile->isValid());
        for (const char *folder : {"home", "config/varnelo", "state", "cache", "data", "run"})
            QVERIFY(QDir(m_profile->path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A returning user: no onboarding window.
        QFile preferences(path("config/varnelo/preferences.json"));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        preferences.write(R"({"version": 1, "values": {"onboarding.completed.v1": {"bool": true}}})");
    }

    void cleanup()
    {
        if (m_first.state() != QProcess::NotRunning) {
            m_first.kill();
            m_first.waitForFinished(10000);
        }
        m_profile.reset();
    }

    // Without a session bus the bus attempt ends at once, so a launch that hands over
    // ends while that attempt's answer could be on its way: the moment a late answer to
    // an application already gone would crash it. Many launches, since it is a race.
    void laterLaunchesHandOverAndEndCleanly()
    {
        const QProcessEnvironment environment = profileEnvironment();
        startFirst(environment);
        QVERIFY(m_first.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("ready")), 30000);

        // Launched a round at a time, side by side: each one's threads then compete for the
        // processors, which is when the race shows.
        for (int round = 0; round < 8; ++round) {
            std::vector<std::unique_ptr<QProcess>> later;
            for (int launch = 0; launch < 12; ++launch) {
                later.push_back(std::make_unique<QProcess>());
                later.back()->setProcessEnvironment(environment);
                later.back()->start(QStringLiteral(VARNELO_APP), {});
            }
            for (const std::unique_ptr<QProcess> &launch : later) {
                QVERIFY(launch->waitForFinished(30000));
                QVERIFY2(launch->exitStatus() == QProcess::NormalExit && launch->exitCode() == 0,
                         qPrintable(QStringLiteral("a launch in round %1 ended with status %2, code %3: %4")
                                        .arg(round)
                                        .arg(int(launch->exitStatus()))
                                        .arg(launch->exitCode())
                                        .arg(QString::fromUtf8(launch->readAllStandardError()))));
            }
        }
        QVERIFY(m_first.state() == QProcess::Running);

        QSignalSpy finished(&m_first, &QProcess::finished);
        QCOMPARE(::kill(pid_t(m_first.processId()), SIGTERM), 0);
        QVERIFY(finished.wait(20000));
        QCOMPARE(m_first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QDir(path("state/varnelo/CrashReports")).entryList(QDir::Files), QStringList());
    }

    // A launch beside an instance that is stopped (its queue still takes the connection)
    // learns that nobody took its request: it says so and ends with a failure, rather than
    // ending as if the panel were on its way. The stopped instance keeps its name, and
    // answers the next launch once it runs again.
    void aLaunchBesideAStoppedInstanceSaysItCouldNotHandOver()
    {
        const QProcessEnvironment environment = profileEnvironment();
        startFirst(environment);
        QVERIFY(m_first.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("ready")), 30000);
        const auto first = pid_t(m_first.processId());
        QCOMPARE(::kill(first, SIGSTOP), 0);
        const auto resume = qScopeGuard([first] { ::kill(first, SIGCONT); });
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState::of(first), 'T', 10000);

        QProcess later;
        later.setProcessEnvironment(environment);
        later.start(QStringLiteral(VARNELO_APP), {});
        QVERIFY(later.waitForFinished(60000));
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 1);
        QVERIFY2(later.readAllStandardError().contains(
                     "Varnelo is already running but did not answer, so its panel could not be opened."),
                 "nothing said on standard error");

        // Running again, it still holds the name and answers the next launch.
        QCOMPARE(::kill(first, SIGCONT), 0);
        QProcess next;
        next.setProcessEnvironment(environment);
        next.start(QStringLiteral(VARNELO_APP), {});
        QVERIFY(next.waitForFinished(60000));
        QCOMPARE(next.exitStatus(), QProcess::NormalExit);
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(m_first.state() == QProcess::Running);
    }

private:
    // The app that later launches meet; ready once it writes its ready file.
    void startFirst(const QProcessEnvironment &environment)
    {
        m_first.setProcessEnvironment(environment);
        m_first.setStandardOutputFile(QProcess::nullDevice());
        m_first.setStandardErrorFile(QProcess::nullDevice());
        m_first.start(QStringLiteral(VARNELO_APP), {});
    }

    [[nodiscard]] QString path(const char *name) const { return m_profile->filePath(QString::fromLatin1(name)); }

    [[nodiscard]] QProcessEnvironment profileEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("HOME"), path("home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VARNELO_READY_FILE"), path("ready"));
        return environment;
    }

    std::unique_ptr<QTemporaryDir> m_profile;
    QProcess m_first;
};

VARNELO_TEST_MAIN(TestSecondLaunch)
#include "tst_secondlaunch.moc"
