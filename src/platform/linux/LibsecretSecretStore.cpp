#include "platform/linux/LibsecretSecretStore.h"

#include "platform/KeychainError.h"
#include "platform/linux/Logging.h"

#include <QStringDecoder>

// The path-level calls are what let every step run without prompting.
#define SECRET_WITH_UNSTABLE 1
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

static_assert(LibsecretSecretStore::statusNoValue == SECRET_ERROR_PROTOCOL);
static_assert(LibsecretSecretStore::statusLocked == SECRET_ERROR_IS_LOCKED);
static_assert(LibsecretSecretStore::statusNoDefaultCollection == SECRET_ERROR_NO_SUCH_OBJECT);
static_assert(LibsecretSecretStore::statusNoAnswer == G_IO_ERROR_TIMED_OUT);
static_assert(LibsecretSecretStore::statusNoService == G_IO_ERROR_CONNECTION_REFUSED);

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using CharPtr = std::unique_ptr<gchar, GFree>;

struct GStrvFree {
    void operator()(gchar **strings) const { g_strfreev(strings); }
};
using StrvPtr = std::unique_ptr<gchar *, GStrvFree>;

struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Searches ignore the schema name, so an item with the same service and account is
// found whichever program wrote it; saving records the name as libsecret does.
const SecretSchema &schema()
{
    static const SecretSchema value = [] {
        SecretSchema result{}; // the attribute list ends at the first null name
        result.name = "com.quorvanel.varnelo.Password";
        result.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        result.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        result.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return result;
    }();
    return value;
}

HashTablePtr attributes(const QString &service, const std::optional<QString> &account)
{
    HashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    if (account)
        g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account->toUtf8().constData()));
    return table;
}

// Cancels its GCancellable when the limit passes before the object is destroyed.
// The libsecret calls run their own main loop on the calling thread, so the limit
// is kept by a watcher thread; cancelling is thread-safe.
class Deadline
{
public:
    explicit Deadline(std::chrono::milliseconds limit)
        : m_cancellable(g_cancellable_new())
        , m_watcher([this, limit] { watch(limit); })
    {}

    ~Deadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_one();
        m_watcher.join();
        g_object_unref(m_cancellable);
    }

    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    [[nodiscard]] GCancellable *cancellable() const { return m_cancellable; }

private:
    void watch(std::chrono::milliseconds limit)
    {
        {
            std::unique_lock lock(m_mutex);
            if (m_changed.wait_for(lock, limit, [this] { return m_finished; }))
                return;
        }
        g_cancellable_cancel(m_cancellable);
    }

    GCancellable *m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    std::thread m_watcher; // last, so it starts once the rest is set up
};

} // namespace

// libsecret's shared proxy (secret_service_get) is not used: it learns of a new owner
// of its name only through a main context that its own synchronous calls create and
// then leave, so after the daemon restarts it goes on sending to a bus name that is
// gone ("The name :1.5 was not provided by any .service files") for the rest of the
// process. A proxy of our own is kept together with the owner it was opened on, and
// each call first asks the bus who owns the name now.
class LibsecretSecretStore::Connection
{
public:
    // The proxy for one call: the kept one while its owner still owns the name, else a
    // newly opened one. Null with `error` set when none can be opened.
    GObjectPtr<SecretService> current(GCancellable *cancellable, GError **error)
    {
        GObjectPtr<SecretService> kept;
        QByteArray keptOwner;
        {
            std::lock_guard lock(m_mutex);
            if (m_service) {
                kept.reset(static_cast<SecretService *>(g_object_ref(m_service.get())));
                keptOwner = m_owner;
            }
        }
        if (kept) {
            GError *checkError = nullptr;
            const std::optional<QByteArray> owner = nameOwner(G_DBUS_PROXY(kept.get()), cancellable, &checkError);
            if (checkError && g_error_matches(checkError, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                g_propagate_error(error, checkError);
                return {};
            }
            if (checkError)
                g_error_free(checkError); // a closed connection, say: open anew below
            else if (owner && !owner->isEmpty() && *owner == keptOwner)
                return kept;
        }

        GObjectPtr<SecretService> opened(
            secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, error));
        if (!opened)
            return {};
        const CharPtr owner(g_dbus_proxy_get_name_owner(G_DBUS_PROXY(opened.get())));
        std::lock_guard lock(m_mutex);
        m_service.reset(static_cast<SecretService *>(g_object_ref(opened.get())));
        m_owner = owner ? QByteArray(owner.get()) : QByteArray();
        return opened;
    }

private:
    // The unique name that owns the proxy's well-known name now; empty when none does.
    static std::optional<QByteArray> nameOwner(GDBusProxy *proxy, GCancellable *cancellable, GError **error)
    {
        GError *callError = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            g_dbus_proxy_get_connection(proxy), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", g_variant_new("(s)", g_dbus_proxy_get_name(proxy)), G_VARIANT_TYPE("(s)"),
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &callError);
        if (!reply) {
            if (g_error_matches(callError, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
                g_error_free(callError);
                return QByteArray();
            }
            g_propagate_error(error, callError);
            return std::nullopt;
        }
        const gchar *owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        QByteArray result(owner);
        g_variant_unref(reply);
        return result;
    }

