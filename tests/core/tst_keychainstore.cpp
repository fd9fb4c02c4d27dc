/*
 * Tests a secret store, with one interface and two backends: an in-memory one and one that talks
 * to the Secret Service over D-Bus. Data-driven tests run the same save, read, list and delete
 * checks against both backends, picking one per row through USE_BACKEND into m_store. Secret
 * Service checks look behind the store through PrivateKeyring. Failure cases run a separate probe
 * program under buses the test builds itself: no bus, a bus without the service, one that starts
 * gnome-keyring on demand, and a silent socket. The probe's output lines and exit code are then
 * compared. init gives each test a fresh service name and scratch home, and cleanup stops any
 * started processes, unlocks the keyring and removes the scratch folder, in that order.
 */
#include "core/KeychainStore.h"
#include "platform/KeychainError.h"
#include "platform/linux/SecretServiceStore.h"
#include "platform/memory/InMemorySecretStore.h"
#include "support/PrivateKeyring.h"
#include "support/ScratchHome.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>

// libsecret's header only declares its unstable parts when both of these are defined before it is
// included.
#define SECRET_WITH_UNSTABLE 1
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <algorithm>
#include <functional>

namespace {

// Selects which store a data row runs against; it is stored in the rows' "backend" column.
enum class Backend { Memory, SecretService };

// The Secret Service of the private bus the test runs on (tests/support/with-secret-service.sh),
// reached directly to look behind the store's back. Nothing here runs unless that
// bus is the one the process is on, so the user's keyring is never touched.

QString described(const std::optional<QString> &value)
{
    // Turns an optional value into text so a comparison failure shows it, and so absence differs
    // from an empty value: std::nullopt gives none, while an empty string gives two quote marks.
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("none");
}

// Takes the list by value and returns the sorted copy, so tests can compare account lists without
// relying on the order a backend returns them in.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Runs the call and returns the KeychainError it threw, or nullopt when it returned normally;
// exceptions of any other type pass through to the test framework.
std::optional<KeychainError> caught(const std::function<void()> &call)
{
    try {
        call();
    } catch (const KeychainError &error) {
        return error;
    }
    return std::nullopt;
}

// Outcome of one probe run: exitCode stays -1 when the process crashed rather than exiting, and
// lines holds its non-empty standard output lines.
struct ProbeRun {
    int exitCode = -1;
    QStringList lines;
};

} // namespace

// Lets Backend be a QTest column type and be fetched with QFETCH; without it addColumn<Backend>
// does not compile.
Q_DECLARE_METATYPE(Backend)

// Picks the test row's backend into m_store, or skips the row when its Secret
// Service is not there (the binary was started outside ctest's wrapper).
#define USE_BACKEND()                                                                                                  \
    QFETCH(Backend, backend);                                                                                          \
    if (backend == Backend::SecretService && !PrivateKeyring::available())                                             \
        QSKIP("Needs the private Secret Service: run it through ctest");                                               \
    m_backend = backend;                                                                                               \
    if (backend == Backend::Memory)                                                                                    \
        m_store = std::make_unique<InMemorySecretStore>();                                                             \
    else                                                                                                               \
        m_store = std::make_unique<SecretServiceStore>()

#define NEEDS_SECRET_SERVICE()                                                                                         \
    do {                                                                                                               \
        if (!PrivateKeyring::available())                                                                              \
            QSKIP("Needs the private Secret Service: run it through ctest");                                           \
    } while (false)

class TestKeychainStore : public QObject
{
    Q_OBJECT

private:
    // Adds the backend column and one row per backend, for tests whose only parameter is the
    // backend.
    static void addBackendRows()
    {
        QTest::addColumn<Backend>("backend");
        QTest::newRow("memory") << Backend::Memory;
        QTest::newRow("secret service") << Backend::SecretService;
    }

    // The scratch folders as home, data, config, cache and runtime, with no bus and no display.
    QProcessEnvironment scratchEnvironment() const { return m_scratch->environment({"DBUS_SESSION_BUS_ADDRESS"}); }

