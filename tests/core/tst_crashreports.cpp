/*
 * Tests the launch check, in which CrashReporter scans a reports folder for files newer than a
 * date kept in Preferences and offers the newest through a presenter. It also tests the alert
 * texts and mail drafts, mailto encoding, and composing through xdg-email, with its fallback to
 * the URL handler and a file-manager reveal over D-Bus. init gives each test a fresh temporary
 * folder, preferences, presenter and fake URL handler. A private bus connection registered once in
 * initTestCase answers the file manager's ShowItems calls. Report files are dated by their
 * modification times relative to kRemembered, and a FakeClock fixes the check's notion of now. Two
 * tests start real child processes to see that a genuine crash writes a report and that a
 * platform-plugin failure writes none.
 */
#include "core/AlertCrashReportPresenter.h"
#include "core/AppLinks.h"
#include "core/CrashReportWriter.h"
#include "core/CrashReporter.h"
#include "core/SupportContact.h"
#include "platform/Preferences.h"
#include "platform/SystemClock.h"
#include "support/FakeClock.h"
#include "support/FakeExecutable.h"
#include "support/FakeLauncher.h"
#include "support/LaunchRecorder.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <csignal>

namespace {

// Records each path it is asked about or told to send. answer sets what askToSend returns, and
// onAsk, when set, runs during the question so a test can look at state while the alert would be
// open.
class FakePresenter : public CrashReportPresenting
{
public:
    bool askToSend(const QString &reportPath) override
    {
        asked << reportPath;
        if (onAsk)
            onAsk();
        return answer;
    }
    void send(const QString &reportPath) override { sent << reportPath; }

    // False unless a test sets it, so by default every question is answered "Not Now".
    bool answer = false;
    std::function<void()> onAsk;
    QStringList asked;
    QStringList sent;
};

// The application's presenter with the alert answered "Send Report…".
class SendingAlertPresenter : public AlertCrashReportPresenter
{
public:
    // Answers yes without showing anything, so the inherited send path runs against whatever
    // xdg-email the test installed.
    bool askToSend(const QString &) override { return true; }
};

// Answers the file manager's "show these items" call on the test's private bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Every URI passed to ShowItems since init cleared the list; tests compare it with the single
    // file URL of the attached report.
    QStringList shown;
public Q_SLOTS:
    // Exported through ExportAllSlots, so the D-Bus method name is the slot name; only the URIs
    // are kept.
    void ShowItems(const QStringList &uris, const QString &startupId) { shown << uris; }
};

// Writes every argument it receives, each ended by a zero byte, then exits with the
// given status.
QString argumentLoggingScript(int exitCode)
{
    // QString::arg puts the status into the last line, so argumentLoggingScript(3) ends with "exit
    // 3".
    return QStringLiteral("for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '$FAKE_LOG'\nexit %1\n").arg(exitCode);
}

QStringList loggedArguments(const FakeExecutable &fake)
{
    // Zero bytes separate the arguments, so a log holding a, zero, b, zero splits into a, b and a
    // trailing empty piece; arguments with spaces or newlines survive whole.
    QStringList arguments = fake.log().split(QLatin1Char('\0'));
    // Drops only the empty piece after the final separator; an empty log splits into one empty
    // piece, which is removed to give an empty list.
    if (!arguments.isEmpty() && arguments.constLast().isEmpty())
        arguments.removeLast();
    return arguments;
}

// The checked-through date most tests store; report times and clock readings are given as seconds
// before or after it.
const QDateTime kRemembered = QDateTime::fromString(QStringLiteral("2025-03-10T08:00:00.000Z"), Qt::ISODateWithMs);

} // namespace

class TestCrashReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A named connection of its own, which cleanupTestCase disconnects by the same name.
        m_fileManagerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fileManager"));
        QVERIFY2(m_fileManagerBus.isConnected(), "needs a session bus (run under dbus-run-session)");
        QVERIFY(m_fileManagerBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                                                QDBusConnection::ExportAllSlots));
        // Owning this well-known name lets the compose path's ShowItems call reach m_fileManager;
        // the suite stops here if the name cannot be taken.
        QVERIFY(m_fileManagerBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    void cleanupTestCase() { QDBusConnection::disconnectFromBus(QStringLiteral("fileManager")); }

    void init()
    {
        // Replacing the pointer removes the previous test's directory, so report files and fake
        // tools never carry over between tests.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_reports = m_dir->filePath(QStringLiteral("CrashReports"));
        QVERIFY(QDir().mkpath(m_reports));
        m_preferences = std::make_unique<Preferences>();
        // Assignment resets the recorded paths, the answer and onAsk, because the presenter is
        // held by value.
        m_presenter = FakePresenter();
        // The desktop's URL handler, which takes the mailto address.
        m_mailClient = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), 0);
        // Points the XdgOpen tool at a fake exiting with status 0, which tests replace when they
        // need the handler to fail.
        m_mailClient->installAs(ToolPaths::Tool::XdgOpen);
        m_fileManager.shown.clear();
    }

    void cleanup()
    {
        // Lets a compose still waiting for its tool finish before the next test looks.
        QTRY_VERIFY(pendingComposeCount() == 0);
        // Runs after the wait above, so tool paths are reset only once no compose is still
        // running.
        ToolPaths::reset();
    }

    void firstLaunchRemembersNowAndOffersNothing_data()
    {
        QTest::addColumn<bool>("keyHoldsText");
        QTest::newRow("no key") << false;
        QTest::newRow("key holds something else") << true;
    }
    // Whether the key is absent or holds text that is not a stored date, the check counts it as a
    // first launch.
    void firstLaunchRemembersNowAndOffersNothing()
    {
        QFETCH(bool, keyHoldsText);
        if (keyHoldsText)
            m_preferences->setString(CrashReporter::checkedThroughKey, QStringLiteral("2020-01-01"));
        writeReport(QStringLiteral("Varnelo-2025-03-01-120000.crash"), kRemembered.addDays(-1));
        writeReport(QStringLiteral("Varnelo-2025-03-10-120000.ips"), kRemembered.addSecs(60));

        // Reports dated one day before and 60 seconds after kRemembered exist, and the clock reads
        // kRemembered plus 3600 s; neither report is offered, and the key becomes kRemembered plus
        // 3600 s.
        check(kRemembered.addSecs(3600));

        QCOMPARE(m_presenter.asked, QStringList());
        QCOMPARE(m_preferences->dateValue(CrashReporter::checkedThroughKey),
                 std::optional<QDateTime>(kRemembered.addSecs(3600)));
    }

    void offersTheNewestReportWrittenSinceTheLastCheck_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("secondsAfterRemembered");
        QTest::addColumn<QString>("offered");

        // The cut-off is strict: a report modified exactly at the stored date counts as already
        // checked, and one a second later counts as new.
        QTest::newRow("written exactly at the remembered date")
            << QStringList{"Varnelo-a.crash"} << QList<int>{0} << QString();
        QTest::newRow("one second later") << QStringList{"Varnelo-a.crash"} << QList<int>{1} << "Varnelo-a.crash";
        QTest::newRow("only older reports")
            << QStringList{"Varnelo-a.crash", "Varnelo-b.ips"} << QList<int>{-3600, -1} << QString();
        // Offsets 20 and 10 give the first name the newer time, so it wins even though the names
        // are listed in that order.
        QTest::newRow("two new: the newer wins")
            << QStringList{"Varnelo-a.ips", "Varnelo-b.crash"} << QList<int>{20, 10} << "Varnelo-a.ips";
        QTest::newRow("two new: the newer wins, other order")
            << QStringList{"Varnelo-a.crash", "Varnelo-b.ips"} << QList<int>{10, 20} << "Varnelo-b.ips";
        // On a tie in modification time, the name that sorts first wins, although it is listed
        // second.
        QTest::newRow("equal dates: the first by name")
            << QStringList{"Varnelo-b.crash", "Varnelo-a.crash"} << QList<int>{5, 5} << "Varnelo-a.crash";
        // Only the two report extensions count, matched on the whole suffix, so a longer suffix
        // after them does not qualify.
        QTest::newRow("other extension ignored")
            << QStringList{"Varnelo-a.log", "Varnelo-a.crash.txt"} << QList<int>{10, 10} << QString();
        // The prefix must match exactly, case included, and be followed by a dash; a bare name
        // with no dash and a lowercase variant are both ignored.
        QTest::newRow("other application ignored")
            << QStringList{"Other-2025.ips", "Varnelo.crash", "varnelo-a.ips"} << QList<int>{10, 10, 10} << QString();
        // Only the modification time matters, not the date in the name; the dated report is
        // offered, and the newer file with a foreign prefix cannot win.
        QTest::newRow("dated name qualifies, newer foreign file ignored")
            << QStringList{"Varnelo-2024-01-01-120000.ips", "Other-2025.crash"} << QList<int>{10, 20}
            << "Varnelo-2024-01-01-120000.ips";
    }
    void offersTheNewestReportWrittenSinceTheLastCheck()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, secondsAfterRemembered);
        QFETCH(QString, offered);
        // Names and offsets are paired by index, so each row's two lists must be the same length.
        for (qsizetype i = 0; i < names.size(); ++i)
            writeReport(names.at(i), kRemembered.addSecs(secondsAfterRemembered.at(i)));
        m_preferences->setDate(CrashReporter::checkedThroughKey, kRemembered);

        check(kRemembered.addSecs(3600));

        // An empty offered column means no question was asked; otherwise exactly one, with the
        // full path inside the reports folder.
        const QStringList expected = offered.isEmpty() ? QStringList() : QStringList{reportPath(offered)};
        QCOMPARE(m_presenter.asked, expected);
    }

    void theAnswerDecidesAndAReportIsOfferedOnce_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("Send Report") << true;
        QTest::newRow("Not Now") << false;
    }
    void theAnswerDecidesAndAReportIsOfferedOnce()
    {
        QFETCH(bool, answer);
        const QString report = writeReport(QStringLiteral("Varnelo-x.crash"), kRemembered.addSecs(30));
        m_preferences->setDate(CrashReporter::checkedThroughKey, kRemembered);
        m_presenter.answer = answer;
        // The date must already have moved when the user is asked, so quitting during
        // the alert cannot bring the same report back.
        std::optional<QDateTime> storedWhileAsking;
        m_presenter.onAsk = [&] { storedWhileAsking = m_preferences->dateValue(CrashReporter::checkedThroughKey); };

        check(kRemembered.addSecs(60));
        QCOMPARE(m_presenter.asked, QStringList{report});
        // send is called only after a yes; the report is offered either way, and the answer does
        // not stop the date from moving.
        QCOMPARE(m_presenter.sent, answer ? QStringList{report} : QStringList());
        QCOMPARE(storedWhileAsking, std::optional<QDateTime>(kRemembered.addSecs(60)));

        // Traced: a report at +30 s with the key at kRemembered is offered at +60 s, and the key
        // moves to +60 s before the question. The check at +120 s finds nothing newer and only
        // moves the key again.
        check(kRemembered.addSecs(120));
        QCOMPARE(m_presenter.asked.size(), 1);
        QCOMPARE(m_preferences->dateValue(CrashReporter::checkedThroughKey),
                 std::optional<QDateTime>(kRemembered.addSecs(120)));
    }

    void unreadableFolderIsSkippedQuietly_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("a file, not a folder") << QStringLiteral("file");
    }
    void unreadableFolderIsSkippedQuietly()
    {
        QFETCH(QString, folder);
        QFile file(m_dir->filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Any warning at all fails the test, so a missing folder, or a plain file in its place,
        // must be skipped without logging.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        m_preferences->setDate(CrashReporter::checkedThroughKey, kRemembered);

        FakeClock clock(kRemembered.addSecs(60));
        // Built directly instead of through check(), because the scanner must point at the chosen
        // entry in the temporary directory rather than at the reports folder.
        CrashReporter(m_presenter, *m_preferences, clock, CrashReportScanner(m_dir->filePath(folder))).checkOnLaunch();

        QCOMPARE(m_presenter.asked, QStringList());
        // Even with nothing readable, the key still advances to the clock's time.
        QCOMPARE(m_preferences->dateValue(CrashReporter::checkedThroughKey),
                 std::optional<QDateTime>(kRemembered.addSecs(60)));
    }

    void alertTextsAndDrafts()
    {
        // The alert strings are compared word for word, so any edit to the dialog text must be
        // made here too.
        QCOMPARE(AlertCrashReportPresenter::messageText, QStringLiteral("Varnelo quit unexpectedly last time"));
        QCOMPARE(AlertCrashReportPresenter::informativeText,
                 QStringLiteral(
                     "Send the crash report to the developer? It opens as an email you can read before "
                     "sending. It includes the Varnelo and operating system versions, the processor type, the time "
                     "of the crash and where in the program it happened, with file paths, but none of your codes or "
                     "tokens."));
        // Built with fromUtf8 because the title ends in a character outside ASCII, not in three
        // separate dots.
        QCOMPARE(AlertCrashReportPresenter::sendButtonTitle, QString::fromUtf8("Send Report\xe2\x80\xa6"));
        QCOMPARE(AlertCrashReportPresenter::notNowButtonTitle, QStringLiteral("Not Now"));

        const auto crash = SupportContact::crashDraft(QStringLiteral("Varnelo-2025-03-10-080000.crash"),
                                                      QStringLiteral("1.2 (34)"), QStringLiteral("Debian 12"));
        // The version text is used as given, so "1.2 (34)" appears unchanged in the subject and in
        // the body's last line.
        QCOMPARE(crash.subject, QStringLiteral("Varnelo 1.2 (34) crash report"));
        // The crash body names the report file, asks an optional question followed by blank lines
        // for the answer, and ends with the version and the system joined by a middle dot.
        QCOMPARE(crash.body, QString::fromUtf8("Varnelo quit unexpectedly. The crash log "
                                               "(Varnelo-2025-03-10-080000.crash) is attached.\n\nWhat were you doing "
                                               "just before it happened? (optional)\n\n\nVarnelo 1.2 (34) \xc2\xb7 "
                                               "Debian 12"));

        const auto problem = SupportContact::problemDraft(QStringLiteral("1.2 (34)"), QStringLiteral("Debian 12"));
        QCOMPARE(problem.subject, QStringLiteral("Varnelo 1.2 (34): problem report"));
        // The problem draft has no attachment line, only the question and the same closing line.
        QCOMPARE(problem.body, QString::fromUtf8("What happened, and what did you expect?\n\n\nVarnelo 1.2 (34) "
                                                 "\xc2\xb7 Debian 12"));

        // versionText must be two parts without spaces, the second in parentheses, such as "1.2
        // (34)", the form the drafts above are given.
        QVERIFY(QRegularExpression(QStringLiteral("^\\S+ \\(\\S+\\)$"))
                    .match(AlertCrashReportPresenter::versionText())
                    .hasMatch());
    }

    void mailtoKeepsEachTextInItsOwnParameter_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("encodedQuery");

        QTest::newRow("plain") << "Hello"
                               << "World" << QByteArray("subject=Hello&body=World");
        // A literal ampersand must be percent-encoded, or it would end the subject and start a new
        // parameter.
        QTest::newRow("ampersand in the subject") << "A & B"
                                                  << "body text" << QByteArray("subject=A%20%26%20B&body=body%20text");
        // Plus, equals, question mark and hash are encoded too, since a reader of the URL could
        // take them as a space, a key separator, a second query or a fragment.
        QTest::newRow("the other four separators") << "1+1=2?"
                                                   << "#tag" << QByteArray("subject=1%2B1%3D2%3F&body=%23tag");
        QTest::newRow("line breaks and a middle dot")
            << "x" << QString::fromUtf8("a\n\nb \xc2\xb7 c") << QByteArray("subject=x&body=a%0A%0Ab%20%C2%B7%20c");
        // Slashes, colons, semicolons and the other marks in this row stay literal, so only the
        // separators tested above are escaped.
        QTest::newRow("query punctuation stays")
            << "(optional)"
            << "a/b:c;d@e!f$g'h*i,j-k.l_m~n" << QByteArray("subject=(optional)&body=a/b:c;d@e!f$g'h*i,j-k.l_m~n");
        // The percent sign itself is escaped, so the body text "%26" becomes "%2526" and decodes
        // back to "%26", not to an ampersand.
        QTest::newRow("percent sign") << "100%"
                                      << "%26" << QByteArray("subject=100%25&body=%2526");
    }
    void mailtoKeepsEachTextInItsOwnParameter()
    {
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QByteArray, encodedQuery);

        const auto url = SupportContact::mailtoURL(subject, body);
        QVERIFY(url);
        // The whole encoded URL is compared, which fixes the address, the subject-then-body order
        // and every escape.
        QCOMPARE(url->toEncoded(), "mailto:" + SupportContact::address().toUtf8() + "?" + encodedQuery);
        // Decoding each parameter gives back its text exactly, so neither text spilled into the
        // other.
        const QUrlQuery query(*url);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
    }

    void mailtoRefusesTextThatIsNotUnicode()
    {
        // QChar 0xd800 alone is an unpaired high surrogate, which has no UTF-8 form, so mailtoURL
        // returns nullopt whichever field holds it.
        const QString broken = QStringLiteral("crash ") + QChar(0xd800);
        QCOMPARE(SupportContact::mailtoURL(broken, QStringLiteral("body")), std::nullopt);
        QCOMPARE(SupportContact::mailtoURL(QStringLiteral("subject"), broken), std::nullopt);
    }

    void sendingHandsDraftAndReportToXdgEmail()
    {
        FakeExecutable xdgEmail(argumentLoggingScript(0), QStringLiteral("xdg-email"));
        xdgEmail.installAs(ToolPaths::Tool::XdgEmail);
        const QString report = writeReport(QStringLiteral("Varnelo-2025-03-10-080000.crash"), kRemembered);
        // The key is one second before the report's time, so the report is new and the forced yes
        // sends it.
        m_preferences->setDate(CrashReporter::checkedThroughKey, kRemembered.addSecs(-1));

        SendingAlertPresenter presenter;
        // Created before the check so it can give the timeout used for the xdg-email launch.
        const LaunchRecorder launches;
        CrashReporter(presenter, *m_preferences, m_systemClock, CrashReportScanner(m_reports)).checkOnLaunch();
        // Sending does not wait for xdg-email, so the test polls until the compose has finished
        // before reading the log.
        QTRY_VERIFY(pendingComposeCount() == 0);
        // The user's mail client may stay in the foreground as long as the user writes:
        // xdg-email runs under no limit of the process runner's.
        QCOMPARE(launches.timeoutOf(QStringLiteral("xdg-email")), std::chrono::milliseconds(-1));

        const auto draft = SupportContact::crashDraft(QStringLiteral("Varnelo-2025-03-10-080000.crash"),
                                                      AlertCrashReportPresenter::versionText(),
                                                      AlertCrashReportPresenter::systemVersionText());
        // Expected order: --utf8, the subject, the body, the attached report and the address last.
        // The draft is rebuilt from the same version texts the presenter uses, so the strings
        // match exactly.
        QCOMPARE(loggedArguments(xdgEmail), (QStringList{"--utf8", "--subject", draft.subject, "--body", draft.body,
                                                         "--attach", report, SupportContact::address()}));
        // An exit status of 0 from xdg-email leads to neither the mailto fallback nor a
        // file-manager reveal.
        QCOMPARE(mailtoOpened(), QList<QUrl>());
        QCOMPARE(m_fileManager.shown, QStringList());
    }

    void composeFallsBackToMailtoAndShowsTheAttachment_data()
    {
        QTest::addColumn<int>("xdgEmail");
        QTest::newRow("xdg-email missing") << -1;
        QTest::newRow("xdg-email fails") << 4;
    }
    void composeFallsBackToMailtoAndShowsTheAttachment()
    {
        QFETCH(int, xdgEmail);
        std::unique_ptr<FakeExecutable> fake;
        if (xdgEmail < 0) {
            // A path that does not exist makes the launch itself fail, which is the missing-tool
            // row.
            ToolPaths::setPath(ToolPaths::Tool::XdgEmail, m_dir->filePath(QStringLiteral("no-such-xdg-email")));
        } else {
            fake = std::make_unique<FakeExecutable>(argumentLoggingScript(xdgEmail), QStringLiteral("xdg-email"));
            fake->installAs(ToolPaths::Tool::XdgEmail);
        }
        // The space in the name checks that the revealed path is percent-encoded in the file URL
        // passed to ShowItems.
        const QString report = writeReport(QStringLiteral("Varnelo-a b.crash"), kRemembered);
        const auto problem = SupportContact::problemDraft(QStringLiteral("1.0 (1)"), QStringLiteral("Debian"));
        const auto crash = SupportContact::crashDraft(QStringLiteral("Varnelo-a b.crash"), QStringLiteral("1.0 (1)"),
                                                      QStringLiteral("Debian"));

        // The problem report has nothing to show; the crash report composed after it
        // does. One connection's messages arrive in order, so a stray reveal would come first.
        SupportContact::compose(problem);
        QTRY_COMPARE(mailtoOpened().size(), 1);
        QCOMPARE(mailtoOpened().at(0), *SupportContact::mailtoURL(problem.subject, problem.body));
        SupportContact::compose(crash, report);
        QTRY_COMPARE(mailtoOpened().size(), 2);
        QCOMPARE(mailtoOpened().at(1), *SupportContact::mailtoURL(crash.subject, crash.body));
        // Exactly one URI is expected, the crash report's; the problem compose had no file to
        // reveal.
        QTRY_COMPARE(m_fileManager.shown, QStringList{QUrl::fromLocalFile(report).toString(QUrl::FullyEncoded)});
        // A failing xdg-email was still given the report path, so the fallback follows a real
        // attempt.
        if (fake)
            QVERIFY(loggedArguments(*fake).contains(report));
    }

    // xdg-email runs the user's mail client in the foreground, as it does for Thunderbird.
    // The client, and the draft in it, are the user's: they live on while xdg-email waits
    // through the quit steps, and after xdg-email has ended, still writing to their
    // standard error.
    void theMailClientXdgEmailOpensIsTheUsers()
    {
        // The fake starts a background loop standing in for the mail client, writes that loop's
        // pid to its log and then blocks until a .sent file appears.
        FakeExecutable xdgEmail(
            QStringLiteral("(while :; do echo 'compose: tick' >&2; echo tick >> \"$FAKE_LOG.ticks\"; "
                           "sleep 0.1; done) &\n"
                           "echo $! > \"$FAKE_LOG\"\n"
                           "while [ ! -e \"$FAKE_LOG.sent\" ]; do sleep 0.02; done\n"),
            QStringLiteral("xdg-email"));
        xdgEmail.installAs(ToolPaths::Tool::XdgEmail);
        SupportContact::compose(SupportContact::problemDraft(QStringLiteral("1.0 (1)"), QStringLiteral("Debian")));
        // The pid is written before the fake blocks, so a non-empty log means the client loop is
        // running.
        QTRY_VERIFY(!xdgEmail.log().isEmpty());
        const auto client = pid_t(xdgEmail.log().trimmed().toInt());
        QVERIFY(client > 0);
        // Otherwise the background loop would outlive the test; the guard kills it however the
        // test ends.
        const auto endClient = qScopeGuard([client] { ::kill(client, SIGKILL); });
        // Each tick is a line "tick".
        const QString ticks = xdgEmail.logPath() + QStringLiteral(".ticks");
        const auto keepsTicking = [&ticks] {
            const qint64 before = QFileInfo(ticks).size();
            // Each tick line is 5 bytes ("tick" and a newline), so growing by 15 bytes means three
            // more ticks, about 0.3 s at the loop's pace, within a 20 s limit.
            return QTest::qWaitFor([&] { return QFileInfo(ticks).size() >= before + 3 * 5; }, 20000);
        };

        // Ending all children with no grace period must leave the client running and the compose
        // still counted as pending.
        ProcessRunner::endAllChildren(std::chrono::milliseconds(0));
        QVERIFY(keepsTicking());
        QCOMPARE(pendingComposeCount(), 1);

        // Creating the file ends the fake's wait loop, so xdg-email exits with status 0 while the
        // client loop goes on.
        QFile sent(xdgEmail.logPath() + QStringLiteral(".sent"));
        QVERIFY(sent.open(QIODevice::WriteOnly));
        sent.close();
        QTRY_COMPARE(pendingComposeCount(), 0);
        // Checked again after the compose ended, so the client still runs once xdg-email has gone.
        QVERIFY(keepsTicking());
        // It composed: nothing falls back to the mailto address.
        QCOMPARE(mailtoOpened(), QList<QUrl>());
    }

    // xdg-email's "no method available": it already tried the mailto handler and the
    // browsers, so nothing opens again; the caller hears of it, and a crash report's file
    // is still shown to attach by hand.
    void composeSaysWhenThereIsNoMailClient()
    {
        // Exit status 3 is the case the comment above describes, in which no handler may be tried
        // again.
        FakeExecutable xdgEmail(argumentLoggingScript(3), QStringLiteral("xdg-email"));
        xdgEmail.installAs(ToolPaths::Tool::XdgEmail);
        const QString report = writeReport(QStringLiteral("Varnelo-x.crash"), kRemembered);
        int problemHeard = 0;
        int crashHeard = 0;
        SupportContact::compose(SupportContact::problemDraft(QStringLiteral("1.0 (1)"), QStringLiteral("Debian")),
                                std::nullopt, [&problemHeard] { ++problemHeard; });
        QTRY_COMPARE(problemHeard, 1);
        SupportContact::compose(SupportContact::crashDraft(QStringLiteral("Varnelo-x.crash"), QStringLiteral("1.0 (1)"),
                                                           QStringLiteral("Debian")),
                                report, [&crashHeard] { ++crashHeard; });
        QTRY_COMPARE(crashHeard, 1);
        QTRY_COMPARE(m_fileManager.shown, QStringList{QUrl::fromLocalFile(report).toString(QUrl::FullyEncoded)});
        QCOMPARE(mailtoOpened(), QList<QUrl>());
        // Checked again after the crash compose finished, so the first callback did not run a
        // second time.
        QCOMPARE(problemHeard, 1);
    }

    // The mailto fallback fails as well when the URL handler exits with a failure: the
    // caller hears there is no mail client, once per compose, and a crash report's file
    // is still shown to attach by hand.
    void composeSaysWhenTheMailtoHandlerFails_data()
    {
        // Each row pairs an xdg-email exit status, or -1 for a missing tool, with the URL
        // handler's status; every row leads to a mailto attempt and then to the callback.
        QTest::addColumn<int>("xdgEmail");
        QTest::addColumn<int>("handler");
        QTest::newRow("xdg-email missing, no mail app") << -1 << 3;
        QTest::newRow("xdg-email missing, the mail app failed") << -1 << 4;
        QTest::newRow("xdg-email fails, and so does the handler") << 4 << 4;
        QTest::newRow("xdg-email finds no file, the handler no mail app") << 2 << 3;
        QTest::newRow("xdg-email called wrongly, the handler too") << 1 << 1;
    }
    void composeSaysWhenTheMailtoHandlerFails()
    {
        QFETCH(int, xdgEmail);
        QFETCH(int, handler);
        std::unique_ptr<FakeLauncher> fake;
        if (xdgEmail < 0) {
            ToolPaths::setPath(ToolPaths::Tool::XdgEmail, m_dir->filePath(QStringLiteral("no-such-xdg-email")));
        } else {
            fake = std::make_unique<FakeLauncher>(QStringLiteral("xdg-email"), xdgEmail);
            fake->installAs(ToolPaths::Tool::XdgEmail);
        }
        // Replaces the handler from init with one that exits with the row's status.
        m_mailClient = std::make_unique<FakeLauncher>(QStringLiteral("xdg-open"), handler);
        m_mailClient->installAs(ToolPaths::Tool::XdgOpen);
        const QString report = writeReport(QStringLiteral("Varnelo-y.crash"), kRemembered);
        const auto problem = SupportContact::problemDraft(QStringLiteral("1.0 (1)"), QStringLiteral("Debian"));
        const auto crash = SupportContact::crashDraft(QStringLiteral("Varnelo-y.crash"), QStringLiteral("1.0 (1)"),
                                                      QStringLiteral("Debian"));
        int problemHeard = 0;
        int crashHeard = 0;

        SupportContact::compose(problem, std::nullopt, [&problemHeard] { ++problemHeard; });
        QTRY_COMPARE(problemHeard, 1);
        SupportContact::compose(crash, report, [&crashHeard] { ++crashHeard; });
        QTRY_COMPARE(crashHeard, 1);
        QTRY_COMPARE(pendingComposeCount(), 0);
        QCOMPARE(problemHeard, 1);
        // Both drafts reached the handler, in order, so the fallback was tried for each compose
        // before the callback ran.
        QCOMPARE(mailtoOpened(), (QList<QUrl>{*SupportContact::mailtoURL(problem.subject, problem.body),
                                              *SupportContact::mailtoURL(crash.subject, crash.body)}));
        QTRY_COMPARE(m_fileManager.shown, QStringList{QUrl::fromLocalFile(report).toString(QUrl::FullyEncoded)});
    }

    void productLinksAreThreePagesOfOneSite()
    {
        const QUrl &site = AppLinks::website();
        // The site must be an http or https root with a host, and the privacy and terms pages are
        // resolved against it.
        QVERIFY(site.scheme() == QLatin1String("https") || site.scheme() == QLatin1String("http"));
        QVERIFY(!site.host().isEmpty());
        QCOMPARE(site.path(), QStringLiteral("/"));
        QCOMPARE(AppLinks::privacy(), site.resolved(QUrl(QStringLiteral("/privacy"))));
        QCOMPARE(AppLinks::terms(), site.resolved(QUrl(QStringLiteral("/terms"))));
    }

    void fileTimestampIsUtc_data()
    {
        QTest::addColumn<QDateTime>("time");
        const auto utc = [](const char *text) {
            return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
        };
        // Zero seconds since the epoch checks the lowest value.
        QTest::newRow("epoch") << utc("1970-01-01T00:00:00Z");
        QTest::newRow("leap day 2000") << utc("2000-02-29T23:59:59Z");
        QTest::newRow("leap day 2024") << utc("2024-02-29T12:34:56Z");
        QTest::newRow("day after a leap day") << utc("2024-03-01T00:00:00Z");
        QTest::newRow("year end") << utc("2025-12-31T23:59:59Z");
        // 2100 is divisible by 100 but not by 400, so it has no 29 February; this row checks that
        // the writer's day count skips it.
        QTest::newRow("century without a leap day") << utc("2100-03-01T01:02:03Z");
    }
    void fileTimestampIsUtc()
    {
        QFETCH(QDateTime, time);
        // The buffer is exactly timestampSize chars, the size the writer fills.
        char text[CrashReportWriter::timestampSize];
        CrashReportWriter::formatFileTimestamp(time.toSecsSinceEpoch(), text);
        // The QDateTime is in UTC, so toString gives UTC fields, the same ones the writer must
        // produce from the raw seconds.
        QCOMPARE(QString::fromLatin1(text), time.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    }

    void aRealCrashLeavesAReportTheCheckOffers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("signal");
        // Sent signals have no fault address: the field would hold the sender's pid.
        QTest::addColumn<bool>("hasFaultAddress");
        QTest::newRow("raised SIGSEGV") << "raise"
                                        << "SIGSEGV (11)" << false;
        QTest::newRow("null pointer write") << "null"
                                            << "SIGSEGV (11)" << true;
        QTest::newRow("abort") << "abort"
                               << "SIGABRT (6)" << false;
        QTest::newRow("stack overflow") << "overflow"
                                        << "SIGSEGV (11)" << true;
    }
    void aRealCrashLeavesAReportTheCheckOffers()
    {
        QFETCH(QString, how);
        QFETCH(QString, signal);
        QFETCH(bool, hasFaultAddress);
        // The report folder is checked under this path below, so the child's reports land in the
        // temporary directory.
        const QString stateHome = m_dir->filePath(QStringLiteral("state"));
        // before and after bracket the crash, so the time in the report's name can be checked to
        // the second.
        const QDateTime before = QDateTime::currentDateTimeUtc();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(m_dir->path());
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QStringLiteral(CRASHING_CHILD), {how});
        // Up to a minute, since the stack-overflow case recurses until the stack runs out.
        QVERIFY(finished.wait(60000));
        const QDateTime after = QDateTime::currentDateTimeUtc();

        // The process must still die of its signal, having run with core dumps off.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The child printed these values after installing the handlers: dumpable is 0, and the
        // core limit is 0 for both the soft and the hard value.
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArrayLiteral("dumpable=0 core=0/0"));

        const QString folder = stateHome + QStringLiteral("/varnelo/CrashReports");
        const QStringList files = QDir(folder).entryList(QDir::Files);
        // Exactly one file: one crash must leave one report.
        QCOMPARE(files.size(), 1);
        const auto name =
            QRegularExpression(QStringLiteral("^Varnelo-(\\d{4}-\\d{2}-\\d{2}-\\d{6})\\.crash$")).match(files.first());
        QVERIFY2(name.hasMatch(), qPrintable(files.first()));
        // The name's time is read as UTC, matching the writer's timestamp, and then bounded by
        // before and after in whole seconds.
        QDateTime written = QDateTime::fromString(name.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
        written.setTimeSpec(Qt::UTC);
        QVERIFY(written.toSecsSinceEpoch() >= before.toSecsSinceEpoch());
        QVERIFY(written.toSecsSinceEpoch() <= after.toSecsSinceEpoch());

        QFile file(folder + QLatin1Char('/') + files.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(file.readAll());
        QVERIFY2(report.startsWith(QStringLiteral("Varnelo crash report\nVersion: ")), qPrintable(report));
        // What the alert says the report holds: the versions, the processor, the time and the stack.
        for (const char *field : {"\nOperating system: ", "\nCPU: ", "\nTime: "})
            QVERIFY2(report.contains(QLatin1String(field)), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("\nSignal: ") + signal + QLatin1Char('\n')), qPrintable(report));
        // A fault address appears only for the null write and the stack overflow; in the raise and
        // abort rows the signal was sent rather than caused by a memory access.
        QVERIFY2(report.contains(QStringLiteral("\nFault address: 0x")) == hasFaultAddress, qPrintable(report));
        const qsizetype backtrace = report.indexOf(QStringLiteral("\nBacktrace:\n"));
        QVERIFY2(backtrace > 0, qPrintable(report));
        // Searched only after the Backtrace heading, so the match must come from a stack frame
        // rather than from the header.
        QVERIFY2(report.mid(backtrace).contains(QStringLiteral("varnelo_crashingchild")), qPrintable(report));

        // The key is set one second before the crash began, so the new report is offered with its
        // full path.
        m_preferences->setDate(CrashReporter::checkedThroughKey, before.addSecs(-1));
        CrashReporter(m_presenter, *m_preferences, m_systemClock, CrashReportScanner(folder)).checkOnLaunch();
        QCOMPARE(m_presenter.asked, QStringList{file.fileName()});
    }

    // Qt refusing to start its platform plugin aborts before Varnelo runs: the process
    // still ends, but the next launch has no crash of Varnelo's to offer.
    void aPlatformThatCannotStartLeavesNoReport_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("plugin not installed") << QStringLiteral("varnelo-no-such-plugin");
        QTest::newRow("no X server to connect to") << QStringLiteral("xcb");
    }
    void aPlatformThatCannotStartLeavesNoReport()
    {
        QFETCH(QString, platform);
        const QString stateHome = m_dir->filePath(QStringLiteral("state"));
        const QDateTime before = QDateTime::currentDateTimeUtc();

        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
        // HOME and the state folder both point into the temporary directory for this launch.
        environment.insert(QStringLiteral("HOME"), m_dir->path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // With an unused display number and WAYLAND_DISPLAY removed, the xcb plugin has no server
        // to connect to.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        app.setProcessEnvironment(environment);
        app.setWorkingDirectory(m_dir->path());
        QSignalSpy finished(&app, &QProcess::finished);
        app.start(QStringLiteral(VARNELO_APP), {});
        QVERIFY(finished.wait(60000));
        // Qt aborts when the plugin fails, so the exit is a crash exit, yet no report may appear.
        QCOMPARE(app.exitStatus(), QProcess::CrashExit);
        QVERIFY2(app.readAllStandardError().contains("platform plugin"), "Qt gave up on its platform plugin");

        const QString folder = stateHome + QStringLiteral("/varnelo/CrashReports");
        // The folder may not exist at all; entryList of a missing folder is empty, which also
        // passes.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
        m_preferences->setDate(CrashReporter::checkedThroughKey, before.addSecs(-1));
        CrashReporter(m_presenter, *m_preferences, m_systemClock, CrashReportScanner(folder)).checkOnLaunch();
        QCOMPARE(m_presenter.asked, QStringList());
    }

private:
    // Runs one launch check with the clock fixed at now, against the shared reports folder and
    // presenter.
    void check(const QDateTime &now)
    {
        FakeClock clock(now);
        CrashReporter(m_presenter, *m_preferences, clock, CrashReportScanner(m_reports)).checkOnLaunch();
    }

    QString reportPath(const QString &name) const { return m_reports + QLatin1Char('/') + name; }

    QString writeReport(const QString &name, const QDateTime &modified)
    {
        const QString path = reportPath(name);
        QFile file(path);
        // Flushed before dating, or the buffered write would date it again on close.
        if (!file.open(QIODevice::WriteOnly) || file.write("report\n") < 0 || !file.flush())
            qFatal("Couldn't write %s", qPrintable(path));
        // Sets the modification time that the scanner compares with the stored date; a failure
        // here ends the whole run.
        if (!file.setFileTime(modified, QFileDevice::FileModificationTime))
            qFatal("Couldn't date %s", qPrintable(path));
        return path;
    }

    // Compose tasks still running in SupportContact; cleanup and several tests wait for this to
    // reach zero.
    static int pendingComposeCount() { return SupportContact::runningComposeCount(); }

    // The addresses the URL handler was given, in order.
    QList<QUrl> mailtoOpened() const
    {
        QList<QUrl> urls;
        // StrictMode parsing makes a malformed argument an invalid QUrl, which then fails the
        // comparison with mailtoURL's result.
        for (const QString &argument : m_mailClient->arguments())
            urls << QUrl(argument, QUrl::StrictMode);
        return urls;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_reports;
    std::unique_ptr<Preferences> m_preferences;
    // The real clock, for tests whose report times come from an actual crash or send.
    SystemClock m_systemClock;
    FakePresenter m_presenter;
    std::unique_ptr<FakeLauncher> m_mailClient;
    FakeFileManager m_fileManager;
    // Holds no usable connection until initTestCase assigns the named bus connection.
    QDBusConnection m_fileManagerBus{QString()};
};

VARNELO_TEST_MAIN(TestCrashReports)
#include "tst_crashreports.moc"
