#include "platform/linux/SurfaceAsks.h"
#include "support/TestMain.h"

#include <QWindow>

// What the app asked of a window's native surface through a compositor's extension is
// asked again of each surface the window gets: the toolkit makes a new one each time the
// window is shown, and it may lie at the address of the one it destroyed.
class TestSurfaceAsks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aNewSurfaceAtTheSameAddressIsAskedAgain_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("window hidden and shown again") << false;
        QTest::newRow("native window destroyed and shown again") << true;
    }
    void aNewSurfaceAtTheSameAddressIsAskedAgain()
    {
        QFETCH(bool, destroyed);
        // Stand-ins for the surface's address and the extension's objects for it; they
        // outlive the window, which lets the last object go as it is destroyed.
        int surface = 0;
        int object = 0;
        int newObject = 0;
        QList<void *> released;
        const auto release = [&released](void *let) { released.append(let); };
        QWindow window;
        window.resize(40, 40);
        window.show();

        SurfaceAsks *asks = SurfaceAsks::of(&window, QStringLiteral("extension"));
        QCOMPARE(asks->objectFor(&surface), nullptr);
        asks->keep(&surface, &object, release);
        QCOMPARE(asks->objectFor(&surface), &object);
        QCOMPARE(SurfaceAsks::of(&window, QStringLiteral("extension")), asks);
        int other = 0;
        QCOMPARE(asks->objectFor(&other), nullptr);
        QVERIFY(released.isEmpty());

        if (destroyed)
            window.destroy();
        else
            window.hide();
        QCOMPARE(released, QList<void *>{&object});
        window.show();
        // The new surface lies where the old one did: it was never asked.
        QCOMPARE(asks->objectFor(&surface), nullptr);
        asks->keep(&surface, &newObject, release);
        QCOMPARE(asks->objectFor(&surface), &newObject);
        QCOMPARE(released, QList<void *>{&object});
    }

    // Another extension keeps its own record for the same window.
    void eachExtensionKeepsItsOwn()
    {
        QWindow window;
        window.show();
        int surface = 0;
        int object = 0;
        SurfaceAsks::of(&window, QStringLiteral("one"))->keep(&surface, &object, [](void *) {});
        QCOMPARE(SurfaceAsks::of(&window, QStringLiteral("two"))->objectFor(&surface), nullptr);
        QCOMPARE(SurfaceAsks::of(&window, QStringLiteral("one"))->objectFor(&surface), &object);
    }
};

VARNELO_TEST_MAIN(TestSurfaceAsks)
#include "tst_surfaceasks.moc"
