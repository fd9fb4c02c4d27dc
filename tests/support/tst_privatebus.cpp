#include "support/PrivateBus.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString busName = QStringLiteral("org.freedesktop.DBus");
// The service the ctest wrapper's environment installs (installed-services/), as a
// desktop's portal package does.
const QString installedService = QStringLiteral("org.freedesktop.portal.Desktop");

// What `connection`'s bus can start on demand, less the bus itself.
QStringList activatable(const QDBusConnection &connection)
{
    const QDBusReply<QStringList> names = connection.interface()->activatableServiceNames();
    if (!names.isValid())
        return {QStringLiteral("error: ") + names.error().message()};
    QStringList services = names.value();
    services.removeAll(busName);
    services.sort();
    return services;
}

} // namespace

// The private buses the tests run on start none of the services installed on the machine,
// so a test that asks for a service it did not start (a portal, a keyring) is told at once
// that there is none, whatever desktop the machine has, rather than meeting the machine's.
class TestPrivateBus : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private Q_SLOTS:
    void theBusATestRunsOnStartsNoInstalledService()
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "run it through ctest, on its private bus");
        // The wrapper's environment names a service folder, as a desktop's does.
        QVERIFY2(qEnvironmentVariable("XDG_DATA_DIRS").contains(QStringLiteral("installed-services")),
                 "run it through ctest, whose environment installs a service");
        QCOMPARE(activatable(bus), QStringList());
    }

    // A bus a test starts itself (for the application it launches, or to end it midway),
    // with a service installed where a desktop's session bus would look for it.
    void aBusATestStartsStartsNoInstalledService()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(),
                 "dbus-daemon is missing (Debian's dbus-bin, which scripts/install-deps installs)");
        QVERIFY(m_folder.isValid());
        const QString services = m_folder.filePath(QStringLiteral("data/dbus-1/services"));
        QVERIFY(QDir().mkpath(services));
        QFile service(services + QStringLiteral("/") + installedService + QStringLiteral(".service"));
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write("[D-BUS Service]\nName=" + installedService.toUtf8() + "\nExec=/bin/false\n");
        service.close();

        QProcess daemon;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), m_folder.filePath(QStringLiteral("data")));
        daemon.setProcessEnvironment(environment);
        daemon.start(QStringLiteral("dbus-daemon"), PrivateBus::daemonArguments());
        QVERIFY(daemon.waitForStarted());
        QTRY_VERIFY(daemon.canReadLine() || daemon.state() == QProcess::NotRunning);
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY2(!address.isEmpty(), "dbus-daemon did not start");
        {
            const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("started bus"));
            QVERIFY(bus.isConnected());
            QCOMPARE(activatable(bus), QStringList());
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("started bus"));
        daemon.terminate();
        QVERIFY(daemon.waitForFinished());
    }
};

VARNELO_TEST_MAIN(TestPrivateBus)
#include "tst_privatebus.moc"
