#include "platform/linux/SecretServiceStore.h"

#include "platform/KeychainError.h"
#include "platform/linux/Logging.h"

#include <QSet>
#include <QStringDecoder>

// The path-level calls are what let every step run without prompting.
#define SECRET_WITH_UNSTABLE 1
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

static_assert(SecretServiceStore::statusNoValue == SECRET_ERROR_PROTOCOL);
static_assert(SecretServiceStore::statusLocked == SECRET_ERROR_IS_LOCKED);
static_assert(SecretServiceStore::statusNoDefaultCollection == SECRET_ERROR_NO_SUCH_OBJECT);
static_assert(SecretServiceStore::statusNoAnswer == G_IO_ERROR_TIMED_OUT);
static_assert(SecretServiceStore::statusNoService == G_IO_ERROR_CONNECTION_REFUSED);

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
class SecretServiceStore::Connection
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

struct GVariantUnref {
    void operator()(GVariant *value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

constexpr const char *propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char *collectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char *itemInterface = "org.freedesktop.Secret.Item";

// The attributes of a search (service, and account when given) or of a new item
// (both, with the schema name libsecret records), as the bus carries them.
GVariant *attributeVariant(const QString &service, const std::optional<QString> &account, bool withSchemaName)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&builder, "{ss}", "service", service.toUtf8().constData());
    if (account)
        g_variant_builder_add(&builder, "{ss}", "account", account->toUtf8().constData());
    if (withSchemaName)
        g_variant_builder_add(&builder, "{ss}", "xdg:schema", schema().name);
    return g_variant_builder_end(&builder);
}

std::optional<QString> decodeUtf8(SecretValue *secret)
{
    gsize length = 0;
    const gchar *bytes = secret_value_get(secret, &length);
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString value = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError())
        return std::nullopt;
    return value;
}

