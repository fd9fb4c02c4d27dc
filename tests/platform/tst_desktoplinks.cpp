#include "platform/DesktopLinks.h"
#include "platform/ProcessRunner.h"
#include "support/FakeLauncher.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

using namespace std::chrono_literals;

// Opening an address with the desktop's URL handler: what it is given, what its exit
// status means, and that a handler staying in the foreground is the user's.
class TestDesktopLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { ToolPaths::reset(); }

    // Only status 0 is a page that opened; every failure the real handler reports, and a
    // handler that is not there, reads as not opened.
    void opensOnlyWhenTheHandlerSucceeds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opened");
        QTest::newRow("opened") << 0 << true;
        QTest::newRow("called wrongly") << 1 << false;
        QTest::newRow("no such file") << 2 << false;
        QTest::newRow("no browser") << 3 << false;
        QTest::newRow("the browser failed") << 4 << false;
        QTest::newRow("no handler at all") << -1 << false;
    }
    void opensOnlyWhenTheHandlerSucceeds()
    {
        QFETCH(int, status);
        QFETCH(bool, opened);
        const QUrl page(QStringLiteral("https://login.example.com/oauth?state=a b&next=%2Fhome#top"));
        FakeLauncher xdgOpen(QStringLiteral("xdg-open"), status < 0 ? 0 : status);
        QTemporaryDir empty;
        if (status < 0)
            ToolPaths::setPath(ToolPaths::Tool::XdgOpen, empty.filePath(QStringLiteral("xdg-open")));
        else
            xdgOpen.installAs(ToolPaths::Tool::XdgOpen);

        const auto opening = startTask(DesktopLinks::open(page));
        QTRY_VERIFY(opening->finished);
        QCOMPARE(*opening->value, opened);
        if (status >= 0)
            QCOMPARE(xdgOpen.arguments(), QStringList{page.toString(QUrl::FullyEncoded)});
    }

    // Only web pages and mail addresses are handed over: a file, a script or a link
    // without a host never reaches the handler.
    void handsOverOnlyWebAndMailAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << QUrl(QStringLiteral("https://docs.example.com/setup")) << true;
        QTest::newRow("http, upper case") << QUrl(QStringLiteral("HTTP://localhost:3000/")) << true;
        QTest::newRow("mailto") << QUrl(QStringLiteral("mailto:help@example.com?subject=Hi")) << true;
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/passwd")) << false;
        QTest::newRow("javascript") << QUrl(QStringLiteral("javascript:alert(1)")) << false;
        QTest::newRow("https without a host") << QUrl(QStringLiteral("https:///setup")) << false;
        QTest::newRow("relative") << QUrl(QStringLiteral("--help")) << false;
        QTest::newRow("mailto without an address") << QUrl(QStringLiteral("mailto:")) << false;
        QTest::newRow("empty") << QUrl() << false;
    }
    void handsOverOnlyWebAndMailAddresses()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, opened);
        FakeLauncher xdgOpen(QStringLiteral("xdg-open"), 0);
        xdgOpen.installAs(ToolPaths::Tool::XdgOpen);
        const auto opening = startTask(DesktopLinks::open(url));
        QTRY_VERIFY(opening->finished);
        QCOMPARE(*opening->value, opened);
        QCOMPARE(xdgOpen.wasCalled(), opened);
    }

    // A handler that runs the browser in the foreground: its outcome is its exit status
    // whenever it comes, and the quit steps do not end it.
    void aHandlerInTheForegroundIsWaitedFor_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("the browser opened") << 0;
        QTest::newRow("the browser failed") << 4;
    }
    void aHandlerInTheForegroundIsWaitedFor()
    {
        QFETCH(int, status);
        FakeLauncher xdgOpen(QStringLiteral("xdg-open"), status, FakeLauncher::Hold::untilReleased);
        xdgOpen.installAs(ToolPaths::Tool::XdgOpen);
        const auto opening = startTask(DesktopLinks::open(QUrl(QStringLiteral("https://example.com/"))));
        QTRY_VERIFY(xdgOpen.wasCalled());
        ProcessRunner::endAllChildren(0ms);
        QCoreApplication::processEvents();
        QVERIFY(!opening->finished);

        xdgOpen.release();
        QTRY_VERIFY_WITH_TIMEOUT(opening->finished, 20000);
        QCOMPARE(*opening->value, status == 0);
    }
};

VARNELO_TEST_MAIN(TestDesktopLinks)
#include "tst_desktoplinks.moc"
