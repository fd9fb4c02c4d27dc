#include "platform/WindowCapture.h"
#include "platform/linux/PortalWindowCapture.h"
#include "platform/linux/X11WindowCapture.h"

#include "support/TestMain.h"

#include <QGuiApplication>

// Which capture the session gets, with the app on an X server (the virtual one this test
// runs on), as it is in a Wayland session's default mode through Xwayland.
class TestWindowCaptureFactory : public QObject
{
    Q_OBJECT

    QByteArray m_sessionType;
    QByteArray m_waylandDisplay;

    static void setOrUnset(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qGuiApp->nativeInterface<QNativeInterface::QX11Application>(), "needs an X11 display");
        m_sessionType = qgetenv("XDG_SESSION_TYPE");
        m_waylandDisplay = qgetenv("WAYLAND_DISPLAY");
        if (!qEnvironmentVariableIsSet("XDG_SESSION_TYPE"))
            m_sessionType = QByteArray();
        if (!qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
            m_waylandDisplay = QByteArray();
    }

    void cleanup()
    {
        setOrUnset("XDG_SESSION_TYPE", m_sessionType);
        setOrUnset("WAYLAND_DISPLAY", m_waylandDisplay);
    }

    void theSessionDecidesHowTheScreenIsRead_data()
    {
        QTest::addColumn<QByteArray>("sessionType");    // null: unset
        QTest::addColumn<QByteArray>("waylandDisplay"); // null: unset
        QTest::addColumn<bool>("portal");               // else the X window pick

        QTest::newRow("x11 session") << QByteArray("x11") << QByteArray() << false;
        QTest::newRow("bare X server") << QByteArray() << QByteArray() << false;
        QTest::newRow("x11 session with an empty wayland socket name") << QByteArray("x11") << QByteArray("") << false;
        QTest::newRow("wayland session on Xwayland") << QByteArray("wayland") << QByteArray("wayland-0") << true;
        QTest::newRow("nested compositor without a session type") << QByteArray() << QByteArray("wl-qr-0") << true;
        QTest::newRow("wayland session type alone") << QByteArray("wayland") << QByteArray() << true;
    }

    void theSessionDecidesHowTheScreenIsRead()
    {
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(bool, portal);
        setOrUnset("XDG_SESSION_TYPE", sessionType);
        setOrUnset("WAYLAND_DISPLAY", waylandDisplay);

        const std::unique_ptr<WindowCapture> capture = makeWindowCapture(Facilities::machine);
        QVERIFY(capture);
        QCOMPARE(dynamic_cast<PortalWindowCapture *>(capture.get()) != nullptr, portal);
        QCOMPARE(dynamic_cast<X11WindowCapture *>(capture.get()) != nullptr, !portal);
        // Only the X pick can leave Varnelo's own windows out; the portal's chooser says it cannot.
        QCOMPARE(capture->excludesOwnWindows(), !portal);
    }
};

VARNELO_TEST_MAIN(TestWindowCaptureFactory)
#include "tst_windowcapturefactory.moc"
