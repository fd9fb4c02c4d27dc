/*
 * Checks how SceneGraphBackend picks a scene graph backend: choose() turns a Machine into a
 * Choice, and observe() fills a Machine from the environment and the running platform. The first
 * test builds each Machine by hand from table rows. The second sets one environment variable at a
 * time and reads it back through observe().
 */
#include "app/SceneGraphBackend.h"
#include "support/TestMain.h"

#include <QGuiApplication>

using SceneGraphBackend::Choice;
using SceneGraphBackend::Machine;

// Choice must be a registered metatype to serve as a QTest column and a QFETCH target.
Q_DECLARE_METATYPE(SceneGraphBackend::Choice)

class TestSceneGraphBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesSoftwareWhereOpenGLCouldOnlyBeSoftware_data()
    {
        QTest::addColumn<bool>("userChose");
        QTest::addColumn<bool>("forcedToSoftware");
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<Choice>("expected");

        const QString xcb = QStringLiteral("xcb");
        QTest::newRow("GPU on X11") << false << false << true << xcb << Choice::qtDefault;
        QTest::newRow("GPU on Wayland") << false << false << true << QStringLiteral("wayland") << Choice::qtDefault;
        QTest::newRow("no GPU (llvmpipe)") << false << false << false << xcb << Choice::software;
        // A GPU is not enough: when Mesa is told to render on the CPU, software is chosen anyway.
        QTest::newRow("GPU, Mesa told to render on the CPU") << false << true << true << xcb << Choice::software;
        QTest::newRow("offscreen") << false << false << true << QStringLiteral("offscreen") << Choice::software;
        // The user's choice wins over every other field, so qtDefault is kept even without a GPU
        // or when offscreen.
        QTest::newRow("the user's own choice without a GPU") << true << false << false << xcb << Choice::qtDefault;
        QTest::newRow("the user's own choice offscreen")
            << true << false << false << QStringLiteral("offscreen") << Choice::qtDefault;
    }

    void choosesSoftwareWhereOpenGLCouldOnlyBeSoftware()
    {
        QFETCH(bool, userChose);
        QFETCH(bool, forcedToSoftware);
        QFETCH(bool, gpu);
        QFETCH(QString, platform);
        QFETCH(Choice, expected);

        Machine machine;
        machine.userChose = userChose;
        machine.openGLForcedToSoftware = forcedToSoftware;
        machine.hasGpuRenderNode = gpu;
        machine.platformName = platform;
        QCOMPARE(SceneGraphBackend::choose(machine), expected);
    }

    void readsTheUsersChoiceAndMesasSwitchFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("userChose");
        QTest::addColumn<bool>("forcedToSoftware");

        QTest::newRow("QT_QUICK_BACKEND") << QByteArray("QT_QUICK_BACKEND") << QByteArray("software") << true << false;
        QTest::newRow("QSG_RHI_BACKEND") << QByteArray("QSG_RHI_BACKEND") << QByteArray("opengl") << true << false;
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=1")
            << QByteArray("LIBGL_ALWAYS_SOFTWARE") << QByteArray("1") << false << true;
        // Only a set switch counts: the value "0" leaves openGLForcedToSoftware false.
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=0")
            << QByteArray("LIBGL_ALWAYS_SOFTWARE") << QByteArray("0") << false << false;
    }

    void readsTheUsersChoiceAndMesasSwitchFromTheEnvironment()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(bool, userChose);
        QFETCH(bool, forcedToSoftware);

        // All three are cleared first, so that a value inherited from the outer environment cannot
        // change userChose or forcedToSoftware for this row.
        for (const char *name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "LIBGL_ALWAYS_SOFTWARE"})
            qunsetenv(name);
        qputenv(variable.constData(), value);
        const Machine machine = SceneGraphBackend::observe();
        // The variable is unset before the comparisons, so a failing QCOMPARE, which returns
        // early, still leaves the next row a clean environment.
        qunsetenv(variable.constData());
        QCOMPARE(machine.userChose, userChose);
        QCOMPARE(machine.openGLForcedToSoftware, forcedToSoftware);
        QCOMPARE(machine.platformName, QGuiApplication::platformName());
    }
};

VARNELO_TEST_MAIN(TestSceneGraphBackend)
#include "tst_scenegraphbackend.moc"
