#include "VaultAccounts.h"
#include "codes/model/SameAccount.h"
#include "codes/vault/KeychainItems.h"
#include "platform/KeychainError.h"
#include "platform/SecretStore.h"
#include "platform/linux/SecretServiceStore.h"
#include "support/LogCapture.h"
#include "support/ScratchHome.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QSemaphore>

#define SECRET_WITH_UNSTABLE 1
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

using VaultAccounts::make;

namespace {

const QString service = QStringLiteral("com.quorvanel.varnelo.codes.tests");

// Deletes the account; the status of the KeychainError the delete threw, if it threw one.
std::optional<qint32> deleteRefusal(const KeychainItems &items, const QUuid &id)
{
    try {
        items.remove(id);
    } catch (const KeychainError &error) {
        return error.status();
    }
    return std::nullopt;
}

QString storedJson(const OTPAccount &account)
{
    return QString::fromUtf8(account.encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate));
}

// An item as a keyring may hold it: under a name (empty: the upper-case id of the
// account it holds), made and last changed at the given times.
struct Planted {
    QString name;
    OTPAccount account;
    qint64 created = 0;
    qint64 modified = 0;
};

// A store that keeps several items per name, each with its times, as a keyring does,
// and lists them in the order the test sets. Like the keyring daemon after a restart,
// it hands the lowest freed handle to the next item it makes.
class ListedStore : public SecretStore
{
public:
    struct Stored {
        QString name;
        QString value;
        int handle = 0;
        Times times;
    };

    // Items are listed by their place in `order` (handles); those not in it come after.
    QList<int> order;
    std::atomic<bool> holdNext = false;
    QSemaphore reading;
    QSemaphore answer;

    int plant(const QString &name, const QString &value, qint64 created, qint64 modified)
    {
        std::lock_guard lock(m_mutex);
        int handle = 1;
        while (m_items.count(handle))
            ++handle;
        // Numbered in the order made, as the keyring daemon numbers its items.
        m_items[handle] = Stored{name, value, handle, Times{created, modified, ++m_made}};
        return handle;
    }

    // Another program writes its own value into the item, as only that item's owner could.
    void rewrite(int handle, const QString &value)
    {
        std::lock_guard lock(m_mutex);
        m_items.at(handle).value = value;
        m_items.at(handle).times.modified = ++m_clock;
    }

    [[nodiscard]] QList<Stored> stored() const
    {
        std::lock_guard lock(m_mutex);
        QList<Stored> result;
        for (const auto &[handle, item] : m_items)
            result.append(item);
        return result;
    }

    std::optional<QString> read(const QString &, const QString &account) override
    {
        const QList<Item> items = readItems(service, account);
        return items.isEmpty() ? std::nullopt : items.first().value;
    }
    void save(const QString &, const QString &, const QString &) override
    {
        QFAIL("the vault reaches items by their handles, never saves by name");
    }
    void remove(const QString &, const QString &) override
    {
        QFAIL("the vault reaches items by their handles, never removes by name");
    }
    QStringList accounts(const QString &) override
    {
        QStringList names;
        for (const Stored &item : stored())
            names.append(item.name);
        names.removeDuplicates();
        return names;
    }

    QList<Item> readAll(const QString &) override
    {
        QList<Stored> items = stored();
        const auto place = [this](const Stored &item) {
            const qsizetype at = order.indexOf(item.handle);
            return at < 0 ? order.size() + item.handle : at;
        };
        std::sort(items.begin(), items.end(), [&](const Stored &a, const Stored &b) { return place(a) < place(b); });
        QList<Item> listed;
        for (const Stored &item : std::as_const(items))
            listed.append(Item{item.name, item.value, QString::number(item.handle)});
        if (holdNext.exchange(false)) {
            reading.release();
            answer.acquire();
        }
        return listed;
    }
    QList<Item> readItems(const QString &, const QString &account) override
    {
        QList<Item> listed;
        for (const Stored &item : stored()) {
            if (item.name == account)
                listed.append(Item{item.name, item.value, QString::number(item.handle)});
        }
        return listed;
    }
    bool changeItem(const QString &, const QString &account, const QString &handle, const QString &value) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(handle.toInt());
        if (it == m_items.end() || it->second.name != account)
            return false;
        it->second.value = value;
        it->second.times.modified = ++m_clock;
        return true;
    }
    bool removeItem(const QString &, const QString &account, const QString &handle) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(handle.toInt());
        if (it == m_items.end() || it->second.name != account)
            return false;
        m_items.erase(it);
        return true;
    }
    QString addItem(const QString &, const QString &account, const QString &value) override
    {
        const qint64 now = ++m_clock;
        return QString::number(plant(account, value, now, now));
    }
    std::optional<Times> itemTimes(const QString &, const QString &handle) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find(handle.toInt());
        if (it == m_items.end())
            return std::nullopt;
        return it->second.times;
    }