    std::mutex m_mutex;
    GObjectPtr<SecretService> m_service;
    QByteArray m_owner;
};

namespace {

// One call to the Secret Service: its operation word for errors, its deadline and
// the steps every call shares.
class Call
{
public:
    Call(const char *operation, std::chrono::milliseconds timeout, LibsecretSecretStore::Connection &connection)
        : m_operation(QString::fromLatin1(operation))
        , m_timeout(timeout)
        , m_deadline(timeout)
        , m_connection(connection)
    {}

    [[noreturn]] void fail(qint32 status, const QString &message,
                           const std::optional<QString> &recovery = std::nullopt) const
    {
        throw KeychainError(m_operation, status, message, recovery);
    }

    [[noreturn]] void fail(ErrorPtr error, const QString &context = {}) const
    {
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            qCWarning(lcSecretStore) << "Secret Service" << m_operation << "gave no answer in time";
            fail(LibsecretSecretStore::statusNoAnswer,
                 QStringLiteral("The Secret Service did not answer within %1 seconds.")
                     .arg(QString::number(m_timeout.count() / 1000.0)));
        }
        // Nothing on the bus owns the Secret Service's name and nothing can be started
        // for it: the bus's own words for that are no use to a user.
        if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
            const QString text = LibsecretSecretStore::noSecretServiceText();
            fail(LibsecretSecretStore::statusNoService, text, text);
        }
        g_dbus_error_strip_remote_error(error.get());
        fail(error->code, context + QString::fromUtf8(error->message));
    }

    [[nodiscard]] GCancellable *cancellable() const { return m_deadline.cancellable(); }

    // The Secret Service as it is now, with an open transfer session.
    SecretService *service()
    {
        if (!m_service) {
            GError *error = nullptr;
            m_service = m_connection.current(cancellable(), &error);
            if (!m_service)
                fail(ErrorPtr(error), QStringLiteral("The Secret Service is not available: "));
        }
        return m_service.get();
    }

    // The collection behind the "default" alias, or null when there is none.
    GObjectPtr<SecretCollection> defaultCollection()
    {
        GError *error = nullptr;
        CharPtr path(secret_service_read_alias_dbus_path_sync(service(), "default", cancellable(), &error));
        if (error)
            fail(ErrorPtr(error));
        if (!path)
            return {};
        // A fresh proxy each time, so its Locked property is current.
        GObjectPtr<SecretCollection> collection(secret_collection_new_for_dbus_path_sync(
            service(), path.get(), SECRET_COLLECTION_NONE, cancellable(), &error));
        if (!collection)
            fail(ErrorPtr(error));
        return collection;
    }

    // The default collection, unlocked, or a KeychainError.
    GObjectPtr<SecretCollection> usableDefaultCollection()
    {
        auto collection = defaultCollection();
        if (!collection)
            fail(LibsecretSecretStore::statusNoDefaultCollection, LibsecretSecretStore::noDefaultKeyringText(),
                 LibsecretSecretStore::noDefaultKeyringText());
        failIfLocked(collection.get());
        return collection;
    }

    void failIfLocked(SecretCollection *collection) const
    {
        if (secret_collection_get_locked(collection))
            fail(LibsecretSecretStore::statusLocked, QStringLiteral("The default keyring is locked."));
    }

    // Object paths of the collection's items with these attributes.
    QList<QByteArray> search(SecretCollection *collection, const QString &service,
                             const std::optional<QString> &account = std::nullopt)
    {
        GError *error = nullptr;
        const auto query = attributes(service, account);
        StrvPtr paths(
            secret_collection_search_for_dbus_paths_sync(collection, &schema(), query.get(), cancellable(), &error));
        if (error)
            fail(ErrorPtr(error));
        QList<QByteArray> result;
        for (gchar **path = paths.get(); path && *path; ++path)
            result.append(QByteArray(*path));
        return result;
    }

    GObjectPtr<SecretItem> item(const QByteArray &path)
    {
        GError *error = nullptr;
        GObjectPtr<SecretItem> result(
            secret_item_new_for_dbus_path_sync(service(), path.constData(), SECRET_ITEM_NONE, cancellable(), &error));
        if (!result)
            fail(ErrorPtr(error));
        return result;
    }