    // A session bus configuration in the scratch folder. The bus starts none of the
    // services installed on the machine; with `services`, it starts those described in
    // that folder.
    QString writeBusConfig(const QString &services = {})
    {
        // Returns an empty string when the file cannot be written; every caller treats empty as
        // failure. The bus listens on a fresh socket in the scratch folder, and its policy lets
        // any client own or reach any name.
        QFile config(m_scratch->filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return {};
        // The servicedir element is only written when a folder is given, so the default bus has no
        // activatable services at all.
        const QString serviceFolder =
            services.isEmpty() ? QString() : QStringLiteral("  <servicedir>%1</servicedir>\n").arg(services);
        config.write(QStringLiteral("<busconfig>\n"
                                    "  <type>session</type>\n"
                                    "  <listen>unix:dir=%1</listen>\n"
                                    "  <auth>EXTERNAL</auth>\n"
                                    "%2"
                                    "  <policy context=\"default\">\n"
                                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                    "    <allow eavesdrop=\"true\"/>\n"
                                    "    <allow own=\"*\"/>\n"
                                    "  </policy>\n"
                                    "</busconfig>\n")
                         .arg(m_scratch->path(), serviceFolder)
                         .toUtf8());
        // The path of the written file, to be passed as --config-file.
        return config.fileName();
    }

    // A bus configuration whose only service is gnome-keyring's Secret Service, started on
    // demand as a desktop's session bus starts it; empty when it could not be written.
    QString writeBusStartingTheKeyring()
    {
        // Empty when gnome-keyring-daemon is not installed; the caller then fails with a message
        // that it is needed.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty())
            return {};
        const QString services = m_scratch->filePath(QStringLiteral("services"));
        if (!QDir().mkpath(services))
            return {};
        // A D-Bus activation file: when a client first calls the named service, the bus runs the
        // Exec line with only the secrets component.
        QFile service(services + QStringLiteral("/org.freedesktop.secrets.service"));
        if (!service.open(QIODevice::WriteOnly))
            return {};
        service.write(QStringLiteral("[D-BUS Service]\n"
                                     "Name=org.freedesktop.secrets\n"
                                     "Exec=%1 --start --foreground --components=secrets\n")
                          .arg(daemon)
                          .toUtf8());
        // Closed before returning so the file is complete on disk before a bus reads the service
        // folder.
        service.close();
        return writeBusConfig(services);
    }

    // Starts a bus of the test's own that starts no service by itself; its address, or
    // empty when it did not come up.
    QString startOwnBus()
    {
        // The address comes from --print-address=1, which has dbus-daemon write it to standard
        // output; --nofork keeps it as the child that m_bus tracks and cleanup stops.
        const QString config = writeBusConfig();
        if (config.isEmpty())
            return {};
        m_bus = std::make_unique<QProcess>();
        m_bus->setProcessEnvironment(scratchEnvironment());
        m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // Gives up after 30 seconds, or as soon as the daemon exits without printing. Either way
        // the caller gets an empty address.
        if (!QTest::qWaitFor([this] { return m_bus->canReadLine() || m_bus->state() == QProcess::NotRunning; }, 30000))
            return {};
        // The printed address ends in a newline, which trimmed removes before it is used as
        // DBUS_SESSION_BUS_ADDRESS.
        return m_bus->canReadLine() ? QString::fromUtf8(m_bus->readLine()).trimmed() : QString();
    }

    // Starts gnome-keyring's Secret Service on `address`: with `unlockedLogin`, with a
    // login keyring created and unlocked by a password, else as a fresh home has it,
    // without one. True once it owns the Secret Service's name.
    bool startKeyringDaemon(const QString &address, bool unlockedLogin)
    {
        QProcessEnvironment environment = scratchEnvironment();
        // Overrides the scratch environment's bus so the daemon registers on the test's own bus
        // rather than on any other.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_keyringDaemon = std::make_unique<QProcess>();
        m_keyringDaemon->setProcessEnvironment(environment);
        QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
        // With --unlock the daemon reads a password from standard input and uses it to create and
        // unlock the login keyring.
        if (unlockedLogin)
            arguments.append(QStringLiteral("--unlock"));
        m_keyringDaemon->start(QStringLiteral("gnome-keyring-daemon"), arguments);
        if (!m_keyringDaemon->waitForStarted())
            return false;
        if (unlockedLogin)
            m_keyringDaemon->write("varnelo-test-keyring");
        // Closing the input ends the password; it is closed in both cases so the daemon never
        // waits on standard input.
        m_keyringDaemon->closeWriteChannel();
        // Starting the process is not enough: the daemon only counts as up once it owns the Secret
        // Service name on that bus.
        return waitForSecretService(address, true);
    }

    // Waits until the Secret Service's name on `address` is owned, or no longer owned.
    static bool waitForSecretService(const QString &address, bool owned)
    {
        // The connection is opened under a fixed name, so repeated calls in one test reuse it.
        // cleanup disconnects that name so the next test's bus gets a fresh connection.
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("own bus"));
        const auto isOwned = [&bus] {
            return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        };
        // Polls for up to 30 seconds. With owned false it waits for the name to be released, which
        // a restart needs before a second daemon can take it.
        return QTest::qWaitFor([&] { return bus.isConnected() && isOwned() == owned; }, 30000);
    }