private:
    mutable std::mutex m_mutex;
    std::map<int, Stored> m_items;
    // Later than any time a test plants.
    qint64 m_clock = 1'000'000;
    quint64 m_made = 0;
};

// A client of the keyring daemon of its own, as another program is: a new connection
// for each use, so it follows the daemon through a restart.
class OtherProgram
{
public:
    OtherProgram()
    {
        GError *error = nullptr;
        m_service =
            secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!m_service)
            qFatal("No Secret Service: %s", error->message);
    }
    ~OtherProgram() { g_object_unref(m_service); }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    // The paths of the login keyring's items under `itemService`.
    QStringList paths(const QString &itemService)
    {
        GHashTable *query = g_hash_table_new(g_str_hash, g_str_equal);
        const QByteArray value = itemService.toUtf8();
        g_hash_table_insert(query, const_cast<char *>("service"), const_cast<char *>(value.constData()));
        gchar **unlocked = nullptr;
        gchar **locked = nullptr;
        GError *error = nullptr;
        if (!secret_service_search_for_dbus_paths_sync(m_service, nullptr, query, nullptr, &unlocked, &locked, &error))
            qFatal("Search failed: %s", error->message);
        g_hash_table_unref(query);
        QStringList result;
        for (gchar **list : {unlocked, locked}) {
            for (gchar **path = list; path && *path; ++path)
                result.append(QString::fromUtf8(*path));
            g_strfreev(list);
        }
        return result;
    }

    // Stores a password of its own, as any program does; its path.
    QString store(const QString &itemService, const QString &account, const QByteArray &bytes)
    {
        GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
        const QByteArray serviceValue = itemService.toUtf8();
        const QByteArray accountValue = account.toUtf8();
        g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(serviceValue.constData()));
        g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>(accountValue.constData()));
        SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
        GError *error = nullptr;
        if (!secret_service_store_sync(m_service, nullptr, attributes, SECRET_COLLECTION_DEFAULT, "other program",
                                       value, nullptr, &error))
            qFatal("Storing failed: %s", error->message);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        const QStringList found = paths(itemService);
        return found.size() == 1 ? found.first() : QString();
    }

    // Adds an item with these attributes beside any others that have them, as a program
    // writing a twin of an account does, under the label it likes; its path.
    QString plant(const QString &itemService, const QString &account, const QByteArray &bytes)
    {
        GError *error = nullptr;
        gchar *collection = secret_service_read_alias_dbus_path_sync(m_service, "default", nullptr, &error);
        if (!collection)
            qFatal("No default collection: %s", error ? error->message : "");
        GHashTable *properties =
            g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, reinterpret_cast<GDestroyNotify>(g_variant_unref));
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", "service", itemService.toUtf8().constData());
        g_variant_builder_add(&attributes, "{ss}", "account", account.toUtf8().constData());
        g_variant_builder_add(&attributes, "{ss}", "xdg:schema", "com.quorvanel.varnelo.Password");
        g_hash_table_insert(properties, const_cast<gchar *>("org.freedesktop.Secret.Item.Attributes"),
                            g_variant_ref_sink(g_variant_builder_end(&attributes)));
        g_hash_table_insert(properties, const_cast<gchar *>("org.freedesktop.Secret.Item.Label"),
                            g_variant_ref_sink(g_variant_new_string("AAA first of all")));
        SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
        gchar *path = secret_service_create_item_dbus_path_sync(m_service, collection, properties, value,
                                                                SECRET_ITEM_CREATE_NONE, nullptr, &error);
        if (!path)
            qFatal("Planting failed: %s", error->message);
        const QString result = QString::fromUtf8(path);
        g_free(path);
        secret_value_unref(value);
        g_hash_table_unref(properties);
        g_free(collection);
        return result;
    }

    // The item's "Created" property, in seconds.
    qint64 created(const QString &path)
    {
        GVariant *reply = g_dbus_connection_call_sync(
            g_dbus_proxy_get_connection(G_DBUS_PROXY(m_service)), g_dbus_proxy_get_name(G_DBUS_PROXY(m_service)),
            path.toUtf8().constData(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Created"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!reply)
            qFatal("No creation time for %s", qPrintable(path));
        GVariant *value = nullptr;
        g_variant_get(reply, "(v)", &value);
        const qint64 seconds = qint64(g_variant_get_uint64(value));
        g_variant_unref(value);
        g_variant_unref(reply);
        return seconds;
    }

    // The values of every item under `itemService`, sorted.
    QList<QByteArray> values(const QString &itemService)
    {
        QList<QByteArray> result;
        for (const QString &path : paths(itemService))
            result.append(secret(path).value_or(QByteArray("(no value)")));
        std::sort(result.begin(), result.end());
        return result;
    }

    std::optional<QByteArray> secret(const QString &path)
    {
        GError *error = nullptr;
        SecretValue *value =
            secret_service_get_secret_for_dbus_path_sync(m_service, path.toUtf8().constData(), nullptr, &error);
        if (!value) {
            if (error)
                g_error_free(error);
            return std::nullopt;
        }
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        QByteArray result(bytes, qsizetype(length));
        secret_value_unref(value);
        return result;
    }

    void remove(const QString &path)
    {
        GError *error = nullptr;
        if (!secret_service_delete_item_dbus_path_sync(m_service, path.toUtf8().constData(), nullptr, &error))
            qFatal("Deleting %s failed: %s", qPrintable(path), error->message);
    }

private:
    SecretService *m_service = nullptr;
};

QByteArray secretServiceOwner()
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant *reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetNameOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply)
        return {};
    const gchar *owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    QByteArray result(owner);
    g_variant_unref(reply);
    return result;
}

} // namespace

