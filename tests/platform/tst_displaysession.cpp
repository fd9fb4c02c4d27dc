/*
 * Checks which Qt platform plugin DisplaySession picks and whether it judges the session to be
 * Wayland, based on the session type, the X display, the Wayland display and QT_QPA_PLATFORM. The
 * data-driven test builds an Environment from those four strings and passes it straight to
 * preferredPlatform and isWayland, so no process state is touched. The second test goes through
 * the real process environment with applyPreferredPlatform, then restores all four variables. In
 * the table, xcb is chosen only when a Wayland session also has an X display and the user has set
 * no non-blank plugin of their own.
 */
#include "platform/DisplaySession.h"
#include "support/TestMain.h"

class TestDisplaySession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void platformChoice_data()
    {
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("qpaPlatform");
        QTest::addColumn<QString>("plugin"); // empty: Qt's own choice
        QTest::addColumn<bool>("wayland");

        // Adds one row per call, with values in column order, so each case stays a single line of
        // plain C strings.
        const auto row = [](const char *tag, const char *sessionType, const char *display, const char *waylandDisplay,
                            const char *qpaPlatform, const char *plugin, bool wayland) {
            QTest::newRow(tag) << QString::fromLatin1(sessionType) << QString::fromLatin1(display)
                               << QString::fromLatin1(waylandDisplay) << QString::fromLatin1(qpaPlatform)
                               << QString::fromLatin1(plugin) << wayland;
        };
        row("wayland session with Xwayland runs on xcb", "wayland", ":0", "wayland-0", "", "xcb", true);
        row("session type in capitals", "Wayland", ":0", "wayland-0", "", "xcb", true);
        // A Wayland display alone counts as Wayland even with no session type set.
        row("nested compositor without a session type", "", ":0", "wayland-0", "", "xcb", true);
        // With no X display there is nothing for xcb to reach, so no plugin is forced even though
        // the session is Wayland.
        row("wayland session without an X server", "wayland", "", "wayland-0", "", "", true);
        row("user asks for native wayland", "wayland", ":0", "wayland-0", "wayland", "", true);
        row("user asks for a plugin list", "wayland", ":0", "wayland-0", "wayland;xcb", "", true);
        // A value of only whitespace is treated like an unset one, so xcb is still chosen.
        row("blank QT_QPA_PLATFORM is unset", "wayland", ":0", "wayland-0", " ", "xcb", true);
        row("x11 session", "x11", ":0", "", "", "", false);
        row("bare X server", "", ":0", "", "", "", false);
        // A session type other than wayland, with no Wayland display, is not Wayland even though
        // an X display is set.
        row("tty with a forwarded X display", "tty", ":0", "", "", "", false);
        row("nothing at all", "", "", "", "", "", false);
        row("user asks for offscreen on X11", "x11", ":0", "", "offscreen", "", false);
    }

    void platformChoice()
    {
        QFETCH(QString, sessionType);
        QFETCH(QString, display);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, qpaPlatform);
        QFETCH(QString, plugin);
        QFETCH(bool, wayland);
        const DisplaySession::Environment environment{sessionType, display, waylandDisplay, qpaPlatform};
        // value_or turns an absent choice into an empty string so it can be compared with the
        // plugin column.
        QCOMPARE(DisplaySession::preferredPlatform(environment).value_or(QString()), plugin);
        QCOMPARE(DisplaySession::isWayland(environment), wayland);
    }

    // Set in the process environment, where Qt reads it; a user's own value is left alone.
    void theChoiceReachesTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("qpaPlatform");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unset") << QByteArray() << QByteArray("xcb");
        QTest::newRow("the user's own") << QByteArray("wayland") << QByteArray("wayland");
    }
    void theChoiceReachesTheEnvironment()
    {
        QFETCH(QByteArray, qpaPlatform);
        // Saved before being overwritten; qgetenv returns a null QByteArray for an unset variable,
        // and that is how an unset one is recognised when restoring.
        const QByteArray saved[] = {qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                                    qgetenv("QT_QPA_PLATFORM")};
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("DISPLAY", ":0");
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        if (qpaPlatform.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", qpaPlatform);
        DisplaySession::applyPreferredPlatform();
        // Read before restoring, because restoring puts the runner's own QT_QPA_PLATFORM back.
        const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
        const char *names[] = {"XDG_SESSION_TYPE", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        for (int index = 0; index < 4; ++index) {
            // A variable that was unset beforehand is unset again rather than set to an empty
            // value.
            if (saved[index].isNull())
                qunsetenv(names[index]);
            else
                qputenv(names[index], saved[index]);
        }
        // Compared only after restoring, so a failing comparison still leaves the environment as
        // it was found.
        QTEST(chosen, "expected");
    }
};

VARNELO_TEST_MAIN(TestDisplaySession)
#include "tst_displaysession.moc"