    // Runs a program in the scratch environment and waits for it to finish. Returns nullopt if it
    // is still running after 60 seconds, and kills it so nothing outlives the test.
    std::optional<ProbeRun> runProbe(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(scratchEnvironment());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // The spy's wait keeps the event loop running, so the process's output and finished signal
        // are handled while the test waits.
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(program, arguments);
        // Generous bound: a hanging store shows up as a failure here, not as a stuck test.
        if (!finished.wait(60000)) {
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        ProbeRun run;
        // A crash counts as exit code -1, which never equals any expected code.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Only standard output is read; standard error is kept separate and ignored. Empty lines
        // are dropped, so a trailing newline adds no line.
        run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return run;
    }

    // The store under test for backend-parameterised tests, reset first in cleanup before the
    // processes it may talk to are stopped.
    std::unique_ptr<SecretStore> m_store;
    Backend m_backend = Backend::Memory;
    // Per-test service name built by init from m_serviceCounter.
    QString m_service;
    int m_serviceCounter = 0;
    // Scratch home, data, config, cache and runtime folders for this test, which cleanup removes.
    std::unique_ptr<ScratchHome> m_scratch;
    // A bus of the test's own and the Secret Service the test starts on it.
    std::unique_ptr<QProcess> m_bus;
    // Stopped before m_bus in cleanup, so the daemon goes before the bus it is registered on.
    std::unique_ptr<QProcess> m_keyringDaemon;

private Q_SLOTS:
    void init()
    {
        // A service of its own per test, so items left by one test never meet another.
        m_service = QStringLiteral("com.quorvanel.varnelo.tests.%1").arg(++m_serviceCounter);
        m_scratch = std::make_unique<ScratchHome>();
        // A test cannot run without its scratch folders, since every child process gets them as
        // its environment.
        QVERIFY(m_scratch->isValid());
    }

    void cleanup()
    {
        // Releases the store before the daemons it may be connected to are stopped.
        m_store.reset();
        for (auto *process : {m_keyringDaemon.get(), m_bus.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                // Asks for a clean exit first; if the process has not finished within
                // waitForFinished's default 30 seconds, it is killed.
                process->terminate();
                if (!process->waitForFinished())
                    process->kill();
            }
        }
        m_keyringDaemon.reset();
        m_bus.reset();
        // Drops the named connection opened by waitForSecretService; otherwise a later test would
        // reuse one tied to a bus that no longer exists.
        QDBusConnection::disconnectFromBus(QStringLiteral("own bus"));
        // Tests that lock the private keyring and fail midway would leave it locked for every test
        // after them.
        if (PrivateKeyring::available() && PrivateKeyring::isLocked())
            QVERIFY2(PrivateKeyring::unlock(), "the private keyring stays locked; later tests will fail");
        // A keyring daemon started on a probe's bus may still be writing into the
        // folder for a moment after that bus has gone.
        QTRY_VERIFY(m_scratch->remove());
        // Destroyed only after the folder's contents are gone.
        m_scratch.reset();
    }

    // The same behaviour from both backends.

    void readOfANeverSavedAccountIsNone_data() { addBackendRows(); }
    void readOfANeverSavedAccountIsNone()
    {
        USE_BACKEND();
        // A missing item must read as absent, not as an empty value, and must not show up as an
        // account.
        QCOMPARE(described(m_store->read(m_service, QStringLiteral("never.apiToken"))), QStringLiteral("none"));
        QCOMPARE(m_store->accounts(m_service), QStringList());
    }

    void savedValueReadsBack_data()
    {
        QTest::addColumn<Backend>("backend");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("value");
        // Each case becomes two rows, one per backend, tagged with the backend name in front of
        // the case's tag.
        const struct {
            const char *tag;
            QString account;
            QString value;
        } cases[] = {
            {"token", QStringLiteral("vercel.apiToken"), QStringLiteral("vcp_9f8E7d6C5b4A3f2e1D")},
            {"unicode", QStringLiteral("n\u00e9tlify.apiToken"),
             QStringLiteral("p\u00e4ss w\u00f6rd \U0001F511 \u5bc6")},
            {"empty value", QStringLiteral("render.apiToken"), QString()},
            {"leading byte-order mark", QStringLiteral("railway.apiToken"), QStringLiteral("\uFEFFtoken")},
            {"long", QStringLiteral("heroku.apiToken"), QStringLiteral("0123456789abcdef").repeated(512)},
        };
        for (const auto &entry : cases) {
            QTest::addRow("memory: %s", entry.tag) << Backend::Memory << entry.account << entry.value;
            QTest::addRow("secret service: %s", entry.tag) << Backend::SecretService << entry.account << entry.value;
        }
    }
    void savedValueReadsBack()
    {
        USE_BACKEND();
        QFETCH(QString, account);
        QFETCH(QString, value);
        m_store->save(m_service, account, value);
        QCOMPARE(described(m_store->read(m_service, account)), described(value));
        // One save must create exactly one account under the service.
        QCOMPARE(m_store->accounts(m_service), QStringList{account});
    }

    void savingTwiceLeavesOneItemWithTheSecondValue_data() { addBackendRows(); }
    void savingTwiceLeavesOneItemWithTheSecondValue()
    {
        USE_BACKEND();
        const QString account = QStringLiteral("netlify.apiToken");
        m_store->save(m_service, account, QStringLiteral("first"));
        // Item paths are taken after the first save so the second save can be checked against
        // them. The in-memory backend has no paths, so the list stays empty there and is not
        // checked.
        const QStringList itemsBefore =
            m_backend == Backend::SecretService ? PrivateKeyring::itemPaths(m_service, account) : QStringList();

        m_store->save(m_service, account, QStringLiteral("second"));

        QCOMPARE(described(m_store->read(m_service, account)), QStringLiteral("\"second\""));
        QCOMPARE(m_store->accounts(m_service), QStringList{account});
        if (m_backend == Backend::SecretService) {
            // The same single item, changed in place rather than replaced.
            QCOMPARE(itemsBefore.size(), 1);
            QCOMPARE(PrivateKeyring::itemPaths(m_service, account), itemsBefore);
        }
    }

    void deletingRemovesOnlyThatItem_data() { addBackendRows(); }
    void deletingRemovesOnlyThatItem()
    {
        USE_BACKEND();
        // A second service whose name extends the test's own, with an account of the same name,
        // checks that removal matches the exact service and account.
        const QString otherService = m_service + QStringLiteral(".other");
        m_store->save(m_service, QStringLiteral("a"), QStringLiteral("1"));
        m_store->save(m_service, QStringLiteral("b"), QStringLiteral("2"));
        m_store->save(otherService, QStringLiteral("a"), QStringLiteral("3"));

        m_store->remove(m_service, QStringLiteral("a"));

        QCOMPARE(described(m_store->read(m_service, QStringLiteral("a"))), QStringLiteral("none"));
        QCOMPARE(described(m_store->read(m_service, QStringLiteral("b"))), QStringLiteral("\"2\""));
        QCOMPARE(described(m_store->read(otherService, QStringLiteral("a"))), QStringLiteral("\"3\""));
        QCOMPARE(m_store->accounts(m_service), QStringList{QStringLiteral("b")});
        if (m_backend == Backend::SecretService)
            QCOMPARE(PrivateKeyring::itemPaths(m_service, QStringLiteral("a")), QStringList());
    }

    void deletingAMissingItemIsSilent_data() { addBackendRows(); }
    void deletingAMissingItemIsSilent()
    {
        USE_BACKEND();
        // Removing an account that never existed, and removing one twice, must both return without
        // throwing.
        QVERIFY_THROWS_NO_EXCEPTION(m_store->remove(m_service, QStringLiteral("never.apiToken")));
        m_store->save(m_service, QStringLiteral("once.apiToken"), QStringLiteral("value"));
        m_store->remove(m_service, QStringLiteral("once.apiToken"));
        QVERIFY_THROWS_NO_EXCEPTION(m_store->remove(m_service, QStringLiteral("once.apiToken")));
        QCOMPARE(described(m_store->read(m_service, QStringLiteral("once.apiToken"))), QStringLiteral("none"));
    }

    void accountsListOnlyTheirService_data() { addBackendRows(); }
    void accountsListOnlyTheirService()
    {
        USE_BACKEND();
        // Both extra service names start with m_service, so a backend that matched services by
        // prefix would wrongly return their accounts here.
        const QString codes = m_service + QStringLiteral(".codes");
        const QString longerName = m_service + QStringLiteral(".codes.more");
        m_store->save(m_service, QStringLiteral("shared"), QStringLiteral("token"));
        m_store->save(m_service, QStringLiteral("vercel.apiToken"), QStringLiteral("token"));
        // The same account name in two services stays as two separate items.
        m_store->save(codes, QStringLiteral("shared"), QStringLiteral("{\"issuer\":\"A\"}"));
        m_store->save(codes, QStringLiteral("7D4C1F0A-5B3E-4E29-9F61-0C2B8A7D6E15"), QStringLiteral("{}"));
        m_store->save(longerName, QStringLiteral("elsewhere"), QStringLiteral("x"));

        // Sorted because neither backend promises an order for accounts.
        QCOMPARE(sorted(m_store->accounts(codes)),
                 (QStringList{QStringLiteral("7D4C1F0A-5B3E-4E29-9F61-0C2B8A7D6E15"), QStringLiteral("shared")}));
        QCOMPARE(sorted(m_store->accounts(m_service)),
                 (QStringList{QStringLiteral("shared"), QStringLiteral("vercel.apiToken")}));
        QCOMPARE(m_store->accounts(m_service + QStringLiteral(".unknown")), QStringList());
        // A value containing quotes and braces reads back unchanged.
        QCOMPARE(described(m_store->read(codes, QStringLiteral("shared"))), QStringLiteral("\"{\"issuer\":\"A\"}\""));
    }

    // The Secret Service backend on its own.

    void nonUtf8ValueReadsAsAbsent_data()
    {
        // Each row stores bytes directly in the keyring, bypassing the store, along with what the
        // store's read should then show. Only the valid row reads as a string; the others must
        // read as absent.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("invalid byte") << QByteArray("\xff\xfetoken") << QStringLiteral("none");
        QTest::newRow("cut-off sequence") << QByteArray("token\xe2\x82") << QStringLiteral("none");
        QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << QStringLiteral("none");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("none");
        QTest::newRow("valid") << QByteArray("caf\xc3\xa9") << QStringLiteral("\"caf\u00e9\"");
    }
    void nonUtf8ValueReadsAsAbsent()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // Written with PrivateKeyring so the store meets bytes it could never have saved itself.
        QVERIFY(PrivateKeyring::storeRaw(m_service, QStringLiteral("raw"), bytes));

        SecretServiceStore store;
        QCOMPARE(described(store.read(m_service, QStringLiteral("raw"))), expected);
        // An item whose value is unreadable is still listed as an account.
        QCOMPARE(store.accounts(m_service), QStringList{QStringLiteral("raw")});
    }

