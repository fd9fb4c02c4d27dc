#include "app/SingleInstance.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <optional>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_name = QStringLiteral("varnelo-test-") + QUuid::createUuid().toString(QUuid::Id128); }

    // The socket lies in the user's own runtime folder, never in a shared temporary
    // one, and each session and display has its own.
    void theSocketIsPerSessionInTheRuntimeFolder()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QList<QByteArray> variables = {"XDG_RUNTIME_DIR", "XDG_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"};
        QList<std::optional<QByteArray>> saved;
        for (const QByteArray &variable : variables)
            saved.append(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt);
        const auto restore = qScopeGuard([&] {
            for (qsizetype index = 0; index < variables.size(); ++index) {
                if (saved.at(index))
                    qputenv(variables.at(index), *saved.at(index));
                else
                    qunsetenv(variables.at(index));
            }
        });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_ID", "3");
        qputenv("DISPLAY", ":0");
        const QString first = SingleInstance::defaultName();
        QCOMPARE(QFileInfo(first).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());

        qputenv("DISPLAY", ":1");
        const QString otherDisplay = SingleInstance::defaultName();
        qputenv("DISPLAY", ":0");
        qputenv("XDG_SESSION_ID", "4");
        const QString otherSession = SingleInstance::defaultName();
        qputenv("XDG_SESSION_ID", "../../3");
        const QString oddSession = SingleInstance::defaultName();
        QCOMPARE(QSet<QString>({first, otherDisplay, otherSession, oddSession}).size(), 4);
        QCOMPARE(QFileInfo(oddSession).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());

        qputenv("XDG_SESSION_ID", "3");
        SingleInstance instance(SingleInstance::defaultName());
        QVERIFY(instance.claim());
        QVERIFY(QFileInfo(first).exists());
    }

    void secondLaunchHandsOverToTheFirst()
    {
        SingleInstance first(m_name);
        QVERIFY(first.claim());
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

        SingleInstance second(m_name);
        QVERIFY(!second.claim());
        QVERIFY(reopen.wait(5000));
        QCOMPARE(reopen.count(), 1);
    }

    void leftoverSocketFromADeadInstanceIsTakenOver()
    {
        // A socket file nobody listens on, as a crashed instance leaves behind.
        const QString path = QDir::tempPath() + QLatin1Char('/') + m_name;
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        SingleInstance instance(m_name);
        QVERIFY(instance.claim());
        QSignalSpy reopen(&instance, &SingleInstance::reopenRequested);
        SingleInstance later(m_name);
        QVERIFY(!later.claim());
        QVERIFY(reopen.wait(5000));
    }

    void unrelatedBytesAreIgnored()
    {
        SingleInstance first(m_name);
        QVERIFY(first.claim());
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

        QLocalSocket socket;
        socket.connectToServer(m_name);
        QVERIFY(socket.waitForConnected(2000));
        socket.write("open /etc/passwd\n");
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();

        SingleInstance second(m_name);
        QVERIFY(!second.claim());
        QVERIFY(reopen.wait(5000));
        QCOMPARE(reopen.count(), 1);
    }

private:
    QString m_name;
};

VARNELO_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