// One call to the Secret Service: its operation word for errors, its deadline and
// the steps every call shares.
//
// Collections and items are reached by their object paths with plain method calls,
// never through libsecret's proxy objects: every proxy fetches all of its object's
// properties (a collection's lists every item it holds) and subscribes to their
// changes in a main context that libsecret's synchronous calls create and then drop,
// so what it holds is never given back.
class Call
{
public:
    Call(const char *operation, std::chrono::milliseconds timeout, SecretServiceStore::Connection &connection)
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
            fail(SecretServiceStore::statusNoAnswer,
                 QStringLiteral("The Secret Service did not answer within %1 seconds.")
                     .arg(QString::number(m_timeout.count() / 1000.0)));
        }
        // Nothing on the bus owns the Secret Service's name and nothing can be started
        // for it: the bus's own words for that are no use to a user.
        if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
            const QString text = SecretServiceStore::noSecretServiceText();
            fail(SecretServiceStore::statusNoService, text, text);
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

    // A method call on the Secret Service's object at `path`. `parameters` is
    // consumed; the service is reached before it is built by the caller.
    VariantPtr invoke(const char *path, const char *interface, const char *method, GVariant *parameters,
                      const GVariantType *replyType)
    {
        GDBusProxy *proxy = G_DBUS_PROXY(service());
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy),
                                                      path, interface, method, parameters, replyType,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, cancellable(), &error);
        if (!reply)
            fail(ErrorPtr(error));
        return VariantPtr(reply);
    }

    // The path of the collection behind the "default" alias, or empty when there is none.
    QByteArray defaultCollection()
    {
        GError *error = nullptr;
        CharPtr path(secret_service_read_alias_dbus_path_sync(service(), "default", cancellable(), &error));
        if (error)
            fail(ErrorPtr(error));
        return path ? QByteArray(path.get()) : QByteArray();
    }

    // The default collection's path, unlocked, or a KeychainError.
    QByteArray usableDefaultCollection()
    {
        const QByteArray collection = defaultCollection();
        if (collection.isEmpty())
            fail(SecretServiceStore::statusNoDefaultCollection, SecretServiceStore::noDefaultKeyringText(),
                 SecretServiceStore::noDefaultKeyringText());
        failIfLocked(collection);
        return collection;
    }

    // Read afresh on every call, so a keyring locked since the last one is seen.
    void failIfLocked(const QByteArray &collection)
    {
        service();
        const auto reply = invoke(collection.constData(), propertiesInterface, "Get",
                                  g_variant_new("(ss)", collectionInterface, "Locked"), G_VARIANT_TYPE("(v)"));
        VariantPtr value(g_variant_get_child_value(reply.get(), 0));
        VariantPtr locked(g_variant_get_variant(value.get()));
        if (g_variant_is_of_type(locked.get(), G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(locked.get()))
            return;
        fail(SecretServiceStore::statusLocked, QStringLiteral("The default keyring is locked."));
    }

    // Object paths of the collection's items with these attributes.
    QList<QByteArray> search(const QByteArray &collection, const QString &service,
                             const std::optional<QString> &account = std::nullopt)
    {
        this->service();
        const auto reply =
            invoke(collection.constData(), collectionInterface, "SearchItems",
                   g_variant_new("(@a{ss})", attributeVariant(service, account, false)), G_VARIANT_TYPE("(ao)"));
        QList<QByteArray> result;
        GVariantIter *paths = nullptr;
        g_variant_get(reply.get(), "(ao)", &paths);
        const gchar *path = nullptr;
        while (g_variant_iter_next(paths, "&o", &path))
            result.append(QByteArray(path));
        g_variant_iter_free(paths);
        return result;
    }

    // What became of an item the service gave no secret for.
    enum class Whereabouts { gone, locked, unlocked };
    Whereabouts whereabouts(const QByteArray &item)
    {
        GDBusProxy *proxy = G_DBUS_PROXY(service());
        GError *error = nullptr;
        VariantPtr reply(g_dbus_connection_call_sync(
            g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), item.constData(), propertiesInterface,
            "Get", g_variant_new("(ss)", itemInterface, "Locked"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
            cancellable(), &error));
        if (!reply) {
            if (isGone(error)) {
                g_error_free(error);
                return Whereabouts::gone;
            }
            fail(ErrorPtr(error));
        }
        VariantPtr value(g_variant_get_child_value(reply.get(), 0));
        VariantPtr locked(g_variant_get_variant(value.get()));
        if (g_variant_is_of_type(locked.get(), G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(locked.get()))
            return Whereabouts::unlocked;
        return Whereabouts::locked;
    }

    // The answer to a call on an item that no longer exists.
    static bool isGone(const GError *error)
    {
        return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
               g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT);
    }

    // The "account" attribute of each item, in the order given: none for an item that
    // went away, an empty one for an item without it. The requests go out together, a
    // bounded number at a time, rather than each waiting for the answer before it.
    QList<std::optional<QString>> accountsOf(const QList<QByteArray> &items)
    {
        GDBusProxy *proxy = G_DBUS_PROXY(service());
        struct Batch;
        struct Slot {
            Batch *batch = nullptr;
            VariantPtr reply;
            ErrorPtr error;
        };
        struct Batch {
            std::vector<Slot> slots;
            int inFlight = 0;
        };
        Batch batch;
        batch.slots.resize(size_t(items.size()));
        constexpr int window = 64;

        GMainContext *context = g_main_context_new();
        g_main_context_push_thread_default(context);
        qsizetype next = 0;
        while (next < items.size() || batch.inFlight > 0) {
            while (next < items.size() && batch.inFlight < window) {
                Slot &slot = batch.slots[size_t(next)];
                slot.batch = &batch;
                ++batch.inFlight;
                g_dbus_connection_call(
                    g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), items.at(next).constData(),
                    propertiesInterface, "Get", g_variant_new("(ss)", itemInterface, "Attributes"),
                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable(),
                    [](GObject *source, GAsyncResult *result, gpointer data) {
                        auto *answered = static_cast<Slot *>(data);
                        GError *error = nullptr;
                        answered->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                        answered->error.reset(error);
                        --answered->batch->inFlight;
                    },
                    &slot);
                ++next;
            }
            g_main_context_iteration(context, TRUE);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);

        QList<std::optional<QString>> result;
        result.reserve(items.size());
        for (Slot &slot : batch.slots) {
            if (slot.error) {
                // Gone since the search: as if it had not been found.
                if (isGone(slot.error.get())) {
                    result.append(std::nullopt);
                    continue;
                }
                fail(std::move(slot.error));
            }
            VariantPtr value(g_variant_get_child_value(slot.reply.get(), 0));
            VariantPtr attributes(g_variant_get_variant(value.get()));
            const gchar *account = nullptr;
            if (g_variant_is_of_type(attributes.get(), G_VARIANT_TYPE("a{ss}")) &&
                g_variant_lookup(attributes.get(), "account", "&s", &account))
                result.append(QString::fromUtf8(account));
            else
                result.append(QString());
        }
        return result;
    }

    // The item's properties, all in one call; none when it is gone.
    std::optional<VariantPtr> itemProperties(const QByteArray &item)
    {
        GDBusProxy *proxy = G_DBUS_PROXY(service());
        GError *error = nullptr;
        VariantPtr reply(g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy),
                                                     item.constData(), propertiesInterface, "GetAll",
                                                     g_variant_new("(s)", itemInterface), G_VARIANT_TYPE("(a{sv})"),
                                                     G_DBUS_CALL_FLAGS_NONE, -1, cancellable(), &error));
        if (!reply) {
            if (isGone(error)) {
                g_error_free(error);
                return std::nullopt;
            }
            fail(ErrorPtr(error));
        }
        return VariantPtr(g_variant_get_child_value(reply.get(), 0));
    }

    // The properties of the item at `item` when it is one of the collection's and carries
    // this service, and this account where one is given; none otherwise. The keyring
    // daemon hands a freed path to the next item it makes after a restart, another
    // program's as well as ours, so a path remembered from an earlier read may now name
    // an item that was never ours.
    std::optional<VariantPtr> ownItemProperties(const QByteArray &collection, const QByteArray &item,
                                                const QString &service, const std::optional<QString> &account)
    {
        if (!item.startsWith(collection + '/'))
            return std::nullopt;
        std::optional<VariantPtr> properties = itemProperties(item);
        if (!properties)
            return std::nullopt;
        VariantPtr attributes(g_variant_lookup_value(properties->get(), "Attributes", G_VARIANT_TYPE("a{ss}")));
        const auto carries = [&attributes](const char *key, const QString &expected) {
            const gchar *held = nullptr;
            return attributes && g_variant_lookup(attributes.get(), key, "&s", &held) &&
                   QString::fromUtf8(held) == expected;
        };
        if (!carries("service", service) || (account && !carries("account", *account)))
            return std::nullopt;
        return properties;
    }

    // Whether the item at `item` is still the one read there as `account`; one that is
    // not is logged and left alone.
    bool holds(const QByteArray &collection, const QByteArray &item, const QString &service, const QString &account)
    {
        if (ownItemProperties(collection, item, service, account))
            return true;
        qCWarning(lcSecretStore, "Leaving alone the item at %s: it is no longer the one read there", item.constData());
        return false;
    }

    // The secrets of the items at `paths`, all in one request, as a table of their paths
    // to their values: an item gone or locked since the search is left out. The service's
    // answer is released here once decoded; libsecret's own call for this keeps every
    // answer it gets, the encoded values of all the items read, for the rest of the process.
    HashTablePtr secretsAt(const QList<QByteArray> &paths)
    {
        SecretService *secrets = service();
        const gchar *session = secret_service_get_session_dbus_path(secrets);
        if (!session) {
            GError *error = nullptr;
            if (!secret_service_ensure_session_sync(secrets, cancellable(), &error))
                fail(ErrorPtr(error));
            session = secret_service_get_session_dbus_path(secrets);
        }
        GVariantBuilder asked;
        g_variant_builder_init(&asked, G_VARIANT_TYPE("ao"));
        for (const QByteArray &path : paths)
            g_variant_builder_add(&asked, "o", path.constData());
        GDBusProxy *proxy = G_DBUS_PROXY(secrets);
        const VariantPtr reply =
            invoke(g_dbus_proxy_get_object_path(proxy), g_dbus_proxy_get_interface_name(proxy), "GetSecrets",
                   g_variant_new("(aoo)", &asked, session), G_VARIANT_TYPE("(a{o(oayays)})"));

        // The table owns its keys and values.
        HashTablePtr values(g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                                  reinterpret_cast<GDestroyNotify>(secret_value_unref)));
        VariantPtr found(g_variant_get_child_value(reply.get(), 0));
        GVariantIter entries;
        g_variant_iter_init(&entries, found.get());
        const gchar *path = nullptr;
        GVariant *encoded = nullptr;
        while (g_variant_iter_next(&entries, "{&o@(oayays)}", &path, &encoded)) {
            const VariantPtr held(encoded);
            // None for a value sent in another session than ours: not to be trusted.
            if (SecretValue *value = secret_service_decode_dbus_secret(secrets, encoded))
                g_hash_table_insert(values.get(), g_strdup(path), value);
        }
        return values;
    }

    // Replaces an existing item's secret.
    void setSecret(const QByteArray &item, SecretValue *secret)
    {
        GVariant *encoded = secret_service_encode_dbus_secret(service(), secret);
        invoke(item.constData(), itemInterface, "SetSecret", g_variant_new("(@(oayays))", encoded), nullptr);
    }

    // The new item's path. Never replaces an item with the same attributes.
    QByteArray createItem(const QByteArray &collection, const QString &service, const QString &account,
                          SecretValue *secret)
    {
        this->service();
        // The table owns its values; the keys are literals.
        HashTablePtr properties(
            g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, reinterpret_cast<GDestroyNotify>(g_variant_unref)));
        const QByteArray label = QStringLiteral("%1 (%2)").arg(account, service).toUtf8();
        g_hash_table_insert(properties.get(), const_cast<gchar *>("org.freedesktop.Secret.Item.Label"),
                            g_variant_ref_sink(g_variant_new_string(label.constData())));
        g_hash_table_insert(properties.get(), const_cast<gchar *>("org.freedesktop.Secret.Item.Attributes"),
                            g_variant_ref_sink(attributeVariant(service, account, true)));
        GError *error = nullptr;
        CharPtr created(secret_service_create_item_dbus_path_sync(m_service.get(), collection.constData(),
                                                                  properties.get(), secret, SECRET_ITEM_CREATE_NONE,
                                                                  cancellable(), &error));
        if (!created)
            fail(ErrorPtr(error));
        return QByteArray(created.get());
    }

    // The items at `paths` with their values, all in one request: `names` holds each
    // one's account (none for an item gone since the search, empty for one without).
    // An item that goes away before the read is left out; one locked since then fails
    // the whole read as locked.
    QList<SecretStore::Item> readItems(const QList<QByteArray> &paths, const QList<std::optional<QString>> &names)
    {
        QList<SecretStore::Item> items;
        QList<QByteArray> itemPaths;
        QList<SecretStore::Item> nameless;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (!names.at(i))
                continue;
            const QString handle = QString::fromUtf8(paths.at(i));
            if (names.at(i)->isEmpty()) {
                nameless.append(SecretStore::Item{QString(), std::nullopt, handle});
                continue;
            }
            items.append(SecretStore::Item{*names.at(i), std::nullopt, handle});
            itemPaths.append(paths.at(i));
        }
        if (items.isEmpty())
            return nameless;

        const HashTablePtr secrets = secretsAt(itemPaths);

        QList<SecretStore::Item> read;
        read.reserve(items.size() + nameless.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            auto *secret = static_cast<SecretValue *>(g_hash_table_lookup(secrets.get(), itemPaths.at(i).constData()));
            if (secret) {
                items[i].value = decodeUtf8(secret);
                read.append(std::move(items[i]));
                continue;
            }
            // The service leaves out an item that went away or was locked since the
            // search. One that went away is as if it had not been found; a list short of
            // any other must not pass for the whole collection.
            switch (whereabouts(itemPaths.at(i))) {
            case Whereabouts::gone:
                continue;
            case Whereabouts::locked:
                fail(SecretServiceStore::statusLocked, QStringLiteral("The default keyring is locked."));
            case Whereabouts::unlocked:
                fail(SecretServiceStore::statusNoValue,
                     QStringLiteral("The Secret Service returned no value for the item."));
            }
        }
        read.append(nameless);
        return read;
    }