    void lockedKeyringFailsWithoutPrompting_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("failure");
        // Failure texts are "Keyring <operation> failed: " followed by the system's message. The
        // last row expects no error at all, which is shown as an empty string.
        const QString locked = QStringLiteral("The default keyring is locked.");
        QTest::newRow("read") << "read"
                              << "kept"
                              << "Keyring read failed: " + locked;
        QTest::newRow("save") << "save"
                              << "kept"
                              << "Keyring save failed: " + locked;
        QTest::newRow("list") << "list"
                              << "kept"
                              << "Keyring list failed: " + locked;
        QTest::newRow("delete") << "delete"
                                << "kept"
                                << "Keyring delete failed: " + locked;
        QTest::newRow("delete of a missing item") << "delete"
                                                  << "missing" << QString();
    }
    void lockedKeyringFailsWithoutPrompting()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(QString, operation);
        QFETCH(QString, account);
        QFETCH(QString, failure);
        SecretServiceStore store;
        // The item is saved while the keyring is unlocked, so the read, save, list and delete rows
        // each meet an existing item once the keyring is locked.
        store.save(m_service, QStringLiteral("kept"), QStringLiteral("token"));
        QVERIFY(PrivateKeyring::lock());

        // Maps the row's operation name to the matching store call; list calls accounts and
        // anything else calls remove.
        const auto error = caught([&] {
            if (operation == QLatin1String("read"))
                (void)store.read(m_service, account);
            else if (operation == QLatin1String("save"))
                store.save(m_service, account, QStringLiteral("changed"));
            else if (operation == QLatin1String("list"))
                (void)store.accounts(m_service);
            else
                store.remove(m_service, account);
        });

        // No error becomes an empty string, so the delete-of-a-missing-item row passes only when
        // nothing was thrown.
        QCOMPARE(error ? QString::fromUtf8(error->what()) : QString(), failure);
        if (error) {
            // The error carries the same operation name as the row and the store's locked status.
            QCOMPARE(error->operation(), operation);
            QCOMPARE(error->status(), SecretServiceStore::statusLocked);
        }
        // Unlocking here, not only in cleanup, lets the test check that the failed call left the
        // saved item intact.
        QVERIFY(PrivateKeyring::unlock());
        QCOMPARE(described(store.read(m_service, QStringLiteral("kept"))), QStringLiteral("\"token\""));
    }

    // KeychainStore over the backends.

    void underTheTestHarnessItemsStayInMemory()
    {
        // When running under the test harness, facilitiesForThisProcess must choose the in-memory
        // facilities, and makeSecretStore builds the backend from that choice.
        QVERIFY(TestEnvironment::isRunningTests());
        QCOMPARE(facilitiesForThisProcess(), Facilities::inMemory);
        const auto backend = makeSecretStore(facilitiesForThisProcess());
        KeychainStore keychain(*backend);
        const QString account = m_service + QStringLiteral(".apiToken");

        // KeychainStore takes the value first and the account second.
        keychain.save(QStringLiteral("in memory"), account);

        QCOMPARE(described(keychain.read(account)), QStringLiteral("\"in memory\""));
        if (PrivateKeyring::available())
            QCOMPARE(PrivateKeyring::itemPaths(KeychainStore::service, account), QStringList());
        keychain.remove(account);
        QCOMPARE(described(keychain.read(account)), QStringLiteral("none"));
    }

    void keychainStoreUsesTheApplicationsServiceName()
    {
        NEEDS_SECRET_SERVICE();
        SecretServiceStore backend;
        KeychainStore keychain(backend);
        // The account is derived from m_service so each run's item stays distinct, while the
        // service is KeychainStore's fixed application name, which the checks below query
        // literally.
        const QString account = m_service + QStringLiteral(".apiToken");

        keychain.save(QStringLiteral("secret token"), account);
        QCOMPARE(described(keychain.read(account)), QStringLiteral("\"secret token\""));
        // Exactly one item must exist under that service and account after a save.
        QCOMPARE(PrivateKeyring::itemPaths(QStringLiteral("com.quorvanel.varnelo"), account).size(), 1);

        keychain.remove(account);
        QCOMPARE(described(keychain.read(account)), QStringLiteral("none"));
        // After removal no item is left under that service and account.
        QCOMPARE(PrivateKeyring::itemPaths(QStringLiteral("com.quorvanel.varnelo"), account), QStringList());
    }

    void keychainStoreReportsADeleteThatFailed()
    {
        NEEDS_SECRET_SERVICE();
        SecretServiceStore backend;
        KeychainStore keychain(backend);
        const QString account = m_service + QStringLiteral(".apiToken");
        keychain.save(QStringLiteral("still here"), account);
        QVERIFY(PrivateKeyring::lock());

        // KeychainStore must pass the backend's failure on as a KeychainError rather than ignoring
        // a failed delete.
        const auto error = caught([&] { keychain.remove(account); });

        QVERIFY(error);
        QCOMPARE(error->operation(), QStringLiteral("delete"));
        QCOMPARE(QString::fromUtf8(error->what()),
                 QStringLiteral("Keyring delete failed: The default keyring is locked."));
        QVERIFY(PrivateKeyring::unlock());
        // The failed delete must leave the value in place once the keyring is unlocked again.
        QCOMPARE(described(keychain.read(account)), QStringLiteral("\"still here\""));
    }

    // Errors.

    void errorDescription_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        // The description is the prefix followed by the message, or by the status when the message
        // is empty: save with -25300 and no message gives "Keyring save failed: status -25300".
        QTest::newRow("with the system's message")
            << "save" << 2 << "Cannot create an item in a locked collection"
            << "Keyring save failed: Cannot create an item in a locked collection";
        QTest::newRow("without a message: the status") << "save" << -25300 << ""
                                                       << "Keyring save failed: status -25300";
        QTest::newRow("read, status zero") << "read" << 0 << ""
                                           << "Keyring read failed: status 0";
        // Placeholders in the message must appear verbatim, so the message is not used as a format
        // string.
        QTest::newRow("message with placeholders") << "read" << 7 << "50% of %1 done"
                                                   << "Keyring read failed: 50% of %1 done";
        // Any operation name is accepted, not only the four the stores use.
        QTest::newRow("a vault's own operation") << "migrate" << 24 << ""
                                                 << "Keyring migrate failed: status 24";
    }
    void errorDescription()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, description);
        const KeychainError error(operation, status, message);
        QCOMPARE(QString::fromUtf8(error.what()), description);
        // The free function describe must give the same text as what().
        QCOMPARE(describe(error), description);
        QCOMPARE(error.operation(), operation);
        QCOMPARE(error.status(), status);
        QCOMPARE(error.systemMessage(), message);
    }

    void unreachableSecretServiceFailsWithReadableText_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        // Three settings for each of four operations gives twelve rows. Every failure exits with
        // code 2 and prints a line starting with the expected text.
        for (const char *operation : {"read", "save", "delete", "list"}) {
            const QString failed = QStringLiteral("Keyring %1 failed: ").arg(QLatin1String(operation));
            QTest::addRow("no session bus: %s", operation)
                << "no bus" << operation << 2 << failed + "The Secret Service is not available: ";
            QTest::addRow("bus without a Secret Service: %s", operation)
                << "no service" << operation << 2
                << failed + "There is no Secret Service to keep passwords in. Install the gnome-keyring package, or "
                            "start the Secret Service you use, then try again.";
            // With no login keyring, deleting has nothing to remove, so the probe exits 0 and
            // prints ok.
            if (QLatin1String(operation) == QLatin1String("delete"))
                QTest::addRow("no default keyring: %s", operation) << "no keyring" << operation << 0 << "ok";
            else
                QTest::addRow("no default keyring: %s", operation)
                    << "no keyring" << operation << 2
                    << failed + "There is no login keyring. Create one in your desktop's passwords app "
                                "(Passwords and Keys on GNOME) and keep it unlocked.";
        }
    }
    void unreachableSecretServiceFailsWithReadableText()
    {
        QFETCH(QString, setting);
        QFETCH(QString, operation);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        // SECRETSTORE_PROBE is the path of the probe program. It takes a bus address and an
        // operation, and prints the failure text and status, or ok.
        const QString probe = QStringLiteral(SECRETSTORE_PROBE);
        // Inside its own bus, the probe is handed that bus's address.
        const QStringList onOwnBus{QStringLiteral("--"),
                                   QStringLiteral("sh"),
                                   QStringLiteral("-c"),
                                   QStringLiteral("exec \"$0\" \"$DBUS_SESSION_BUS_ADDRESS\" \"$1\""),
                                   probe,
                                   operation};

        std::optional<ProbeRun> run;
        if (setting == QLatin1String("no bus")) {
            // The address names a file that does not exist in the scratch folder, so connecting to
            // the bus fails.
            run = runProbe(
                probe, {QStringLiteral("unix:path=") + m_scratch->filePath(QStringLiteral("no-such-bus")), operation});
        } else if (setting == QLatin1String("no service")) {
            // A bus that can start no services at all.
            const QString config = writeBusConfig();
            QVERIFY(!config.isEmpty());
            run = runProbe(QStringLiteral("dbus-run-session"),
                           QStringList{QStringLiteral("--config-file=") + config} + onOwnBus);
        } else {
            // A bus that starts gnome-keyring on demand, as a desktop's does, and in a fresh
            // home it has no login keyring.
            const QString config = writeBusStartingTheKeyring();
            QVERIFY2(!config.isEmpty(), "needs gnome-keyring-daemon");
            run = runProbe(QStringLiteral("dbus-run-session"),
                           QStringList{QStringLiteral("--config-file=") + config} + onOwnBus);
        }

        // nullopt means the probe was still running after runProbe's 60-second limit.
        QVERIFY2(run, "the store did not return");
        QCOMPARE(run->exitCode, exitCode);
        QVERIFY(!run->lines.isEmpty());
        // Only the start of the line is compared, since the system's wording may vary; the line
        // itself is shown when it does not match.
        QVERIFY2(run->lines.first().startsWith(output), qPrintable(run->lines.first()));
        // Something of the system's own explanation follows the fixed part.
        if (output.endsWith(QLatin1String(": ")))
            QVERIFY2(run->lines.first().size() > output.size() + 5, qPrintable(run->lines.first()));
    }

    // A store that failed because the Secret Service or its login keyring was not there
    // reaches them on its next call once they are: the service starting late, or the
    // keyring daemon restarting with a login keyring.
    void aSecretServiceThatComesLaterIsReached_data()
    {
        // Three operations for each of two settings gives six rows; delete is left out because
        // with no login keyring it succeeds and fails nothing.
        QTest::addColumn<bool>("restarts");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("firstFailure");
        QTest::addColumn<int>("firstStatus");
        for (const char *operation : {"read", "save", "list"}) {
            const QString failed = QStringLiteral("Keyring %1 failed: ").arg(QLatin1String(operation));
            QTest::addRow("service starts: %s", operation)
                << false << operation << failed + SecretServiceStore::noSecretServiceText()
                << int(SecretServiceStore::statusNoService);
            QTest::addRow("daemon restarts with a login keyring: %s", operation)
                << true << operation << failed + SecretServiceStore::noDefaultKeyringText()
                << int(SecretServiceStore::statusNoDefaultCollection);
        }
    }
    void aSecretServiceThatComesLaterIsReached()
    {
        QFETCH(bool, restarts);
        QFETCH(QString, operation);
        QFETCH(QString, firstFailure);
        QFETCH(int, firstStatus);
        // This bus starts no services by itself, so without a daemon the first call finds no
        // Secret Service.
        const QString address = startOwnBus();
        QVERIFY2(!address.isEmpty(), "the test's own bus did not start");
        // In the restart rows, a daemon without a login keyring is started first, so the first
        // call finds the service but no default keyring.
        if (restarts)
            QVERIFY2(startKeyringDaemon(address, false), "the first keyring daemon did not start");

        QProcess probe;
        probe.setProcessEnvironment(scratchEnvironment());
        // The third argument is the time limit as a count, and "again" makes the probe wait for an
        // input line before trying the same store once more.
        probe.start(
            QStringLiteral(SECRETSTORE_PROBE),
            {address, operation, QString::number(SecretServiceStore::defaultTimeout.count()), QStringLiteral("again")});
        // Runs on every exit from the test, including a failed QVERIFY, so the probe is never left
        // running.
        const auto stopProbe = qScopeGuard([&probe] {
            if (probe.state() != QProcess::NotRunning) {
                probe.kill();
                probe.waitForFinished();
            }
        });
        QStringList lines;
        // Keeps adding probe output to lines until it holds count lines or the probe exits, for up
        // to 60 seconds; the caller then checks the contents.
        const auto readLines = [&](qsizetype count) {
            return QTest::qWaitFor(
                [&] {
                    while (probe.canReadLine())
                        lines.append(QString::fromUtf8(probe.readLine()).trimmed());
                    return lines.size() >= count || probe.state() == QProcess::NotRunning;
                },
                60000);
        };
        // The first attempt prints two lines: the failure text, then the status as a number.
        QVERIFY(readLines(2));
        QCOMPARE(lines, (QStringList{firstFailure, QString::number(firstStatus)}));

        if (restarts) {
            // The first daemon must release the Secret Service name before the second can own it,
            // so the test waits for the name to be released.
            m_keyringDaemon->terminate();
            QVERIFY(m_keyringDaemon->waitForFinished());
            QVERIFY2(waitForSecretService(address, false), "the first keyring daemon kept its name");
        }
        // Now a daemon with an unlocked login keyring owns the name on the same bus the probe is
        // connected to.
        QVERIFY2(startKeyringDaemon(address, true), "the keyring daemon with a login keyring did not start");

        // The new line makes the probe repeat the operation with the store it already has, which
        // must now reach the service.
        probe.write("again\n");
        QVERIFY(readLines(3));
        // Only lines from the third on are the retry's output, and they must be exactly ok.
        QCOMPARE(lines.mid(2).join(QLatin1Char('\n')), QStringLiteral("ok"));
        // Closing the probe's input lets it finish, and it must exit with code 0.
        probe.closeWriteChannel();
        QVERIFY(probe.waitForFinished());
        QCOMPARE(probe.exitCode(), 0);
    }

    void unansweringSecretServiceRunsIntoTheTimeLimit()
    {
        // A socket that takes the connection and never says a word.
        QLocalServer silent;
        // The socket lives in the scratch folder, so cleanup removes it with the rest.
        const QString socket = m_scratch->filePath(QStringLiteral("silent-bus"));
        QVERIFY(silent.listen(socket));

        // The third argument sets the limit: 300 shows up in the message as 0.3 seconds.
        const auto run = runProbe(QStringLiteral(SECRETSTORE_PROBE), {QStringLiteral("unix:path=") + socket,
                                                                      QStringLiteral("read"), QStringLiteral("300")});

        QVERIFY2(run, "the store did not return");
        // A timeout exits with code 2, and the status printed must be the store's no-answer
        // status.
        QCOMPARE(run->exitCode, 2);
        QCOMPARE(
            run->lines,
            (QStringList{QStringLiteral("Keyring read failed: The Secret Service did not answer within 0.3 seconds."),
                         QString::number(SecretServiceStore::statusNoAnswer)}));
    }
};

VARNELO_TEST_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
