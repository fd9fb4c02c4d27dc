/*
 * Test helpers that reach the private bus's Secret Service through libsecret's synchronous calls.
 * They find, store, plant, read and delete items by their "service" and "account" attributes, and
 * they lock and unlock the default collection. Each helper takes its own SecretService reference
 * from service() and releases it before returning. A failure that leaves a test nothing to check
 * stops the process with qFatal; the others warn and return false. Callers check available()
 * first.
 */
#pragma once

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// These two defines expose libsecret's unstable API, which holds the D-Bus path calls used below.
#define SECRET_WITH_UNSTABLE 1
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <algorithm>
#include <optional>

// The Secret Service of the private bus the test runs on (tests/support/with-secret-service.sh),
// reached directly to look behind a vault's back. Nothing here runs unless that bus
// is the one the process is on, so the user's keyring is never touched.
namespace PrivateKeyring {

inline bool available()
{
    const QByteArray bus = qgetenv("VARNELO_TEST_SECRET_SERVICE_BUS");
    // Both variables must be set and name the same address. When the test bus variable is unset,
    // the result is false, whatever the session bus is.
    return !bus.isEmpty() && bus == qgetenv("DBUS_SESSION_BUS_ADDRESS");
}

inline QString take(GError *error)
{
    // Frees the GError, so callers must not touch it afterwards. It dereferences `error`, so it
    // needs a non-null error; valueAt and defaultCollectionPath check for that first.
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

inline SecretService *service()
{
    GError *error = nullptr;
    // SECRET_SERVICE_OPEN_SESSION opens the transfer session that reading and writing secret
    // values needs. Each call hands back a reference that the caller must unref.
    SecretService *result = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!result)
        qFatal("No Secret Service on the private bus: %s", qPrintable(take(error)));
    return result;
}

inline GHashTable *attributes(const QString &service, const std::optional<QString> &account)
{
    // The table frees both keys and values with g_free. That is why each string is g_strdup'ed:
    // the UTF-8 buffers from toUtf8() die at the end of their statement.
    GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup(service.toUtf8().constData()));
    // Without an account the query holds only "service", so a search then matches items of any
    // account.
    if (account)
        g_hash_table_insert(table, g_strdup("account"), g_strdup(account->toUtf8().constData()));
    return table;
}

// Every item with these attributes, in any collection, locked or not.
inline QStringList itemPaths(const QString &service, const std::optional<QString> &account = std::nullopt)
{
    SecretService *secrets = PrivateKeyring::service();
    GHashTable *query = attributes(service, account);
    gchar **unlocked = nullptr;
    gchar **locked = nullptr;
    GError *error = nullptr;
    // Results arrive split into unlocked and locked paths. Both are appended, unlocked first.
    if (!secret_service_search_for_dbus_paths_sync(secrets, nullptr, query, nullptr, &unlocked, &locked, &error))
        qFatal("Search failed: %s", qPrintable(take(error)));
    QStringList result;
    for (gchar **list : {unlocked, locked}) {
        for (gchar **path = list; path && *path; ++path)
            result.append(QString::fromUtf8(*path));
        // g_strfreev accepts a null list, so an empty half of the result needs no check.
        g_strfreev(list);
    }
    g_hash_table_unref(query);
    g_object_unref(secrets);
    return result;
}

// Stores bytes as they are, which no vault would.
// An item without an account attribute when `account` is none.
inline bool storeRaw(const QString &service, const std::optional<QString> &account, const QByteArray &bytes)
{
    SecretService *secrets = PrivateKeyring::service();
    GHashTable *itemAttributes = attributes(service, account);
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    GError *error = nullptr;
    // The store goes to the default collection with the label "raw". It replaces an existing item
    // with the same attributes rather than adding a second one.
    const bool stored = secret_service_store_sync(secrets, nullptr, itemAttributes, SECRET_COLLECTION_DEFAULT, "raw",
                                                  value, nullptr, &error);
    if (!stored)
        qWarning() << "Storing raw bytes failed:" << take(error);
    secret_value_unref(value);
    g_hash_table_unref(itemAttributes);
    g_object_unref(secrets);
    return stored;
}

// Declared ahead because plantRaw needs it before its definition.
inline QByteArray defaultCollectionPath(SecretService *secrets);

// Adds an item beside any others with the same attributes, as another program may, where
// storeRaw() would replace them.
inline bool plantRaw(const QString &service, const QString &account, const QByteArray &bytes)
{
    SecretService *secrets = PrivateKeyring::service();
    // The keys are string literals, so the table frees no keys. Its values are variants, released
    // by g_variant_unref. g_variant_ref_sink turns each floating variant into a reference the
    // table owns.
    GHashTable *properties =
        g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, reinterpret_cast<GDestroyNotify>(g_variant_unref));
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "service", service.toUtf8().constData());
    g_variant_builder_add(&attributes, "{ss}", "account", account.toUtf8().constData());
    g_hash_table_insert(properties, const_cast<gchar *>("org.freedesktop.Secret.Item.Attributes"),
                        g_variant_ref_sink(g_variant_builder_end(&attributes)));
    g_hash_table_insert(properties, const_cast<gchar *>("org.freedesktop.Secret.Item.Label"),
                        g_variant_ref_sink(g_variant_new_string("planted")));
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    GError *error = nullptr;
    gchar *path =
        secret_service_create_item_dbus_path_sync(secrets, defaultCollectionPath(secrets).constData(), properties,
                                                  value, SECRET_ITEM_CREATE_NONE, nullptr, &error);
    if (!path)
        qWarning() << "Planting an item failed:" << take(error);
    g_free(path);
    secret_value_unref(value);
    g_hash_table_unref(properties);
    g_object_unref(secrets);
    return path != nullptr;
}

