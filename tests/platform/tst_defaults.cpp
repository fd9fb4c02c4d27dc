/*
 * Tests the macOS defaults helpers. DefaultsCLI::writeBool and killall run fake tools installed
 * through ToolPaths. The tests check the exact arguments, how a write failure becomes a UserError
 * naming the domain and key, that launch errors pass through, and that killall swallows every
 * failure. DefaultsReader is driven through a FakePreferenceDomains installed as the preference
 * source, to pin down which stored values readBool and readString accept. cleanup resets both the
 * tool paths and the installed source.
 */
#include "platform/PreferenceDomains.h"
#include "platform/ProcessRunner.h"
#include "platform/UserError.h"
#include "platform/mac/DefaultsCLI.h"
#include "platform/mac/DefaultsReader.h"
#include "support/FakeExecutable.h"
#include "support/FakePreferenceDomains.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QDateTime>

namespace {

// Wait bound for a task to finish. The hanging killall row relies on the tool's own ten-second
// limit ending the run first.
constexpr int hangLimitMs = 20000;

const QString finder = QStringLiteral("com.apple.finder");
const QString createDesktop = QStringLiteral("CreateDesktop");

// Boolean expectations as text, so a table row can say "none".
QString describe(std::optional<bool> value)
{
    return value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none");
}

} // namespace

class TestDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ToolPaths::reset();
        // Installing nullptr removes the fake source, so the next test reads without it.
        PreferenceDomains::install(nullptr);
    }

    void writeBoolRunsDefaultsWrite_data()
    {
        QTest::addColumn<bool>("value");
        QTest::addColumn<QString>("arguments");
        QTest::newRow("true") << true << "[write][com.apple.finder][CreateDesktop][-bool][true]";
        QTest::newRow("false") << false << "[write][com.apple.finder][CreateDesktop][-bool][false]";
    }
    void writeBoolRunsDefaultsWrite()
    {
        QFETCH(bool, value);
        // Each argument is logged as [arg]. The echoed line must not stop the write from counting
        // as success.
        FakeExecutable fake(QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$FAKE_LOG\"; done\n"
                                           "echo 'ignored output'"));
        fake.installAs(ToolPaths::Tool::Defaults);
        const auto run = startTask(DefaultsCLI::writeBool(finder, createDesktop, value));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        // -bool and then true or false follow the domain and key, each as a separate argument.
        QTEST(fake.log(), "arguments");
    }

    void writeBoolFailureNamesDomainAndKey()
    {
        // Stderr is trimmed of the leading line break and the surrounding blanks before it is
        // appended after the domain and key.
        FakeExecutable fake(QStringLiteral("printf '\\n  Could not write domain com.apple.finder; exiting \\n' >&2\n"
                                           "exit 1"));
        fake.installAs(ToolPaths::Tool::Defaults);
        const auto run = startTask(DefaultsCLI::writeBool(finder, createDesktop, false));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        const auto error = run->errorAs<UserError>();
        QVERIFY2(error, run->errorText().constData());
        QCOMPARE(error->message(), QStringLiteral("Couldn't write com.apple.finder CreateDesktop: "
                                                  "Could not write domain com.apple.finder; exiting"));
        // A write failure offers no recovery step.
        QCOMPARE(error->recovery(), std::nullopt);
    }

    void writeBoolPassesLaunchErrorsOn()
    {
        ToolPaths::setPath(ToolPaths::Tool::Defaults, QStringLiteral("/nonexistent/defaults"));
        const auto run = startTask(DefaultsCLI::writeBool(finder, createDesktop, true));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        // The error is not rewrapped as a UserError: the launch error type reaches the caller as
        // it is.
        QVERIFY2(run->errorAs<ProcessRunner::LaunchError>(), run->errorText().constData());
    }

    // The hanging tool runs into killall's ten-second limit.
    void killallIgnoresEveryFailure_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("failing") << "echo 'No matching processes belonging to you were found' >&2; exit 1";
        // An empty script means no fake: the tool path points at a missing file instead.
        QTest::newRow("missing") << "";
        QTest::newRow("hanging") << "sleep 1000";
    }
    void killallIgnoresEveryFailure()
    {
        QFETCH(QString, script);
        // Kept in an optional, so the missing-tool row can skip creating a fake. Emplacing keeps
        // the fake alive through the run.
        std::optional<FakeExecutable> fake;
        if (script.isEmpty()) {
            ToolPaths::setPath(ToolPaths::Tool::Killall, QStringLiteral("/nonexistent/killall"));
        } else {
            fake.emplace(QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$FAKE_LOG\"; done\n") + script);
            fake->installAs(ToolPaths::Tool::Killall);
        }
        const auto run = startTask(DefaultsCLI::killall(QStringLiteral("Finder")));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        // Every row, including the one whose launch fails, must finish with a value, not an error.
        QVERIFY2(run->value, run->errorText().constData());
        // Only the process name is passed, with no other arguments.
        if (fake)
            QCOMPARE(fake->log(), QStringLiteral("[Finder]"));
    }

    void readBoolAndReadStringRules_data()
    {
        // A stored value of nullopt means the key is absent. An asString of nullopt means
        // readString returns nothing.
        QTest::addColumn<std::optional<QVariant>>("stored");
        QTest::addColumn<QString>("asBool");
        QTest::addColumn<std::optional<QString>>("asString");
        const auto text = [](const char *value) { return std::optional<QVariant>(QString::fromUtf8(value)); };
        const auto some = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };

        QTest::newRow("absent") << std::optional<QVariant>() << "none" << std::optional<QString>();
        QTest::newRow("stored true") << std::optional<QVariant>(true) << "true" << std::optional<QString>();
        QTest::newRow("stored false") << std::optional<QVariant>(false) << "false" << std::optional<QString>();
        // Numbers read true when nonzero, including -1 and 0.5; 0 and 0.0 read false. readString
        // returns nothing for any of them.
        QTest::newRow("number 2") << std::optional<QVariant>(2) << "true" << std::optional<QString>();
        QTest::newRow("number -1") << std::optional<QVariant>(qint64(-1)) << "true" << std::optional<QString>();
        QTest::newRow("number 0") << std::optional<QVariant>(0) << "false" << std::optional<QString>();
        QTest::newRow("number 0.5") << std::optional<QVariant>(0.5) << "true" << std::optional<QString>();
        QTest::newRow("number 0.0") << std::optional<QVariant>(0.0) << "false" << std::optional<QString>();
        // Among strings, yes, YES, True and 1 read true, while NO, false and 0 read false.
        // Anything else reads none, even ' yes', 'true\n' or '2'. readString returns every string
        // unchanged.
        QTest::newRow("yes") << text("yes") << "true" << some("yes");
        QTest::newRow("YES") << text("YES") << "true" << some("YES");
        QTest::newRow("True") << text("True") << "true" << some("True");
        QTest::newRow("1") << text("1") << "true" << some("1");
        QTest::newRow("NO") << text("NO") << "false" << some("NO");
        QTest::newRow("false") << text("false") << "false" << some("false");
        QTest::newRow("0") << text("0") << "false" << some("0");
        QTest::newRow("leading blank") << text(" yes") << "none" << some(" yes");
        QTest::newRow("trailing line break") << text("true\n") << "none" << some("true\n");
        QTest::newRow("other word") << text("on") << "none" << some("on");
        QTest::newRow("number as text 2") << text("2") << "none" << some("2");
        QTest::newRow("empty string") << text("") << "none" << some("");
        // Data and dates are neither kind: both reads return nothing, even for bytes spelling yes.
        QTest::newRow("data") << std::optional<QVariant>(QByteArray("yes")) << "none" << std::optional<QString>();
        QTest::newRow("date") << std::optional<QVariant>(QDateTime::fromSecsSinceEpoch(0)) << "none"
                              << std::optional<QString>();
    }
    void readBoolAndReadStringRules()
    {
        QFETCH(std::optional<QVariant>, stored);
        auto domains = std::make_shared<FakePreferenceDomains>();
        // For the absent row nothing is set, so the fake holds no entry for the key.
        if (stored)
            domains->set(finder, createDesktop, *stored);
        PreferenceDomains::install(domains);

        // Two reads, each recorded by the fake as domain/key.
        QTEST(describe(DefaultsReader::readBool(finder, createDesktop)), "asBool");
        QTEST(DefaultsReader::readString(finder, createDesktop), "asString");
        // Every read asks the source afresh, with the domain and key it was given.
        QCOMPARE(domains->asked, QStringList(2, finder + "/" + createDesktop));
    }

    // With no fake installed, reads of the global domain and of Finder's key must all come back
    // empty.
    void thisPlatformHasNoOtherApplicationsDomains()
    {
        QCOMPARE(DefaultsReader::readBool(DefaultsReader::globalDomain, QStringLiteral("AppleInterfaceStyle")),
                 std::nullopt);
        QCOMPARE(DefaultsReader::readString(DefaultsReader::globalDomain, QStringLiteral("AppleInterfaceStyle")),
                 std::nullopt);
        QCOMPARE(DefaultsReader::readBool(finder, createDesktop), std::nullopt);
    }
};

VARNELO_TEST_MAIN(TestDefaults)
#include "tst_defaults.moc"