private:
    QString m_operation;
    std::chrono::milliseconds m_timeout;
    Deadline m_deadline;
    SecretServiceStore::Connection &m_connection;
    GObjectPtr<SecretService> m_service;
};

} // namespace

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
    , m_connection(std::make_unique<Connection>())
{}

SecretServiceStore::~SecretServiceStore() = default;

std::optional<QString> SecretServiceStore::read(const QString &service, const QString &account)
{
    Call call("read", m_timeout, *m_connection);
    const QByteArray collection = call.usableDefaultCollection();
    const auto paths = call.search(collection, service, account);
    if (paths.isEmpty())
        return std::nullopt;

    const HashTablePtr secrets = call.secretsAt({paths.first()});
    auto *secret = static_cast<SecretValue *>(g_hash_table_lookup(secrets.get(), paths.first().constData()));
    // The service hands out no secret for an item that is locked (it may have been
    // locked since the check above).
    if (!secret)
        call.fail(statusNoValue, QStringLiteral("The Secret Service returned no value for the item."));
    return decodeUtf8(secret);
}

QList<SecretStore::Item> SecretServiceStore::readAll(const QString &service)
{
    Call call("read", m_timeout, *m_connection);
    const QByteArray collection = call.usableDefaultCollection();
    const QList<QByteArray> paths = call.search(collection, service);
    return call.readItems(paths, call.accountsOf(paths));
}