Q_DECLARE_METATYPE(QList<Planted>)

class TestKeychainItems : public QObject
{
    Q_OBJECT

private:
    // gnome-keyring's Secret Service with a login keyring unlocked by a password, in the
    // scratch home, on the bus the test runs on; `replacing` makes it take over from the
    // one running, as a restarted session's daemon does.
    std::unique_ptr<QProcess> startKeyringDaemon(bool replacing)
    {
        const QProcessEnvironment environment = m_scratch->environment();
        auto daemon = std::make_unique<QProcess>();
        daemon->setProcessEnvironment(environment);
        QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                              QStringLiteral("--unlock")};
        if (replacing)
            arguments.append(QStringLiteral("--replace"));
        daemon->start(QStringLiteral("gnome-keyring-daemon"), arguments);
        if (!daemon->waitForStarted())
            return nullptr;
        // The password goes on standard input, whole, before anything else waits.
        daemon->write("varnelo-test-keyring");
        if (!daemon->waitForBytesWritten())
            return nullptr;
        daemon->closeWriteChannel();
        return daemon;
    }

    // Starts the keyring daemon, or has a new one replace the running one as a restarted
    // session's does; fails the test when it does not take the Secret Service's name.
    void startOrRestartKeyring()
    {
        const QByteArray before = secretServiceOwner();
        QProcess *running = m_daemons.empty() ? nullptr : m_daemons.back().get();
        auto daemon = startKeyringDaemon(running != nullptr);
        QVERIFY2(daemon, "gnome-keyring-daemon did not start");
        m_daemons.push_back(std::move(daemon));
        if (running)
            QTRY_VERIFY2_WITH_TIMEOUT(running->state() == QProcess::NotRunning,
                                      "the running gnome-keyring-daemon did not give way to its replacement", 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(!secretServiceOwner().isEmpty() && secretServiceOwner() != before,
                                  "gnome-keyring-daemon did not take the Secret Service's name", 30000);
    }

    std::unique_ptr<ScratchHome> m_scratch;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_replacement;
    // The daemons startOrRestartKeyring() started, the running one last.
    std::vector<std::unique_ptr<QProcess>> m_daemons;
    std::unique_ptr<LogCapture> m_log;

private Q_SLOTS:
    void init()
    {
        m_scratch = std::make_unique<ScratchHome>();
        QVERIFY(m_scratch->isValid());
        m_log = std::make_unique<LogCapture>(
            QStringList{QStringLiteral("Varnelo.CodeVault"), QStringLiteral("Varnelo.SecretStore")});
    }

    void cleanup()
    {
        m_log.reset();
        std::vector<QProcess *> daemons{m_replacement.get(), m_daemon.get()};
        for (const auto &daemon : m_daemons)
            daemons.push_back(daemon.get());
        for (auto *daemon : daemons) {
            if (daemon && daemon->state() != QProcess::NotRunning) {
                daemon->terminate();
                if (!daemon->waitForFinished(30000))
                    daemon->kill();
                daemon->waitForFinished();
            }
        }
        m_replacement.reset();
        m_daemon.reset();
        m_daemons.clear();
        // The daemon may still be writing its keyring for a moment after it has gone.
        QTRY_VERIFY(m_scratch->remove());
        m_scratch.reset();
    }

    // The app saves an account; the item goes from outside; the keyring daemon restarts;
    // another program stores a password and is given the freed path. A pin or a delete
    // of the account must not reach that program's item, and a pin must still keep the
    // account under the app's own service.
    void aFreedPathGivenToAnotherProgramIsNeverReached_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::newRow("pin") << true;
        QTest::newRow("delete") << false;
    }
    void aFreedPathGivenToAnotherProgramIsNeverReached()
    {
        QFETCH(bool, pin);
        m_daemon = startKeyringDaemon(false);
        QVERIFY2(m_daemon, "gnome-keyring-daemon did not start");
        QTRY_VERIFY2_WITH_TIMEOUT(!secretServiceOwner().isEmpty(),
                                  "gnome-keyring-daemon did not take the Secret Service's name", 30000);
        const QByteArray firstOwner = secretServiceOwner();
        KeychainItems items(service, KeychainItems::Scope::login(), std::make_shared<SecretServiceStore>());
        OTPAccount account = make(QStringLiteral("GitHub"), QStringLiteral("ana"));
        items.save(account);
        QString appPath;
        {
            OtherProgram outside;
            const QStringList paths = outside.paths(service);
            QCOMPARE(paths.size(), 1);
            appPath = paths.first();
            outside.remove(appPath);
        }

        m_replacement = startKeyringDaemon(true);
        QVERIFY2(m_replacement, "the replacing gnome-keyring-daemon did not start");
        QTRY_VERIFY2_WITH_TIMEOUT(m_daemon->state() == QProcess::NotRunning,
                                  "the first gnome-keyring-daemon did not give way to its replacement", 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(!secretServiceOwner().isEmpty() && secretServiceOwner() != firstOwner,
                                  "the replacing gnome-keyring-daemon did not take the Secret Service's name", 30000);
        const QString otherService = QStringLiteral("org.example.other-program");
        const QByteArray theirs("their own password \x01\xff");
        OtherProgram other;
        const QString theirPath = other.store(otherService, QStringLiteral("them"), theirs);
        // What makes the case: the daemon gave the app's old path to the other item.
        QCOMPARE(theirPath, appPath);

        if (pin) {
            account.isPinned = true;
            items.save(account);
        } else {
            items.remove(account.id);
        }

        QCOMPARE(other.paths(otherService), QStringList{theirPath});
        QCOMPARE(other.secret(theirPath), std::optional(theirs));
        KeychainItems reloaded(service, KeychainItems::Scope::login(), std::make_shared<SecretServiceStore>());
        const QList<OTPAccount> loaded = reloaded.loadAll();
        if (pin) {
            QCOMPARE(loaded.size(), 1);
            QVERIFY(loaded.first() == account);
            QCOMPARE(other.paths(service).size(), 1);
        } else {
            QCOMPARE(loaded.size(), 0);
        }
        QCOMPARE(reloaded.unreadableCount(), 0);
    }

    // The same items listed in every order give the same row and count; the row's items
    // are deleted together and stay deleted, and an item left out stays as it was (and the
    // delete fails, for the next load lists it under the id).
    void oneAccountPerIdWhateverTheOrder_data()
    {
        QTest::addColumn<QList<Planted>>("planted");
        QTest::addColumn<int>("shown");       // which planted item the row shows; -1: any, the same each time
        QTest::addColumn<int>("unreadable");  // items left out
        QTest::addColumn<QList<int>>("left"); // the planted items a delete of the row leaves

        const OTPAccount account = make(QStringLiteral("GitHub"), QStringLiteral("ana"));
        OTPAccount pinned = account;
        pinned.isPinned = true;
        pinned.colorHex = QStringLiteral("FF8800");
        OTPAccount twin = make(QStringLiteral("Theirs"), QStringLiteral("bo"));
        twin.id = account.id;
        OTPAccount renamed = account;
        renamed.nickname = QStringLiteral("Work");

        QTest::newRow("copies differing in pin")
            << QList<Planted>{{{}, account, 100, 100}, {{}, pinned, 100, 200}} << 1 << 0 << QList<int>{};
        QTest::newRow("copies, the one made later changed first")
            << QList<Planted>{{{}, pinned, 100, 300}, {{}, account, 200, 200}, {{}, renamed, 50, 250}} << 0 << 0
            << QList<int>{};
        QTest::newRow("copies changed in the same second")
            << QList<Planted>{{{}, account, 100, 200}, {{}, pinned, 100, 200}} << -1 << 0 << QList<int>{};
        QTest::newRow("twins") << QList<Planted>{{{}, twin, 200, 200}, {{}, account, 100, 300}} << 1 << 1
                               << QList<int>{0};
        // The keyring numbers its items as it makes them: the twin was made first.
        QTest::newRow("twins made in the same second")
            << QList<Planted>{{{}, twin, 100, 100}, {{}, account, 100, 100}} << 0 << 1 << QList<int>{1};
        QTest::newRow("a copy under another name and a twin")
            << QList<Planted>{{{}, account, 100, 100},
                              {QStringLiteral("old name"), pinned, 50, 400},
                              {{}, twin, 150, 150}}
            << 1 << 1 << QList<int>{2};
        QTest::newRow("the item named for the id before an older one named otherwise")
            << QList<Planted>{{QStringLiteral("old name"), twin, 10, 10}, {{}, account, 100, 100}} << 1 << 1
            << QList<int>{0};
    }
    void oneAccountPerIdWhateverTheOrder()
    {
        QFETCH(QList<Planted>, planted);
        QFETCH(int, shown);
        QFETCH(int, unreadable);
        QFETCH(QList<int>, left);
        QList<int> order(planted.size());
        std::iota(order.begin(), order.end(), 1);
        std::optional<OTPAccount> firstShown;
        QStringList firstLeft;
        do {
            QByteArray when = "listed in the order";
            for (const int handle : std::as_const(order))
                when += ' ' + QByteArray::number(handle);
            auto store = std::make_shared<ListedStore>();
            for (const Planted &item : std::as_const(planted))
                store->plant(item.name.isEmpty() ? CodeVault::idText(item.account.id) : item.name,
                             storedJson(item.account), item.created, item.modified);
            store->order = order;
            KeychainItems items(service, KeychainItems::Scope::login(), store);

            const QList<OTPAccount> loaded = items.loadAll();

            QVERIFY2(loaded.size() == 1, when.constData());
            if (shown >= 0)
                QVERIFY2(loaded.first() == planted.at(shown).account, when.constData());
            if (!firstShown)
                firstShown = loaded.first();
            QVERIFY2(loaded.first() == *firstShown, when.constData());
            QCOMPARE(items.unreadableCount(), unreadable);

            // A twin left behind is what the next load lists under the id: the delete says so.
            const std::optional<qint32> refusal = deleteRefusal(items, loaded.first().id);
            const std::optional<qint32> expectedRefusal =
                left.isEmpty() ? std::nullopt : std::optional(KeychainItems::statusStillStored);
            QVERIFY2(refusal == expectedRefusal, when.constData());
            QStringList remaining;
            for (const ListedStore::Stored &item : store->stored())
                remaining.append(item.value);
            remaining.sort();
            if (shown >= 0 || unreadable == 0) {
                QStringList expected;
                for (const int at : std::as_const(left))
                    expected.append(storedJson(planted.at(at).account));
                expected.sort();
                QCOMPARE(remaining, expected);
            } else {
                QCOMPARE(remaining.size(), 1);
            }
            if (firstLeft.isEmpty())
                firstLeft = remaining;
            QCOMPARE(remaining, firstLeft);
            // Deleted for good: a new load shows no more than the items left.
            KeychainItems reloaded(service, KeychainItems::Scope::login(), store);
            QCOMPARE(reloaded.loadAll().size(), remaining.size());
        } while (std::next_permutation(order.begin(), order.end()));
    }

    // A load that read the items before a delete ends after it: the deleted item's
    // handle must not come back with it, or a later save would reach whatever item is
    // given that handle next, another program's item under the account's name too.
    void aHandleDeletedDuringALoadDoesNotComeBack()
    {
        auto store = std::make_shared<ListedStore>();
        KeychainItems items(service, KeychainItems::Scope::login(), store);
        OTPAccount account = make(QStringLiteral("GitHub"), QStringLiteral("ana"));
        const QString name = CodeVault::idText(account.id);
        items.save(account);
        QCOMPARE(items.loadAll().size(), 1);

        store->holdNext = true;
        std::thread load([&] { (void)items.loadAll(); });
        store->reading.acquire();
        items.remove(account.id);
        store->answer.release();
        load.join();
        QCOMPARE(store->stored().size(), 0);
        // Another program stores something of its own under the account's name and is
        // given the freed handle.
        const QString theirs = storedJson(make(QStringLiteral("Theirs"), QStringLiteral("bo")));
        store->plant(name, theirs, 1, 1);

        account.isPinned = true;
        items.save(account);

        QStringList values;
        for (const ListedStore::Stored &item : store->stored())
            values.append(item.value);
        values.sort();
        QStringList expected{theirs, storedJson(account)};
        expected.sort();
        QCOMPARE(values, expected);
    }

    // The account's item goes from outside, leaving a twin: an item under the same name
    // holding the same id with another key and labels. A pin, an edit or a delete of the
    // row that still stands must never reach the twin, and the account is kept once.
    void aChangeNeverReachesATwin_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("pin") << QStringLiteral("pin");
        QTest::newRow("an edit of the labels") << QStringLiteral("edit");
        QTest::newRow("delete") << QStringLiteral("delete");
    }
    void aChangeNeverReachesATwin()
    {
        QFETCH(QString, change);
        startOrRestartKeyring();
        if (QTest::currentTestFailed())
            return;
        KeychainItems items(service, KeychainItems::Scope::login(), std::make_shared<SecretServiceStore>());
        OTPAccount account = make(QStringLiteral("GitHub"), QStringLiteral("ana"));
        items.save(account);
        OTPAccount twin = make(QStringLiteral("Theirs"), QStringLiteral("bo"), 1'600'000'000'000,
                               QByteArray("another key of theirs"));
        twin.id = account.id;
        const QByteArray twinBytes = storedJson(twin).toUtf8();
        OtherProgram outside;
        const QStringList ours = outside.paths(service);
        QCOMPARE(ours.size(), 1);
        const QString twinPath = outside.plant(service, CodeVault::idText(account.id), twinBytes);
        QCOMPARE(items.loadAll(), QList<OTPAccount>{account});
        QCOMPARE(items.unreadableCount(), 1);
        outside.remove(ours.first());

        if (change == QStringLiteral("delete")) {
            // The twin stands for the id once the account is gone, and the next load lists
            // it: the delete says so rather than passing.
            QVERIFY(deleteRefusal(items, account.id) == KeychainItems::statusStillStored);
        } else {
            if (change == QStringLiteral("pin"))
                account.isPinned = true;
            else
                account.issuer = QStringLiteral("GitHub Enterprise");
            items.save(account);
        }

        QCOMPARE(outside.secret(twinPath), std::optional(twinBytes));
        QList<QByteArray> expected{twinBytes};
        if (change != QStringLiteral("delete"))
            expected.append(storedJson(account).toUtf8());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(outside.values(service), expected);
        // The count follows the change at once: the twin stays left out beside the account
        // still shown, and stands for the id once the account is gone.
        const int unreadable = change == QStringLiteral("delete") ? 0 : 1;
        QCOMPARE(items.unreadableCount(), unreadable);
        const QList<OTPAccount> reloaded = items.loadAll();
        QCOMPARE(reloaded, QList<OTPAccount>{change == QStringLiteral("delete") ? twin : account});
        QCOMPARE(items.unreadableCount(), unreadable);
        QCOMPARE(outside.secret(twinPath), std::optional(twinBytes));
    }

    // The app loads an account; its item goes from outside, the daemon restarts and gives
    // the freed path to another program's item, and the account's item stands again at a
    // new path (a keyring restored or synchronised while the app had it loaded), beside a
    // twin or alone. A delete removes the account there, and neither the other program's
    // item nor the twin; the account stays deleted through a reload, a daemon restart and
    // a relaunch.
    void aDeleteReachesTheAccountWhereverItStandsAgain_data()
    {
        QTest::addColumn<bool>("withTwin");
        QTest::newRow("alone") << false;
        QTest::newRow("beside a twin") << true;
    }
    void aDeleteReachesTheAccountWhereverItStandsAgain()
    {
        QFETCH(bool, withTwin);
        startOrRestartKeyring();
        if (QTest::currentTestFailed())
            return;
        KeychainItems items(service, KeychainItems::Scope::login(), std::make_shared<SecretServiceStore>());
        const OTPAccount account = make(QStringLiteral("GitHub"), QStringLiteral("ana"));
        const QByteArray accountBytes = storedJson(account).toUtf8();
        items.save(account);
        QCOMPARE(items.loadAll(), QList<OTPAccount>{account});
        QString appPath;
        {
            OtherProgram outside;
            appPath = outside.paths(service).value(0);
            outside.remove(appPath);
        }

        startOrRestartKeyring();
        if (QTest::currentTestFailed())
            return;
        const QString otherService = QStringLiteral("org.example.other-program");
        const QByteArray theirs("their own password");
        OtherProgram other;
        const QString theirPath = other.store(otherService, QStringLiteral("them"), theirs);
        QCOMPARE(theirPath, appPath);
        const QString restored = other.plant(service, CodeVault::idText(account.id), accountBytes);
        QVERIFY(restored != appPath);
        QByteArray twinBytes;
        if (withTwin) {
            OTPAccount twin = make(QStringLiteral("Theirs"), QStringLiteral("bo"));
            twin.id = account.id;
            twinBytes = storedJson(twin).toUtf8();
            other.plant(service, CodeVault::idText(account.id), twinBytes);
        }

        // Beside a twin, which the next load lists under the id, the delete says so.
        const std::optional<qint32> refusal = deleteRefusal(items, account.id);
        QVERIFY(refusal == (withTwin ? std::optional(KeychainItems::statusStillStored) : std::nullopt));

        QCOMPARE(other.paths(otherService), QStringList{theirPath});
        QCOMPARE(other.secret(theirPath), std::optional(theirs));
        const QList<QByteArray> left = withTwin ? QList<QByteArray>{twinBytes} : QList<QByteArray>{};
        QCOMPARE(other.values(service), left);
        const auto holdsTheAccount = [&account](const QList<OTPAccount> &loaded) {
            return std::any_of(loaded.cbegin(), loaded.cend(),
                               [&account](const OTPAccount &one) { return hasSameKeyAndLabels(one, account); });
        };
        QVERIFY(!holdsTheAccount(items.loadAll()));
        startOrRestartKeyring();
        if (QTest::currentTestFailed())
            return;
        KeychainItems relaunched(service, KeychainItems::Scope::login(), std::make_shared<SecretServiceStore>());
        const QList<OTPAccount> loaded = relaunched.loadAll();
        QVERIFY(!holdsTheAccount(loaded));
        QCOMPARE(loaded.size(), withTwin ? 1 : 0);
        QCOMPARE(relaunched.unreadableCount(), 0);
    }

    // Two items under one id holding different accounts, made in the same second (the
    // keyring's times have whole seconds): the one the keyring made first stands for the
    // id through an app and a daemon restart, whichever text sorts first.
    void twinsMadeInOneSecondFollowTheKeyringsOrder_data()
    {
        QTest::addColumn<bool>("twinFirst");
        QTest::addColumn<QByteArray>("twinKey"); // its text sorts before ours with 0xff..., after with 0xcf...
        QTest::newRow("the twin made later, its text first") << false << QByteArray("\xff\xff\xff\xff");
        QTest::newRow("the twin made later, its text last") << false << QByteArray("\xcf\xff\xff\xff");
        QTest::newRow("the twin made first, its text last") << true << QByteArray("\xcf\xff\xff\xff");
    }
    void twinsMadeInOneSecondFollowTheKeyringsOrder()
    {
        QFETCH(bool, twinFirst);
        QFETCH(QByteArray, twinKey);
        startOrRestartKeyring();
        if (QTest::currentTestFailed())
            return;
        const OTPAccount account = make(QStringLiteral("GitHub"), QStringLiteral("ana"));
        OTPAccount twin = make(QStringLiteral("Theirs"), QStringLiteral("bo"), 1'700'000'000'123, twinKey);
        twin.id = account.id;
        const QByteArray twinBytes = storedJson(twin).toUtf8();
        const bool twinSortsFirst = storedJson(twin) < storedJson(account);
        QCOMPARE(twinSortsFirst, twinKey.startsWith('\xff'));

        // Made again until both fall in one second: the daemon's clock decides. Each time
        // the keyring is emptied and its daemon restarted, so it numbers items from 1 again,
        // and other items come first so that the two are numbered 9 and 10, whose paths sort
        // the other way round as text.
        const QString otherService = QStringLiteral("org.example.other-program");
        bool oneSecond = false;
        for (int attempt = 0; attempt < 5 && !oneSecond; ++attempt) {
            {
                OtherProgram outside;
                for (const QString &itemService : {service, otherService}) {
                    for (const QString &path : outside.paths(itemService))
                        outside.remove(path);
                }
            }
            startOrRestartKeyring();
            if (QTest::currentTestFailed())
                return;
            OtherProgram outside;
            for (int filler = 1; filler <= 8; ++filler)
                outside.store(otherService, QString::number(filler), "theirs");
            KeychainItems items(service, KeychainItems::Scope::login(), std::make_shared<SecretServiceStore>());
            QString twinPath;
            if (twinFirst)
                twinPath = outside.plant(service, CodeVault::idText(account.id), twinBytes);
            items.save(account);
            if (!twinFirst)
                twinPath = outside.plant(service, CodeVault::idText(account.id), twinBytes);
            QVERIFY(twinPath.endsWith(twinFirst ? QStringLiteral("/9") : QStringLiteral("/10")));
            const QStringList paths = outside.paths(service);
            QCOMPARE(paths.size(), 2);
            oneSecond = outside.created(paths.at(0)) == outside.created(paths.at(1));
        }
        QVERIFY2(oneSecond, "the two items were never made within one second");

        for (const bool restartDaemon : {false, true}) {
            if (restartDaemon) {
                startOrRestartKeyring();
                if (QTest::currentTestFailed())
                    return;
            }
            KeychainItems relaunched(service, KeychainItems::Scope::login(), std::make_shared<SecretServiceStore>());
            QCOMPARE(relaunched.loadAll(), QList<OTPAccount>{twinFirst ? twin : account});
            QCOMPARE(relaunched.unreadableCount(), 1);
        }
    }

    // A change that meets items changed behind the app's back has the count of items left
    // out follow at once, not at the next load.
    void theUnreadableCountFollowsAChange_data()
    {
        QTest::addColumn<bool>("rewritten"); // the account's item rewritten as a twin, then a save; else a delete
        QTest::newRow("a delete lets the twin stand") << false;
        QTest::newRow("a save finds its item rewritten as another account") << true;
    }
    void theUnreadableCountFollowsAChange()
    {
        QFETCH(bool, rewritten);
        auto store = std::make_shared<ListedStore>();
        OTPAccount account = make(QStringLiteral("GitHub"), QStringLiteral("ana"));
        OTPAccount twin = make(QStringLiteral("Theirs"), QStringLiteral("bo"));
        twin.id = account.id;
        const QString name = CodeVault::idText(account.id);
        const int ours = store->plant(name, storedJson(account), 100, 100);
        if (!rewritten)
            store->plant(name, storedJson(twin), 200, 200);
        KeychainItems items(service, KeychainItems::Scope::login(), store);
        QCOMPARE(items.loadAll(), QList<OTPAccount>{account});
        QCOMPARE(items.unreadableCount(), rewritten ? 0 : 1);

        if (rewritten) {
            store->rewrite(ours, storedJson(twin));
            account.isPinned = true;
            items.save(account);
        } else {
            QVERIFY(deleteRefusal(items, account.id) == KeychainItems::statusStillStored);
        }

        QCOMPARE(items.unreadableCount(), rewritten ? 1 : 0);
        QStringList values;
        for (const ListedStore::Stored &item : store->stored())
            values.append(item.value);
        values.sort();
        QStringList expected{storedJson(twin)};
        if (rewritten)
            expected.append(storedJson(account));
        expected.sort();
        QCOMPARE(values, expected);
        QCOMPARE(items.loadAll(), QList<OTPAccount>{rewritten ? account : twin});
        QCOMPARE(items.unreadableCount(), rewritten ? 1 : 0);
    }
};

VARNELO_TEST_MAIN(TestKeychainItems)
#include "tst_keychainitems.moc"