// The value of the one item at `path`, read behind the vault's back.
inline QByteArray valueAt(const QString &path)
{
    SecretService *secrets = PrivateKeyring::service();
    GError *error = nullptr;
    SecretValue *value =
        secret_service_get_secret_for_dbus_path_sync(secrets, path.toUtf8().constData(), nullptr, &error);
    if (!value)
        qFatal("Reading %s failed: %s", qPrintable(path), error ? qPrintable(take(error)) : "no value");
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // The bytes belong to `value`, so they are copied before it is unref'd.
    QByteArray result(bytes, qsizetype(length));
    secret_value_unref(value);
    g_object_unref(secrets);
    return result;
}

// The values of every item with these attributes, sorted, read behind the vault's back.
inline QList<QByteArray> values(const QString &service, const QString &account)
{
    QList<QByteArray> result;
    for (const QString &path : itemPaths(service, account))
        result.append(valueAt(path));
    // Sorted so that a test can compare the result without caring about the search order: found
    // values "b", "a" come back as "a", "b".
    std::sort(result.begin(), result.end());
    return result;
}

// Deletes the one item at `path`, as another program (or the user, in a keyring manager) may.
inline bool removeAt(const QString &path)
{
    SecretService *secrets = PrivateKeyring::service();
    GError *error = nullptr;
    const bool removed = secret_service_delete_item_dbus_path_sync(secrets, path.toUtf8().constData(), nullptr, &error);
    if (!removed)
        qWarning() << "Deleting" << path << "failed:" << take(error);
    g_object_unref(secrets);
    return removed;
}

inline QByteArray defaultCollectionPath(SecretService *secrets)
{
    GError *error = nullptr;
    // Resolves the "default" alias to the collection's object path, which the lock, unlock and
    // plant calls need.
    gchar *path = secret_service_read_alias_dbus_path_sync(secrets, "default", nullptr, &error);
    if (!path)
        qFatal("The private keyring has no default collection: %s", error ? qPrintable(take(error)) : "");
    const QByteArray result(path);
    g_free(path);
    return result;
}

inline bool isLocked()
{
    SecretService *secrets = PrivateKeyring::service();
    GError *error = nullptr;
    // SECRET_COLLECTION_NONE loads no items; the collection's locked property is all that is read.
    SecretCollection *collection = secret_collection_new_for_dbus_path_sync(
        secrets, defaultCollectionPath(secrets).constData(), SECRET_COLLECTION_NONE, nullptr, &error);
    if (!collection)
        qFatal("No default collection: %s", qPrintable(take(error)));
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    g_object_unref(secrets);
    return locked;
}

inline bool lock()
{
    SecretService *secrets = PrivateKeyring::service();
    const QByteArray path = defaultCollectionPath(secrets);
    const gchar *paths[] = {path.constData(), nullptr};
    gchar **locked = nullptr;
    GError *error = nullptr;
    // Returns how many of the given objects were locked. Only one path is passed, so anything
    // other than 1 means failure, and isLocked() then asks the service again to confirm.
    const int count = secret_service_lock_dbus_paths_sync(secrets, paths, nullptr, &locked, &error);
    if (error)
        qWarning() << "Locking failed:" << take(error);
    g_strfreev(locked);
    g_object_unref(secrets);
    return count == 1 && isLocked();
}

// Unlocking through the Secret Service API always prompts; gnome-keyring's own
// interface takes the password directly, which is what a test needs.
inline bool unlock()
{
    SecretService *secrets = PrivateKeyring::service();
    const QByteArray path = defaultCollectionPath(secrets);
    // A length of -1 makes libsecret take the password up to its terminating NUL.
    SecretValue *password = secret_value_new(qgetenv("VARNELO_TEST_KEYRING_PASSWORD").constData(), -1, "text/plain");
    // Encoded with the session that service() opened, as the daemon expects the secret structure.
    GVariant *encoded = secret_service_encode_dbus_secret(secrets, password);
    GError *error = nullptr;
    // Called directly on the proxy's connection and bus name. The "(o@(oayays))" arguments are the
    // collection path and the encoded secret.
    GVariant *reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(secrets)), g_dbus_proxy_get_name(G_DBUS_PROXY(secrets)),
        "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
        "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", path.constData(), encoded), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply)
        g_variant_unref(reply);
    else
        qWarning() << "Unlocking failed:" << take(error);
    secret_value_unref(password);
    g_object_unref(secrets);
    // Success needs both a reply and a collection that the service now reports as unlocked.
    return reply && !isLocked();
}

} // namespace PrivateKeyring
