#include "VaultAccounts.h"
#include "codes/vault/FileWriteError.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "codes/vault/KeychainCodeVault.h"
#include "codes/vault/KeychainItems.h"
#include "codes/vault/SyncAwareCodeVault.h"
#include "codes/vault/SyncingCodeVault.h"
#include "platform/KeychainError.h"
#include "platform/linux/SecretServiceStore.h"
#include "platform/memory/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/PrivateKeyring.h"
#include "support/TestMain.h"

#include <QHash>
#include <QSemaphore>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using VaultAccounts::ids;
using VaultAccounts::make;

namespace {

enum class Backend { Memory, Keychain };

std::optional<KeychainError> caughtKeychainError(const std::function<void()> &call)
{
    try {
        call();
    } catch (const KeychainError &error) {
        return error;
    }
    return std::nullopt;
}

QByteArray storedJson(const OTPAccount &account)
{
    return account.encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate);
}

// An in-memory store whose first listing still names an item that has gone since,
// as when another process deletes it between a vault's list and its read.
class StaleListingStore : public InMemorySecretStore
{
public:
    QStringList accounts(const QString &service) override
    {
        QStringList names = InMemorySecretStore::accounts(service);
        if (m_listings++ == 0)
            names.prepend(QStringLiteral("gone meanwhile"));
        return names;
    }

private:
    int m_listings = 0;
};

// An in-memory store whose read of one chosen item fails as a locked or broken
// keyring would, while listing and every other item still work.
class FailingReadStore : public InMemorySecretStore
{
public:
    std::optional<QString> read(const QString &service, const QString &account) override
    {
        if (account == failingItem)
            throw KeychainError(QStringLiteral("read"), failingStatus);
        return InMemorySecretStore::read(service, account);
    }

    QString failingItem;
    static constexpr qint32 failingStatus = -25308;
};

// An in-memory store whose next full read, once asked for, takes what is stored and
// then waits for the test before it answers: a load that has read the items but not
// ended, while a later one runs.
class SlowReadStore : public InMemorySecretStore
{
public:
    QList<Item> readAll(const QString &service) override
    {
        QList<Item> items = InMemorySecretStore::readAll(service);
        if (holdNext.exchange(false)) {
            reading.release();
            answer.acquire();
        }
        return items;
    }

    std::atomic<bool> holdNext = false;
    QSemaphore reading;
    QSemaphore answer;
};

// An in-memory store whose changes and removals fail as a keyring's can: a change applied
// whose answer is lost on the way (the call timed out), a change refused before it is
// applied, a removal that finds the item changed since it was read and leaves it.
class FailingChangeStore : public InMemorySecretStore
{
public:
    enum class Fault { none, answerLost, refused };

    bool changeItem(const QString &service, const QString &account, const QString &handle,
                    const QString &value) override
    {
        const Fault fault = nextChanges.isEmpty() ? Fault::none : nextChanges.takeFirst();
        if (fault == Fault::refused)
            throw KeychainError(QStringLiteral("write"), refusedStatus);
        const bool changed = InMemorySecretStore::changeItem(service, account, handle, value);
        if (fault == Fault::answerLost)
            throw KeychainError(QStringLiteral("write"), SecretServiceStore::statusNoAnswer);
        return changed;
    }

    bool removeItem(const QString &service, const QString &account, const QString &handle) override
    {
        if (removalsLeftUndone > 0) {
            --removalsLeftUndone;
            return false;
        }
        return InMemorySecretStore::removeItem(service, account, handle);
    }

    // The faults of the next changes, in order; changes beyond them succeed.
    QList<Fault> nextChanges;
    int removalsLeftUndone = 0;
    static constexpr qint32 refusedStatus = -25308;
};