QList<SecretStore::Item> SecretServiceStore::readItems(const QString &service, const QString &account)
{
    Call call("read", m_timeout, *m_connection);
    const QByteArray collection = call.usableDefaultCollection();
    const QList<QByteArray> paths = call.search(collection, service, account);
    // The search matched the account already; those gone since then are left out by the read.
    const QList<std::optional<QString>> names(paths.size(), std::optional(account));
    return call.readItems(paths, names);
}

bool SecretServiceStore::changeItem(const QString &service, const QString &account, const QString &handle,
                                    const QString &value)
{
    const QByteArray path = handle.toUtf8();
    if (!g_variant_is_object_path(path.constData()))
        return false; // no item of this store
    Call call("save", m_timeout, *m_connection);
    const QByteArray collection = call.usableDefaultCollection();
    if (!call.holds(collection, path, service, account))
        return false;
    const QByteArray utf8 = value.toUtf8();
    SecretValuePtr secret(secret_value_new(utf8.constData(), utf8.size(), "text/plain"));
    GVariant *encoded = secret_service_encode_dbus_secret(call.service(), secret.get());
    GDBusProxy *proxy = G_DBUS_PROXY(call.service());
    GError *error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), path.constData(), itemInterface, "SetSecret",
        g_variant_new("(@(oayays))", encoded), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, call.cancellable(), &error));
    if (reply)
        return true;
    if (Call::isGone(error)) {
        g_error_free(error);
        return false;
    }
    call.fail(ErrorPtr(error));
}

