#include "platform/TrayHosts.h"
#include "platform/linux/DesktopTrayHosts.h"
#include "support/FakeEmbeddingTray.h"
#include "support/TestMain.h"

#include <QGuiApplication>

#include <memory>

namespace {

enum class Ending { destroysItsWindow, givesTheSelectionUp, exits };

void end(FakeEmbeddingTray &tray, Ending ending)
{
    switch (ending) {
    case Ending::destroysItsWindow:
        tray.goAway();
        break;
    case Ending::givesTheSelectionUp:
        tray.giveUp();
        break;
    case Ending::exits:
        tray.exit();
        break;
    }
}

const QRect kBar(1000, 0, 30, 30);

} // namespace

Q_DECLARE_METATYPE(Ending)

// The X screen's embedding tray as the app follows it, against real trays on connections of
// their own: however a tray ends, and whenever, the app learns it has none, and takes the
// next one.
class TestDesktopTrayHosts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X server (the test runs under xvfb-run).");
    }

    void cleanup() { DesktopTrayHosts::setAfterOwnerRead({}); }

    // A tray that ends while the app follows it, or at the very moment the app has read
    // who holds the selection and not yet listened for its end.
    void anEndedTrayIsGone_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("rightAfterTheRead");
        QTest::newRow("destroys its window") << Ending::destroysItsWindow << false;
        QTest::newRow("gives the selection up, keeping its window") << Ending::givesTheSelectionUp << false;
        QTest::newRow("exits") << Ending::exits << false;
        QTest::newRow("destroys its window right after the read") << Ending::destroysItsWindow << true;
        QTest::newRow("gives the selection up right after the read") << Ending::givesTheSelectionUp << true;
    }
    void anEndedTrayIsGone()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, rightAfterTheRead);
        std::unique_ptr<TrayHosts> hosts = TrayHosts::watch(std::nullopt, true);
        QVERIFY(hosts->known());
        QCOMPARE(hosts->available(), TrayHosts::Kind::none);
        FakeEmbeddingTray tray;
        QVERIFY(tray.isValid());
        bool ended = false;
        if (rightAfterTheRead) {
            // Once: the reading its end brings about finds no owner.
            DesktopTrayHosts::setAfterOwnerRead([&] {
                if (ended)
                    return;
                ended = true;
                end(tray, ending);
            });
        }
        QVERIFY(tray.appear(kBar));
        if (rightAfterTheRead) {
            QTRY_VERIFY(ended);
        } else {
            QTRY_COMPARE(hosts->available(), TrayHosts::Kind::embedding);
            end(tray, ending);
        }
        QTRY_COMPARE(hosts->available(), TrayHosts::Kind::none);

        // Still followed: the next tray takes the item.
        FakeEmbeddingTray next;
        QVERIFY(next.appear(kBar));
        QTRY_COMPARE(hosts->available(), TrayHosts::Kind::embedding);
        next.goAway();
        QTRY_COMPARE(hosts->available(), TrayHosts::Kind::none);
    }

    // A tray that gives the selection up and takes it again, announcing itself anew, is
    // there again.
    void aTrayThatComesBackIsThere()
    {
        std::unique_ptr<TrayHosts> hosts = TrayHosts::watch(std::nullopt, true);
        QCOMPARE(hosts->available(), TrayHosts::Kind::none);
        FakeEmbeddingTray tray;
        QVERIFY(tray.appear(kBar));
        QTRY_COMPARE(hosts->available(), TrayHosts::Kind::embedding);
        tray.giveUp();
        QTRY_COMPARE(hosts->available(), TrayHosts::Kind::none);
        QVERIFY(tray.appear(kBar));
        QTRY_COMPARE(hosts->available(), TrayHosts::Kind::embedding);
    }
};

VARNELO_TEST_MAIN(TestDesktopTrayHosts)
#include "tst_desktoptrayhosts.moc"