// The Secret Service's method calls on the private bus, counted by name as a bus
// monitor sees them: what a vault asked of the keyring daemon, and how often.
class SecretServiceCalls
{
public:
    SecretServiceCalls()
    {
        GError *error = nullptr;
        m_bus =
            g_dbus_connection_new_for_address_sync(qgetenv("DBUS_SESSION_BUS_ADDRESS").constData(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        if (!m_bus)
            qFatal("No monitor connection: %s", error->message);
        m_filter = g_dbus_connection_add_filter(m_bus, &SecretServiceCalls::seen, this, nullptr);
        const gchar *rules[] = {"type='method_call'", nullptr};
        GVariant *reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
            g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply)
            qFatal("Cannot monitor the private bus: %s", error->message);
        g_variant_unref(reply);
    }
    ~SecretServiceCalls()
    {
        g_dbus_connection_remove_filter(m_bus, m_filter);
        g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
        g_object_unref(m_bus);
    }
    SecretServiceCalls(const SecretServiceCalls &) = delete;
    SecretServiceCalls &operator=(const SecretServiceCalls &) = delete;

    // Every call made before this one has been seen once this returns.
    void catchUp()
    {
        const int marks = count("GetId") + 1;
        GDBusConnection *session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GVariant *reply = g_dbus_connection_call_sync(session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        g_object_unref(session);
        QTRY_VERIFY_WITH_TIMEOUT(count("GetId") >= marks, 20'000);
    }

    [[nodiscard]] int count(const QByteArray &member)
    {
        std::lock_guard lock(m_mutex);
        return m_counts.value(member);
    }
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_counts.clear();
    }

private:
    static GDBusMessage *seen(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer data)
    {
        auto *self = static_cast<SecretServiceCalls *>(data);
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        {
            std::lock_guard lock(self->m_mutex);
            ++self->m_counts[QByteArray(g_dbus_message_get_member(message))];
        }
        // Taken here: a monitor must never answer what it sees, and the connection
        // would answer a call to nothing it serves.
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection *m_bus = nullptr;
    guint m_filter = 0;
    std::mutex m_mutex;
    QHash<QByteArray, int> m_counts;
};

} // namespace

Q_DECLARE_METATYPE(Backend)
Q_DECLARE_METATYPE(QList<FailingChangeStore::Fault>)

#define NEEDS_SECRET_SERVICE()                                                                                         \
    do {                                                                                                               \
        if (!PrivateKeyring::available())                                                                              \
            QSKIP("Needs the private Secret Service: run it through ctest");                                           \
    } while (false)

// Picks the row's vault into m_vault, or skips the row when its Secret Service is not
// there (the binary was started outside ctest's wrapper).
#define USE_BACKEND()                                                                                                  \
    QFETCH(Backend, backend);                                                                                          \
    if (backend == Backend::Keychain)                                                                                  \
        NEEDS_SECRET_SERVICE();                                                                                        \
    m_backend = backend;                                                                                               \
    m_vault = makeVault(backend)

class TestCodeVault : public QObject
{
    Q_OBJECT

private:
    static void addBackendRows()
    {
        QTest::addColumn<Backend>("backend");
        QTest::newRow("memory") << Backend::Memory;
        QTest::newRow("keychain") << Backend::Keychain;
    }

    std::unique_ptr<CodeVault> makeVault(Backend backend) const
    {
        if (backend == Backend::Memory)
            return std::make_unique<InMemoryCodeVault>();
        return std::make_unique<KeychainCodeVault>(m_service, m_store);
    }

    QStringList itemNames() const { return m_store->accounts(m_service); }

    std::unique_ptr<CodeVault> m_vault;
    Backend m_backend = Backend::Memory;
    std::shared_ptr<SecretStore> m_store;
    QString m_service;
    int m_serviceCounter = 0;
    std::unique_ptr<LogCapture> m_log;

private Q_SLOTS:
    void init()
    {
        // A service of its own per test, so items left by one test never meet another.
        m_service = QStringLiteral("com.quorvanel.varnelo.codes.tests.%1").arg(++m_serviceCounter);
        m_store = std::make_shared<SecretServiceStore>();
        m_log = std::make_unique<LogCapture>(
            QStringList{QStringLiteral("Varnelo.CodeVault"), QStringLiteral("Varnelo.codes")});
    }

    void cleanup()
    {
        m_log.reset();
        m_vault.reset();
        if (PrivateKeyring::available() && PrivateKeyring::isLocked())
            QVERIFY2(PrivateKeyring::unlock(), "the private keyring stays locked; later tests will fail");
    }

    // The same behaviour from the in-memory vault and the login-keyring vault.

    void emptyVaultLoadsNothing_data() { addBackendRows(); }
    void emptyVaultLoadsNothing()
    {
        USE_BACKEND();
        QCOMPARE(ids(m_vault->loadAll()), QStringList());
        QVERIFY(!m_vault->isSyncing());
        QVERIFY(!m_vault->canSync());
    }

    void savedAccountsLoadBackWhole_data() { addBackendRows(); }
    void savedAccountsLoadBackWhole()
    {
        USE_BACKEND();
        OTPAccount full = make(QStringLiteral("Gïthub \u00B7 \U0001F511"), QStringLiteral("ana@example.org"),
                               1'734'000'000'987, QByteArray::fromHex("00ff10203040506070809a"));
        full.nickname = QStringLiteral("Work");
        full.algorithm = OTPAlgorithm::sha512;
        full.digits = 8;
        full.period = 60;
        full.colorHex = QStringLiteral("FF8800");
        full.isPinned = true;
        full.website = QStringLiteral("github.com");
        // Before 2001-01-01: a negative number of seconds in the item.
        const OTPAccount minimal = make(QString(), QStringLiteral("bare"), 946'684'800'500);

        m_vault->save(full);
        m_vault->save(minimal);

        const QList<OTPAccount> loaded = m_vault->loadAll();
        QCOMPARE(ids(loaded), ids({minimal, full}));
        QVERIFY(loaded.at(0) == minimal);
        QVERIFY(loaded.at(1) == full);
        // A new vault over the same storage finds them too.
        if (m_backend == Backend::Keychain)
            QCOMPARE(ids(makeVault(m_backend)->loadAll()), ids({minimal, full}));
    }

    void savingAgainReplacesTheAccount_data() { addBackendRows(); }
    void savingAgainReplacesTheAccount()
    {
        USE_BACKEND();
        OTPAccount account = make(QStringLiteral("GitLab"), QStringLiteral("ana"));
        m_vault->save(account);
        account.nickname = QStringLiteral("Renamed");
        account.isPinned = true;

        m_vault->save(account);

        const QList<OTPAccount> loaded = m_vault->loadAll();
        QCOMPARE(loaded.size(), 1);
        QVERIFY(loaded.first() == account);
        if (m_backend == Backend::Keychain)
            QCOMPARE(PrivateKeyring::itemPaths(m_service).size(), 1);
    }

    void deletingRemovesOnlyThatAccount_data() { addBackendRows(); }
    void deletingRemovesOnlyThatAccount()
    {
        USE_BACKEND();
        const OTPAccount first = make(QStringLiteral("A"), QStringLiteral("a"), 1'000);
        const OTPAccount second = make(QStringLiteral("B"), QStringLiteral("b"), 2'000);
        m_vault->save(first);
        m_vault->save(second);

        m_vault->remove(first.id);
        QCOMPARE(ids(m_vault->loadAll()), ids({second}));

        // Ids that are not stored, one of them never was.
        m_vault->remove(first.id);
        m_vault->remove(QUuid::createUuid());
        QCOMPARE(ids(m_vault->loadAll()), ids({second}));
    }

    void equalCreationTimesComeBackInIdOrder_data() { addBackendRows(); }
    void equalCreationTimesComeBackInIdOrder()
    {
        USE_BACKEND();
        // Digits sort before letters in the upper-case text of an id.
        const auto withId = [](const char *id, qint64 createdAt) {
            OTPAccount account = make(QStringLiteral("Issuer"), QString::fromLatin1(id), createdAt);
            account.id = QUuid::fromString(QLatin1String(id));
            return account;
        };
        const OTPAccount letters = withId("c0000000-0000-4000-8000-000000000000", 5'000);
        const OTPAccount digits = withId("90000000-0000-4000-8000-000000000000", 5'000);
        const OTPAccount lowerTail = withId("c0000000-0000-4000-8000-00000000000a", 5'000);
        const OTPAccount older = withId("f0000000-0000-4000-8000-000000000000", 4'999);
        for (const OTPAccount &account : {letters, lowerTail, digits, older})
            m_vault->save(account);

        QCOMPARE(ids(m_vault->loadAll()), ids({older, digits, letters, lowerTail}));
    }

    // The in-memory vault's failure hooks.

    void inMemorySavesFailOnceTheAllowanceIsUsedUp()
    {
        InMemoryCodeVault vault;
        vault.setFailSaveAfter(2);
        const OTPAccount first = make(QStringLiteral("A"), QStringLiteral("a"), 1'000);
        const OTPAccount second = make(QStringLiteral("B"), QStringLiteral("b"), 2'000);
        const OTPAccount third = make(QStringLiteral("C"), QStringLiteral("c"), 3'000);

        vault.save(first);
        vault.save(second);
        QVERIFY_THROWS_EXCEPTION(FileWriteError, vault.save(third));
        QVERIFY_THROWS_EXCEPTION(FileWriteError, vault.save(third));
        // Not even a replacement of a stored account gets through.
        OTPAccount renamed = first;
        renamed.nickname = QStringLiteral("Renamed");
        QVERIFY_THROWS_EXCEPTION(FileWriteError, vault.save(renamed));
        QCOMPARE(ids(vault.loadAll()), ids({first, second}));
        QVERIFY(vault.loadAll().first() == first);

        vault.setFailSaveAfter(std::nullopt);
        vault.save(third);
        QCOMPARE(ids(vault.loadAll()), ids({first, second, third}));
    }

    void inMemoryLoadFailsExactlyOnce()
    {
        InMemoryCodeVault vault;
        const OTPAccount account = make(QStringLiteral("A"), QStringLiteral("a"));
        vault.save(account);
        vault.failNextLoad(std::make_exception_ptr(KeychainError(QStringLiteral("load"), -25308)));

        const auto error = caughtKeychainError([&] { (void)vault.loadAll(); });
        QVERIFY(error);
        QCOMPARE(error->status(), -25308);
        QCOMPARE(ids(vault.loadAll()), ids({account}));
    }

    // The login-keyring vault on its own.

    void keychainItemIsTheAccountsJsonUnderItsUpperCaseId()
    {
        NEEDS_SECRET_SERVICE();
        KeychainCodeVault vault(m_service, m_store);
        const OTPAccount account = make(QStringLiteral("GitHub"), QStringLiteral("ana"), 978'307'201'250);

        vault.save(account);

        const QString name = CodeVault::idText(account.id);
        QCOMPARE(itemNames(), QStringList{name});
        QVERIFY(name.contains(QLatin1Char('-')) && name == name.toUpper());
        const auto value = m_store->read(m_service, name);
        QVERIFY(value);
        QCOMPARE(value->toUtf8(), storedJson(account));
        QVERIFY(value->contains(QLatin1String("\"createdAt\":1.25")));
    }

    void badItemsAreSkippedAndLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("line");
        OTPAccount valid = make(QStringLiteral("Bad"), QStringLiteral("item"));
        valid.id = QUuid::fromString(QLatin1String("5a0d6a1e-2a5b-4c7e-9d3f-1b2c3d4e5f60"));
        const QByteArray json = storedJson(valid);
        const auto with = [&](const char *from, const char *to) {
            QByteArray changed = json;
            return changed.replace(from, to);
        };
        const QString undecodable = QStringLiteral("undecodable");
        const QString invalid = QStringLiteral("invalid");

        QTest::newRow("not JSON") << QByteArray("otpauth://totp/x?secret=AAAA") << undecodable;
        QTest::newRow("empty value") << QByteArray() << undecodable;
        QTest::newRow("truncated") << json.left(json.size() / 2) << undecodable;
        QTest::newRow("array around the account") << QByteArray("[" + json + "]") << undecodable;
        QTest::newRow("null") << QByteArray("null") << undecodable;
        QTest::newRow("not UTF-8") << QByteArray("{\"id\":\"\xff\xfe\"}") << undecodable;
        QTest::newRow("deeply nested") << QByteArray(200000, '[') + QByteArray(200000, ']') << undecodable;
        QTest::newRow("id not a UUID") << with("5A0D6A1E-2A5B-4C7E-9D3F-1B2C3D4E5F60", "../../etc/passwd")
                                       << undecodable;
        QTest::newRow("secret not Base64") << with("\"secret\":\"", "\"secret\":\"!!") << undecodable;
        QTest::newRow("digits as text") << with("\"digits\":6", "\"digits\":\"6\"") << undecodable;
        QTest::newRow("digits with a fraction") << with("\"digits\":6", "\"digits\":6.5") << undecodable;
        QTest::newRow("date beyond any calendar")
            << with("\"createdAt\":", "\"createdAt\":1e300,\"x\":") << undecodable;
        QTest::newRow("seven digits") << with("\"digits\":6", "\"digits\":7") << invalid;
        QTest::newRow("empty secret") << with("\"secret\":\"MTIzNDU2Nzg5MDEyMzQ1Njc4OTA=\"", "\"secret\":\"\"")
                                      << invalid;
        QTest::newRow("period of zero") << with("\"period\":30", "\"period\":0") << invalid;
        QTest::newRow("period over five minutes") << with("\"period\":30", "\"period\":301") << invalid;
    }
    void badItemsAreSkippedAndLeftAlone()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(QByteArray, bytes);
        QFETCH(QString, line);
        KeychainCodeVault vault(m_service, m_store);
        const OTPAccount good = make(QStringLiteral("Good"), QStringLiteral("one"));
        vault.save(good);
        const QString badName = QStringLiteral("broken item");
        QVERIFY(PrivateKeyring::storeRaw(m_service, badName, bytes));

        QCOMPARE(ids(vault.loadAll()), ids({good}));

        QCOMPARE(m_log->lines(), QStringList{QStringLiteral("error: Skipping %1 code item %2").arg(line, badName)});
        QCOMPARE(vault.unreadableCount(), 1);
        // Neither repaired nor deleted.
        QCOMPARE(PrivateKeyring::itemPaths(m_service, badName).size(), 1);
    }

    void anItemWithoutAnAccountNameIsCountedAndLogged()
    {
        NEEDS_SECRET_SERVICE();
        // First: storing replaces any item whose attributes include the new one's.
        QVERIFY(PrivateKeyring::storeRaw(m_service, std::nullopt, storedJson(make(QStringLiteral("No"), {}))));
        KeychainCodeVault vault(m_service, m_store);
        const OTPAccount good = make(QStringLiteral("Good"), QStringLiteral("one"));
        vault.save(good);

        QCOMPARE(ids(vault.loadAll()), ids({good}));

        QCOMPARE(vault.unreadableCount(), 1);
        QCOMPARE(m_log->lines(), QStringList{QStringLiteral("error: Skipping a code item without an account name")});
        QCOMPARE(PrivateKeyring::itemPaths(m_service).size(), 2); // left as it is
    }

    // One id is one account, shown once. A second item under an id holds either that
    // same account (a stray copy: saved and deleted with it) or another one, which no
    // row stands for: it is left out, counted, and never deleted in the account's place.
    void anIdLoadedTwiceIsOneAccount_data()
    {
        QTest::addColumn<QString>("strayName");
        QTest::addColumn<bool>("sameAccount");
        // The in-memory store lists items by name: "!" before the item named for the id, "z" after.
        QTest::newRow("a copy, listed first") << QStringLiteral("!stray") << true;
        QTest::newRow("a copy, listed last") << QStringLiteral("zz stray") << true;
        QTest::newRow("another account, listed first") << QStringLiteral("!stray") << false;
        QTest::newRow("another account, listed last") << QStringLiteral("zz stray") << false;
    }
    void anIdLoadedTwiceIsOneAccount()
    {
        QFETCH(QString, strayName);
        QFETCH(bool, sameAccount);
        m_store = std::make_shared<InMemorySecretStore>();
        KeychainCodeVault vault(m_service, m_store);
        const OTPAccount account = make(QStringLiteral("Shown"), QStringLiteral("ana"));
        vault.save(account);
        OTPAccount stray = make(QStringLiteral("Other"), QStringLiteral("bo"));
        stray.id = account.id;
        m_store->save(m_service, strayName, QString::fromUtf8(storedJson(sameAccount ? account : stray)));

        const QList<OTPAccount> loaded = vault.loadAll();
        QCOMPARE(loaded.size(), 1);
        QVERIFY(loaded.first() == account); // the item named for the id wins
        QCOMPARE(vault.unreadableCount(), sameAccount ? 0 : 1);
        QCOMPARE(m_log->lines(), sameAccount
                                     ? QStringList()
                                     : QStringList{QStringLiteral("error: Skipping code item %1: it holds another "
                                                                  "account under the id of %2")
                                                       .arg(strayName, CodeVault::idText(account.id))});

        // Another account left alone under the id is what the next load lists as it: the
        // delete says so rather than passing.
        const auto failure = caughtKeychainError([&] { vault.remove(account.id); });
        QCOMPARE(failure.has_value(), !sameAccount);
        QCOMPARE(itemNames(), sameAccount ? QStringList() : QStringList{strayName});
    }

    // Another program adds a second item under the name of one of the accounts (without
    // replacing it), holding another account or junk. The account is still listed from
    // its own item, the other item is counted and logged, and a change or a delete of
    // the account never reaches it, whichever of the two was made first.
    void anItemNotReadAsTheAccountIsNeverReached_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("plantedFirst");
        for (const bool first : {false, true}) {
            const char *when = first ? "made before the account's own" : "made after the account's own";
            QTest::addRow("another account, %s", when) << QStringLiteral("another account") << first;
            QTest::addRow("junk, %s", when) << QStringLiteral("junk") << first;
        }
    }
    void anItemNotReadAsTheAccountIsNeverReached()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(QString, held);
        QFETCH(bool, plantedFirst);
        OTPAccount account = make(QStringLiteral("Mine"), QStringLiteral("ana"));
        const QString name = CodeVault::idText(account.id);
        const OTPAccount theirs = make(QStringLiteral("Theirs"), QStringLiteral("bo"));
        const bool junk = held == QLatin1String("junk");
        const QByteArray planted = junk ? QByteArray("not an account") : storedJson(theirs);
        const QString skipped = junk ? QStringLiteral("error: Skipping undecodable code item %1").arg(name)
                                     : QStringLiteral("error: Skipping code item %1: it holds another account than "
                                                      "the one it is named for")
                                           .arg(name);
        if (plantedFirst)
            QVERIFY(PrivateKeyring::plantRaw(m_service, name, planted));
        KeychainCodeVault(m_service, m_store).save(account);
        if (!plantedFirst)
            QVERIFY(PrivateKeyring::plantRaw(m_service, name, planted));
        QCOMPARE(PrivateKeyring::itemPaths(m_service, name).size(), 2);
        KeychainCodeVault vault(m_service, m_store);

        const QList<OTPAccount> loaded = vault.loadAll();
        QCOMPARE(loaded.size(), 1);
        QVERIFY(loaded.first() == account);
        QCOMPARE(vault.unreadableCount(), 1);
        QCOMPARE(m_log->lines(), QStringList{skipped});

        account.isPinned = true;
        vault.save(account);
        const auto sorted = [](QList<QByteArray> values) {
            std::sort(values.begin(), values.end());
            return values;
        };
        QCOMPARE(PrivateKeyring::values(m_service, name), sorted({planted, storedJson(account)}));
        QVERIFY(KeychainCodeVault(m_service, m_store).loadAll().first() == account);

        vault.remove(account.id);
        QCOMPARE(PrivateKeyring::values(m_service, name), QList<QByteArray>{planted});
        // Alone under the name now, it is read as what it holds, like any item named
        // other than its id.
        QCOMPARE(ids(vault.loadAll()), junk ? QStringList() : ids({theirs}));
    }

    // Two loads overlap (a lock and an unlock in quick succession): the items and count
    // of the one that started last stand, though the first ends after it.
    void theLastLoadStartedDecidesThoughAnEarlierEndsLater()
    {
        auto store = std::make_shared<SlowReadStore>();
        KeychainCodeVault vault(m_service, store);
        const OTPAccount account = make(QStringLiteral("Moved"), QStringLiteral("ana"));
        store->save(m_service, QStringLiteral("old name"), QString::fromUtf8(storedJson(account)));
        store->save(m_service, QStringLiteral("junk"), QStringLiteral("not an account"));

        store->holdNext = true;
        QList<OTPAccount> earlier;
        std::thread first([&] { earlier = vault.loadAll(); });
        store->reading.acquire();
        // Meanwhile another program tidies up: the account under its own name, no junk.
        store->remove(m_service, QStringLiteral("old name"));
        store->remove(m_service, QStringLiteral("junk"));
        store->save(m_service, CodeVault::idText(account.id), QString::fromUtf8(storedJson(account)));
        QCOMPARE(ids(vault.loadAll()), ids({account}));
        store->answer.release();
        first.join();

        QCOMPARE(ids(earlier), ids({account}));
        QCOMPARE(vault.unreadableCount(), 0);
        vault.remove(account.id);
        QCOMPARE(store->accounts(m_service), QStringList());
    }

    void aLoadReadsEveryValueInOneRequest()
    {
        NEEDS_SECRET_SERVICE();
        KeychainCodeVault vault(m_service, m_store);
        QList<OTPAccount> saved;
        for (int i = 0; i < 40; ++i) {
            saved.append(make(QStringLiteral("Site %1").arg(i), QStringLiteral("ana"), 1'734'000'000'000 + i * 1000));
            vault.save(saved.last());
        }
        SecretServiceCalls calls;
        calls.catchUp();
        calls.reset();

        const QList<OTPAccount> loaded = vault.loadAll();
        calls.catchUp();

        QCOMPARE(ids(loaded), ids(saved));
        QVERIFY(loaded == saved);
        QCOMPARE(calls.count("GetSecrets"), 1);
        QCOMPARE(calls.count("GetSecret"), 0);
        QCOMPARE(calls.count("SearchItems"), 1);
        // No proxy per item: each item is asked for its attributes and nothing else.
        QCOMPARE(calls.count("GetAll"), 0);
        QCOMPARE(calls.count("Get"), 1 + 40); // the keyring's lock state, each item's attributes
    }

    void itemGoneBetweenListAndReadIsSkippedQuietly()
    {
        KeychainCodeVault vault(m_service, std::make_shared<StaleListingStore>());
        const OTPAccount account = make(QStringLiteral("Stays"), QStringLiteral("ana"));
        vault.save(account);

        QCOMPARE(ids(vault.loadAll()), ids({account}));
        QCOMPARE(m_log->lines(), QStringList());
    }

    void anItemThatCannotBeReadFailsTheWholeLoad()
    {
        // A list missing one account must never pass for the whole vault: the store
        // would show it as loaded, and the missing account would look deleted.
        auto store = std::make_shared<FailingReadStore>();
        KeychainCodeVault vault(m_service, store);
        const OTPAccount readable = make(QStringLiteral("Readable"), QStringLiteral("ana"));
        const OTPAccount unreadable = make(QStringLiteral("Unreadable"), QStringLiteral("bo"));
        vault.save(readable);
        vault.save(unreadable);
        store->failingItem = CodeVault::idText(unreadable.id);

        const auto error = caughtKeychainError([&] { (void)vault.loadAll(); });
        QVERIFY(error);
        QCOMPARE(error->operation(), QStringLiteral("load"));
        QCOMPARE(error->status(), FailingReadStore::failingStatus);
    }

    void itemNamedOtherThanItsIdIsAddressedByItsName_data()
    {
        QTest::addColumn<QString>("itemName");
        QTest::newRow("lower-case id") << "lower-case";
        QTest::newRow("another account's id") << "other id";
        QTest::newRow("no id at all") << "legacy account";
    }
    void itemNamedOtherThanItsIdIsAddressedByItsName()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(QString, itemName);
        OTPAccount account = make(QStringLiteral("Legacy"), QStringLiteral("ana"));
        if (itemName == QLatin1String("lower-case"))
            itemName = CodeVault::idText(account.id).toLower();
        else if (itemName == QLatin1String("other id"))
            itemName = CodeVault::idText(QUuid::createUuid());
        QVERIFY(PrivateKeyring::storeRaw(m_service, itemName, storedJson(account)));
        KeychainCodeVault vault(m_service, m_store);

        const QList<OTPAccount> loaded = vault.loadAll();
        QCOMPARE(loaded.size(), 1);
        QVERIFY(loaded.first() == account);

        // An edit changes that item in place instead of adding a second one.
        account.nickname = QStringLiteral("Edited");
        vault.save(account);
        QCOMPARE(itemNames(), QStringList{itemName});
        QVERIFY(vault.loadAll().first() == account);

        // A delete removes it, so the account does not come back, not even in a new process.
        vault.remove(account.id);
        QCOMPARE(itemNames(), QStringList());
        QCOMPARE(ids(vault.loadAll()), QStringList());
        QCOMPARE(ids(KeychainCodeVault(m_service, m_store).loadAll()), QStringList());
        QCOMPARE(m_log->lines(), QStringList());
    }

    void twoItemsOfOneAccountAreBothDeleted()
    {
        NEEDS_SECRET_SERVICE();
        KeychainCodeVault vault(m_service, m_store);
        const OTPAccount account = make(QStringLiteral("Twice"), QStringLiteral("ana"));
        vault.save(account);
        QVERIFY(PrivateKeyring::storeRaw(m_service, QStringLiteral("stray copy"), storedJson(account)));
        QCOMPARE(vault.loadAll().size(), 1); // one id, one account

        vault.remove(account.id);

        QCOMPARE(itemNames(), QStringList());
        QCOMPARE(ids(vault.loadAll()), QStringList());
    }

    // Twins (items under an account's name holding the same id with another key and
    // labels) stand beside two accounts; the item of the first goes from outside. The
    // delete of the second meets its twin and counts the items left out again: that
    // count must not make the first's twin what the app takes for the first account, so
    // a pin, an edit or a delete of the first never reaches its twin. A delete that leaves
    // a twin standing for the id fails: the next launch would list it under the id.
    void aCountAfterADeleteNeverMakesATwinTheAccount_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("pin") << QStringLiteral("pin");
        QTest::newRow("edit") << QStringLiteral("edit");
        QTest::newRow("delete") << QStringLiteral("delete");
    }
    void aCountAfterADeleteNeverMakesATwinTheAccount()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(QString, change);
        KeychainCodeVault vault(m_service, m_store);
        OTPAccount first = make(QStringLiteral("First"), QStringLiteral("ana"));
        const OTPAccount second = make(QStringLiteral("Second"), QStringLiteral("bo"), 1'700'000'100'000);
        vault.save(first);
        vault.save(second);
        const QString firstName = CodeVault::idText(first.id);
        const QString secondName = CodeVault::idText(second.id);
        const QByteArray firstOwn = storedJson(first);
        QByteArray twins[2];
        for (const OTPAccount *account : std::initializer_list<const OTPAccount *>{&first, &second}) {
            OTPAccount twin = make(QStringLiteral("Theirs"), QStringLiteral("cy"), 1'600'000'000'000,
                                   QByteArray("a key of their own"));
            twin.id = account->id;
            twins[account == &first ? 0 : 1] = storedJson(twin);
            QVERIFY(PrivateKeyring::plantRaw(m_service, CodeVault::idText(account->id), storedJson(twin)));
        }
        QCOMPARE(ids(vault.loadAll()), ids({first, second}));
        QCOMPARE(vault.unreadableCount(), 2);
        const QStringList firstPaths = PrivateKeyring::itemPaths(m_service, firstName);
        const auto own = std::find_if(firstPaths.cbegin(), firstPaths.cend(),
                                      [&](const QString &path) { return PrivateKeyring::valueAt(path) == firstOwn; });
        QVERIFY(own != firstPaths.cend());
        QVERIFY(PrivateKeyring::removeAt(*own));

        const auto secondLeft = caughtKeychainError([&] { vault.remove(second.id); });
        QVERIFY(secondLeft);
        QCOMPARE(secondLeft->status(), KeychainItems::statusStillStored);
        QCOMPARE(PrivateKeyring::values(m_service, secondName), QList<QByteArray>{twins[1]});
        // Both twins stand for their ids now that nothing else is there.
        QCOMPARE(vault.unreadableCount(), 0);
        if (change == QStringLiteral("delete")) {
            const auto firstLeft = caughtKeychainError([&] { vault.remove(first.id); });
            QVERIFY(firstLeft);
            QCOMPARE(firstLeft->status(), KeychainItems::statusStillStored);
        } else {
            if (change == QStringLiteral("pin"))
                first.isPinned = true;
            else
                first.issuer = QStringLiteral("First, renamed");
            vault.save(first);
        }

        QList<QByteArray> expected{twins[0]};
        if (change != QStringLiteral("delete"))
            expected.append(storedJson(first));
        std::sort(expected.begin(), expected.end());
        QCOMPARE(PrivateKeyring::values(m_service, firstName), expected);
        QCOMPARE(PrivateKeyring::values(m_service, secondName), QList<QByteArray>{twins[1]});
        const qsizetype unreadable = change == QStringLiteral("delete") ? 0 : 1;
        QCOMPARE(vault.unreadableCount(), unreadable);
        // The next load the list takes in shows the account as the app left it.
        const QList<OTPAccount> loaded = vault.loadAll();
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(vault.unreadableCount(), unreadable);
        if (change != QStringLiteral("delete"))
            QVERIFY(std::find(loaded.cbegin(), loaded.cend(), first) != loaded.cend());
    }

    // The user edits an account; the keyring applies the change but the save fails (its
    // answer lost, or the second of two copies refused). The user then deletes the row:
    // the delete must reach the items as the save tried to write them, or the account
    // comes back with the next launch.
    void aDeleteAfterAFailedSaveReachesWhatTheSaveWrote_data()
    {
        QTest::addColumn<bool>("twoCopies");
        QTest::addColumn<QList<FailingChangeStore::Fault>>("faults");
        using Fault = FailingChangeStore::Fault;
        QTest::newRow("the answer to an applied change is lost") << false << QList<Fault>{Fault::answerLost};
        QTest::newRow("the second of two copies is refused") << true << QList<Fault>{Fault::none, Fault::refused};
    }
    void aDeleteAfterAFailedSaveReachesWhatTheSaveWrote()
    {
        QFETCH(bool, twoCopies);
        QFETCH(QList<FailingChangeStore::Fault>, faults);
        auto store = std::make_shared<FailingChangeStore>();
        KeychainCodeVault vault(m_service, store);
        OTPAccount account = make(QStringLiteral("Old issuer"), QStringLiteral("ana"));
        vault.save(account);
        if (twoCopies)
            store->save(m_service, QStringLiteral("zz copy"), QString::fromUtf8(storedJson(account)));
        QCOMPARE(ids(vault.loadAll()), ids({account}));

        account.issuer = QStringLiteral("New issuer");
        store->nextChanges = faults;
        const auto failure = caughtKeychainError([&] { vault.save(account); });
        QVERIFY(failure);
        QCOMPARE(failure->operation(), QStringLiteral("save"));
        QVERIFY(store->nextChanges.isEmpty());
        QVERIFY(store->read(m_service, CodeVault::idText(account.id)) == QString::fromUtf8(storedJson(account)));

        vault.remove(account.id);

        QCOMPARE(store->accounts(m_service), QStringList());
        QCOMPARE(ids(KeychainCodeVault(m_service, store).loadAll()), QStringList());
    }

    // The same failed save (the second of two copies refused), then the list loads again,
    // or the app is launched again: the copy that still holds the old issuer now counts as
    // another account's item under the id. The delete removes the account as the list
    // shows it, but must not pass while that copy would list the account again with the
    // next launch: it fails, so the row stays, and leaves the copy as it is. The count of
    // items left out follows; once the list shows the old copy, a delete removes it.
    void aDeleteNeverPassesWhileALaunchWouldListTheAccount_data()
    {
        QTest::addColumn<bool>("relaunched");
        QTest::newRow("the list loads again") << false;
        QTest::newRow("the app is launched again") << true;
    }
    void aDeleteNeverPassesWhileALaunchWouldListTheAccount()
    {
        QFETCH(bool, relaunched);
        using Fault = FailingChangeStore::Fault;
        auto store = std::make_shared<FailingChangeStore>();
        auto vault = std::make_unique<KeychainCodeVault>(m_service, store);
        OTPAccount account = make(QStringLiteral("Old issuer"), QStringLiteral("ana"));
        vault->save(account);
        const QString copyName = QStringLiteral("zz copy");
        const QString oldJson = QString::fromUtf8(storedJson(account));
        store->save(m_service, copyName, oldJson);
        QCOMPARE(ids(vault->loadAll()), ids({account}));
        account.issuer = QStringLiteral("New issuer");
        store->nextChanges = {Fault::none, Fault::refused};
        QVERIFY(caughtKeychainError([&] { vault->save(account); }));
        QVERIFY(store->read(m_service, copyName) == oldJson);

        if (relaunched)
            vault = std::make_unique<KeychainCodeVault>(m_service, store);
        const QList<OTPAccount> loaded = vault->loadAll();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().issuer, QStringLiteral("New issuer"));
        QCOMPARE(vault->unreadableCount(), 1);

        const auto failure = caughtKeychainError([&] { vault->remove(account.id); });
        QVERIFY2(failure, "the delete passed, and the next launch lists the account again");
        QCOMPARE(failure->operation(), QStringLiteral("delete"));
        QCOMPARE(failure->status(), KeychainItems::statusStillStored);
        QCOMPARE(store->accounts(m_service), QStringList{copyName});
        QVERIFY(store->read(m_service, copyName) == oldJson);
        QCOMPARE(vault->unreadableCount(), 0);

        const QList<OTPAccount> next = KeychainCodeVault(m_service, store).loadAll();
        QCOMPARE(ids(next), ids({account}));
        QCOMPARE(next.first().issuer, QStringLiteral("Old issuer"));
        QCOMPARE(ids(vault->loadAll()), ids({account}));
        vault->remove(account.id);
        QCOMPARE(store->accounts(m_service), QStringList());
        QCOMPARE(ids(KeychainCodeVault(m_service, store).loadAll()), QStringList());
    }

    // After the load another program copies an account's item under another name, the
    // app's service and the same JSON; or puts an item holding another account under the
    // id beside it. A delete removes every item holding the account, wherever it is, and
    // never one holding another account: where that one would be listed as the account
    // next, the delete fails. Other accounts' items are left byte for byte.
    void aDeleteReachesCopiesUnderOtherNamesAndNeverAnotherAccount_data()
    {
        QTest::addColumn<QString>("copyName");
        QTest::addColumn<bool>("sameAccount");
        QTest::newRow("a copy under a name of its own") << QStringLiteral("copied by hand") << true;
        QTest::newRow("a copy under another account's id") << QStringLiteral("other id") << true;
        QTest::newRow("a copy under the account's id, lower-case") << QStringLiteral("lower-case") << true;
        QTest::newRow("another account under the id, named otherwise") << QStringLiteral("copied by hand") << false;
        QTest::newRow("another account under the id, under the id's name") << QStringLiteral("own id") << false;
    }
    void aDeleteReachesCopiesUnderOtherNamesAndNeverAnotherAccount()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(QString, copyName);
        QFETCH(bool, sameAccount);
        KeychainCodeVault vault(m_service, m_store);
        const OTPAccount account = make(QStringLiteral("Deleted"), QStringLiteral("ana"));
        const OTPAccount other = make(QStringLiteral("Kept"), QStringLiteral("bo"), 1'700'000'100'000);
        vault.save(account);
        vault.save(other);
        const QString otherName = CodeVault::idText(other.id);
        if (copyName == QLatin1String("other id"))
            copyName = otherName;
        else if (copyName == QLatin1String("lower-case"))
            copyName = CodeVault::idText(account.id).toLower();
        else if (copyName == QLatin1String("own id"))
            copyName = CodeVault::idText(account.id);
        QCOMPARE(ids(vault.loadAll()), ids({account, other}));
        QCOMPARE(vault.unreadableCount(), 0);

        OTPAccount twin =
            make(QStringLiteral("Theirs"), QStringLiteral("cy"), 1'600'000'000'000, QByteArray("a key of their own"));
        twin.id = account.id;
        const QByteArray planted = storedJson(sameAccount ? account : twin);
        QVERIFY(PrivateKeyring::plantRaw(m_service, copyName, planted));

        const auto failure = caughtKeychainError([&] { vault.remove(account.id); });

        const QList<OTPAccount> next = KeychainCodeVault(m_service, m_store).loadAll();
        QList<QByteArray> otherValues{storedJson(other)};
        if (sameAccount) {
            QVERIFY2(!failure, qPrintable(failure ? failure->systemMessage() : QString()));
            QCOMPARE(ids(next), ids({other}));
            QCOMPARE(PrivateKeyring::values(m_service, copyName),
                     copyName == otherName ? otherValues : QList<QByteArray>());
        } else {
            QVERIFY2(failure, "the delete passed, and the next launch lists the account again");
            QCOMPARE(failure->status(), KeychainItems::statusStillStored);
            QCOMPARE(PrivateKeyring::values(m_service, copyName), QList<QByteArray>{planted});
            QCOMPARE(ids(next), ids({twin, other}));
            QCOMPARE(next.first().issuer, twin.issuer);
        }
        QCOMPARE(PrivateKeyring::values(m_service, otherName), otherValues);
        QCOMPARE(vault.unreadableCount(), 0);
    }

    // Another program copies an account's item under another name after the load; the
    // user then edits the account. The copy holds the old labels under the id now, which
    // the next load leaves out: a count after the save finds it, and changes nothing.
    void aCountAfterASaveFindsACopyLeftHoldingTheOldLabels()
    {
        NEEDS_SECRET_SERVICE();
        KeychainCodeVault vault(m_service, m_store);
        OTPAccount account = make(QStringLiteral("Old issuer"), QStringLiteral("ana"));
        vault.save(account);
        QCOMPARE(ids(vault.loadAll()), ids({account}));
        const QByteArray copy = storedJson(account);
        QVERIFY(PrivateKeyring::plantRaw(m_service, QStringLiteral("copied by hand"), copy));

        account.issuer = QStringLiteral("New issuer");
        vault.save(account);
        QCOMPARE(vault.unreadableCount(), 0);
        vault.recountUnreadable();

        QCOMPARE(vault.unreadableCount(), 1);
        QCOMPARE(PrivateKeyring::values(m_service, QStringLiteral("copied by hand")), QList<QByteArray>{copy});
        QCOMPARE(PrivateKeyring::values(m_service, CodeVault::idText(account.id)),
                 QList<QByteArray>{storedJson(account)});
        KeychainCodeVault relaunched(m_service, m_store);
        QVERIFY(relaunched.loadAll() == QList<OTPAccount>{account});
        QCOMPARE(relaunched.unreadableCount(), 1);
    }

    // A delete whose item changed between its read and its removal (another instance of
    // the app pinned it) leaves the account stored: it fails, so the row stays, and a
    // later delete removes it; once the items are gone, a delete succeeds.
    void aDeleteThatLeavesTheAccountStoredFails()
    {
        auto store = std::make_shared<FailingChangeStore>();
        KeychainCodeVault vault(m_service, store);
        const OTPAccount account = make(QStringLiteral("Kept"), QStringLiteral("ana"));
        vault.save(account);
        QCOMPARE(ids(vault.loadAll()), ids({account}));

        store->removalsLeftUndone = 1;
        const auto failure = caughtKeychainError([&] { vault.remove(account.id); });
        QVERIFY(failure);
        QCOMPARE(failure->operation(), QStringLiteral("delete"));
        QCOMPARE(failure->status(), KeychainItems::statusStillStored);
        QCOMPARE(store->accounts(m_service), QStringList{CodeVault::idText(account.id)});

        vault.remove(account.id);
        QCOMPARE(store->accounts(m_service), QStringList());
        vault.remove(account.id);
        QCOMPARE(ids(KeychainCodeVault(m_service, store).loadAll()), QStringList());
    }

    // A twin comes or goes beside an account after the load; a pin of the account, which
    // keeps its item, has the count of items left out follow at once.
    void aSaveMeetingATwinAddedOrRemovedCountsAtOnce_data()
    {
        QTest::addColumn<bool>("added");
        QTest::newRow("a twin added since the load") << true;
        QTest::newRow("a twin removed since the load") << false;
    }
    void aSaveMeetingATwinAddedOrRemovedCountsAtOnce()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(bool, added);
        KeychainCodeVault vault(m_service, m_store);
        OTPAccount account = make(QStringLiteral("Mine"), QStringLiteral("ana"));
        vault.save(account);
        const QString name = CodeVault::idText(account.id);
        OTPAccount twin = make(QStringLiteral("Theirs"), QStringLiteral("bo"));
        twin.id = account.id;
        if (!added)
            QVERIFY(PrivateKeyring::plantRaw(m_service, name, storedJson(twin)));
        QCOMPARE(ids(vault.loadAll()), ids({account}));
        QCOMPARE(vault.unreadableCount(), added ? 0 : 1);
        if (added) {
            QVERIFY(PrivateKeyring::plantRaw(m_service, name, storedJson(twin)));
        } else {
            for (const QString &path : PrivateKeyring::itemPaths(m_service, name)) {
                if (PrivateKeyring::valueAt(path) == storedJson(twin))
                    QVERIFY(PrivateKeyring::removeAt(path));
            }
        }

        account.isPinned = true;
        vault.save(account);

        QCOMPARE(vault.unreadableCount(), added ? 1 : 0);
        QList<QByteArray> expected{storedJson(account)};
        if (added)
            expected.append(storedJson(twin));
        std::sort(expected.begin(), expected.end());
        QCOMPARE(PrivateKeyring::values(m_service, name), expected);
        KeychainCodeVault relaunched(m_service, m_store);
        QVERIFY(relaunched.loadAll() == QList<OTPAccount>{account});
        QCOMPARE(relaunched.unreadableCount(), added ? 1 : 0);
    }

    void lockedKeyringFailsEachOperationWithItsWord_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("load") << "load";
        QTest::newRow("save") << "save";
        QTest::newRow("delete") << "delete";
    }
    void lockedKeyringFailsEachOperationWithItsWord()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(QString, operation);
        KeychainCodeVault vault(m_service, m_store);
        const OTPAccount account = make(QStringLiteral("Kept"), QStringLiteral("ana"));
        vault.save(account);
        QVERIFY(PrivateKeyring::lock());

        const auto error = caughtKeychainError([&] {
            if (operation == QLatin1String("load"))
                (void)vault.loadAll();
            else if (operation == QLatin1String("save"))
                vault.save(make(QStringLiteral("New"), QStringLiteral("b")));
            else
                vault.remove(account.id);
        });

        QVERIFY(error);
        QCOMPARE(error->operation(), operation);
        QCOMPARE(error->status(), SecretServiceStore::statusLocked);
        QCOMPARE(QString::fromUtf8(error->what()),
                 QStringLiteral("Keyring %1 failed: The default keyring is locked.").arg(operation));
        QVERIFY(PrivateKeyring::unlock());
        QCOMPARE(ids(vault.loadAll()), ids({account}));
    }

    void underTheTestHarnessThePlatformKeyringIsNeverReached_data()
    {
        lockedKeyringFailsEachOperationWithItsWord_data();
    }
    void underTheTestHarnessThePlatformKeyringIsNeverReached()
    {
        QFETCH(QString, operation);
        QVERIFY(TestEnvironment::isRunningTests());
        KeychainCodeVault vault(m_service, facilitiesForThisProcess());

        const auto error = caughtKeychainError([&] {
            if (operation == QLatin1String("load"))
                (void)vault.loadAll();
            else if (operation == QLatin1String("save"))
                vault.save(make(QStringLiteral("New"), QStringLiteral("b")));
            else
                vault.remove(QUuid::createUuid());
        });

        QVERIFY(error);
        QCOMPARE(error->operation(), operation);
        QCOMPARE(error->status(), KeychainItems::statusNotAvailable);
        if (PrivateKeyring::available())
            QCOMPARE(PrivateKeyring::itemPaths(m_service), QStringList());
    }

    // The synchronised keychain on this platform.

    void syncedScopeReportsTheMissingEntitlement_data() { lockedKeyringFailsEachOperationWithItsWord_data(); }
    void syncedScopeReportsTheMissingEntitlement()
    {
        NEEDS_SECRET_SERVICE();
        QFETCH(QString, operation);
        SyncingCodeVault vault(m_service, QStringLiteral("TEAM.com.quorvanel.varnelo.codes"), m_store);
        QVERIFY(vault.isSyncing());
        QVERIFY(!vault.canSync());

        const auto error = caughtKeychainError([&] {
            if (operation == QLatin1String("load"))
                (void)vault.loadAll();
            else if (operation == QLatin1String("save"))
                vault.save(make(QStringLiteral("New"), QStringLiteral("b")));
            else
                vault.remove(QUuid::createUuid());
        });

        QVERIFY(error);
        QCOMPARE(error->operation(), operation);
        QCOMPARE(error->status(), KeychainItems::statusMissingEntitlement);
        QCOMPARE(PrivateKeyring::itemPaths(m_service), QStringList());
    }

    void syncAwareVaultKeepsTheAccountsInTheLoginKeyring()
    {
        NEEDS_SECRET_SERVICE();
        const QString group = QStringLiteral("TEAM.com.quorvanel.varnelo.codes");
        SyncAwareCodeVault vault(std::make_shared<SyncingCodeVault>(m_service, group, m_store),
                                 std::make_shared<KeychainCodeVault>(m_service, m_store));
        QVERIFY(vault.isSyncing());
        const OTPAccount first = make(QStringLiteral("A"), QStringLiteral("a"), 1'000);
        const OTPAccount second = make(QStringLiteral("B"), QStringLiteral("b"), 2'000);

        // No local accounts to move, so the synchronised keychain is not asked yet.
        vault.prepareAfterUnlock();
        QVERIFY(vault.isSyncing());
        vault.save(first);
        QVERIFY(!vault.isSyncing());
        QVERIFY(vault.canSync());
        vault.save(second);
        vault.remove(first.id);

        QCOMPARE(ids(vault.loadAll()), ids({second}));
        QCOMPARE(ids(KeychainCodeVault(m_service, m_store).loadAll()), ids({second}));
        QCOMPARE(m_log->lines(),
                 QStringList{QStringLiteral("error: iCloud Keychain unavailable, keeping codes on this Mac: "
                                            "KeychainError -34018 status -34018")});
    }
};

VARNELO_TEST_MAIN(TestCodeVault)
#include "tst_codevault.moc"