bool SecretServiceStore::removeItem(const QString &service, const QString &account, const QString &handle)
{
    const QByteArray path = handle.toUtf8();
    if (!g_variant_is_object_path(path.constData()))
        return false; // no item of this store
    Call call("delete", m_timeout, *m_connection);
    const QByteArray collection = call.defaultCollection();
    if (collection.isEmpty())
        return false;
    call.failIfLocked(collection);
    if (!call.holds(collection, path, service, account))
        return false;
    GError *error = nullptr;
    if (secret_service_delete_item_dbus_path_sync(call.service(), path.constData(), call.cancellable(), &error))
        return true;
    // Gone in the meantime: what was asked for, though not by this call.
    if (Call::isGone(error)) {
        g_error_free(error);
        return false;
    }
    call.fail(ErrorPtr(error));
}

namespace {

// The number that ends an item's path. gnome-keyring names each new item of a collection
// by counting up from the highest number the collection holds, also after a restart, so
// of the items present the one made first has the lower number: an order the keyring
// keeps finer than the whole seconds of "Created", and one no client chooses.
std::optional<quint64> itemNumber(const QByteArray &path)
{
    const QByteArray last = path.mid(path.lastIndexOf('/') + 1);
    if (last.isEmpty() || !std::all_of(last.cbegin(), last.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const quint64 number = last.toULongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

} // namespace

std::optional<SecretStore::Times> SecretServiceStore::itemTimes(const QString &service, const QString &handle)
{
    const QByteArray path = handle.toUtf8();
    if (!g_variant_is_object_path(path.constData()))
        return std::nullopt;
    Call call("read", m_timeout, *m_connection);
    const std::optional<VariantPtr> properties =
        call.ownItemProperties(call.usableDefaultCollection(), path, service, std::nullopt);
    if (!properties)
        return std::nullopt;
    Times times;
    guint64 seconds = 0;
    if (g_variant_lookup(properties->get(), "Created", "t", &seconds))
        times.created = qint64(seconds);
    if (g_variant_lookup(properties->get(), "Modified", "t", &seconds))
        times.modified = qint64(seconds);
    times.number = itemNumber(path);
    return times;
}

QString SecretServiceStore::addItem(const QString &service, const QString &account, const QString &value)
{
    Call call("save", m_timeout, *m_connection);
    const QByteArray collection = call.usableDefaultCollection();
    const QByteArray utf8 = value.toUtf8();
    SecretValuePtr secret(secret_value_new(utf8.constData(), utf8.size(), "text/plain"));
    return QString::fromUtf8(call.createItem(collection, service, account, secret.get()));
}

void SecretServiceStore::save(const QString &service, const QString &account, const QString &value)
{
    Call call("save", m_timeout, *m_connection);
    const QByteArray collection = call.usableDefaultCollection();
    const QByteArray utf8 = value.toUtf8();
    SecretValuePtr secret(secret_value_new(utf8.constData(), utf8.size(), "text/plain"));

    // Change existing items in place, so they keep their other attributes; add one
    // only when there is none.
    const auto paths = call.search(collection, service, account);
    for (const QByteArray &path : paths)
        call.setSecret(path, secret.get());
    if (paths.isEmpty())
        call.createItem(collection, service, account, secret.get());
}

void SecretServiceStore::remove(const QString &service, const QString &account)
{
    Call call("delete", m_timeout, *m_connection);
    // Without a default collection there is nothing of ours to delete.
    const QByteArray collection = call.defaultCollection();
    if (collection.isEmpty())
        return;
    const auto paths = call.search(collection, service, account);
    if (paths.isEmpty())
        return;
    call.failIfLocked(collection);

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

QStringList SecretServiceStore::accounts(const QString &service)
{
    Call call("list", m_timeout, *m_connection);
    const QByteArray collection = call.usableDefaultCollection();
    QStringList result;
    QSet<QString> seen;
    for (const std::optional<QString> &account : call.accountsOf(call.search(collection, service))) {
        if (!account || account->isEmpty() || seen.contains(*account))
            continue;
        seen.insert(*account);
        result.append(*account);
    }
    return result;
}