private:
    QString m_operation;
    std::chrono::milliseconds m_timeout;
    Deadline m_deadline;
    LibsecretSecretStore::Connection &m_connection;
    GObjectPtr<SecretService> m_service;
};

} // namespace

LibsecretSecretStore::LibsecretSecretStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
    , m_connection(std::make_unique<Connection>())
{}

LibsecretSecretStore::~LibsecretSecretStore() = default;

std::optional<QString> LibsecretSecretStore::read(const QString &service, const QString &account)
{
    Call call("read", m_timeout, *m_connection);
    const auto collection = call.usableDefaultCollection();
    const auto paths = call.search(collection.get(), service, account);
    if (paths.isEmpty())
        return std::nullopt;

    GError *error = nullptr;
    SecretValuePtr secret(secret_service_get_secret_for_dbus_path_sync(call.service(), paths.first().constData(),
                                                                       call.cancellable(), &error));
    if (error)
        call.fail(ErrorPtr(error));
    // The service hands out no secret for an item that is locked (it may have been
    // locked since the check above).
    if (!secret)
        call.fail(statusNoValue, QStringLiteral("The Secret Service returned no value for the item."));

    gsize length = 0;
    const gchar *bytes = secret_value_get(secret.get(), &length);
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString value = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError())
        return std::nullopt;
    return value;
}

void LibsecretSecretStore::save(const QString &service, const QString &account, const QString &value)
{
    Call call("save", m_timeout, *m_connection);
    const auto collection = call.usableDefaultCollection();
    const QByteArray utf8 = value.toUtf8();
    SecretValuePtr secret(secret_value_new(utf8.constData(), utf8.size(), "text/plain"));

    // Change existing items in place, so they keep their other attributes; add one
    // only when there is none.
    const auto paths = call.search(collection.get(), service, account);
    GError *error = nullptr;
    for (const QByteArray &path : paths) {
        const auto item = call.item(path);
        if (!secret_item_set_secret_sync(item.get(), secret.get(), call.cancellable(), &error))
            call.fail(ErrorPtr(error));
    }
    if (!paths.isEmpty())
        return;

    const auto itemAttributes = attributes(service, account);
    const QByteArray label = QStringLiteral("%1 (%2)").arg(account, service).toUtf8();
    GObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), &schema(), itemAttributes.get(),
                                                           label.constData(), secret.get(), SECRET_ITEM_CREATE_NONE,
                                                           call.cancellable(), &error));
    if (!created)
        call.fail(ErrorPtr(error));
}

void LibsecretSecretStore::remove(const QString &service, const QString &account)
{
    Call call("delete", m_timeout, *m_connection);
    // Without a default collection there is nothing of ours to delete.
    const auto collection = call.defaultCollection();
    if (!collection)
        return;
    const auto paths = call.search(collection.get(), service, account);
    if (paths.isEmpty())
        return;
    call.failIfLocked(collection.get());

    for (const QByteArray &path : paths) {
        GError *error = nullptr;
        if (secret_service_delete_item_dbus_path_sync(call.service(), path.constData(), call.cancellable(), &error))
            continue;
        // Gone in the meantime: that is what was asked for.
        if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
            g_error_free(error);
            continue;
        }
        call.fail(ErrorPtr(error));
    }
}

QStringList LibsecretSecretStore::accounts(const QString &service)
{
    Call call("list", m_timeout, *m_connection);
    const auto collection = call.usableDefaultCollection();
    QStringList result;
    for (const QByteArray &path : call.search(collection.get(), service)) {
        const auto item = call.item(path);
        const HashTablePtr itemAttributes(secret_item_get_attributes(item.get()));
        const auto *account = static_cast<const gchar *>(g_hash_table_lookup(itemAttributes.get(), "account"));
        if (!account)
            continue;
        const QString name = QString::fromUtf8(account);
        if (!result.contains(name))
            result.append(name);
    }
    return result;
}
