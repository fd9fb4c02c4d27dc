/*
 * Tests SecretServiceStore::readAll and accounts against FakeSecretService. The fake claims
 * org.freedesktop.secrets on the bus named by DBUS_SESSION_BUS_ADDRESS and answers method calls
 * from a GDBus message filter rather than from exported objects. It serves one collection whose
 * items live at the collection path plus their index. A GetSecrets call sets m_read, after which
 * later Get calls report items removed or locked according to each item's Fate. Each case builds
 * the service before the store, so the store is destroyed first and the service releases the name
 * at scope end for the next case. The cases check which changes fail the whole read and which cost
 * only one item.
 */
#include "platform/KeychainError.h"
#include "platform/linux/SecretServiceStore.h"
#include "support/TestMain.h"

#include <gio/gio.h>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

namespace {

// The fixed object paths the fake answers on; item paths extend collectionPath.
constexpr const char *servicePath = "/org/freedesktop/secrets";
constexpr const char *collectionPath = "/org/freedesktop/secrets/collection/login";
constexpr const char *sessionPath = "/org/freedesktop/secrets/session/s1";

// A Secret Service on the test's private bus, as rough as a keyring daemon where it
// matters here: a "plain" transfer session, one unlocked default collection, items
// with attributes and secrets. What makes it a fake is that each item can be made to
// change between the store's search and its read, as another client removing or
// locking it would, at exactly that moment.
//
// It answers on its own connection from GDBus's worker thread, so the store's blocking
// calls on the test's thread reach it.
class FakeSecretService
{
public:
    // What an item shows once GetSecrets has been called; before that every item looks readable.
    // Any fate but readable keeps the item out of GetSecrets' reply, and the fate then decides
    // what Get says about the item.
    enum class Fate {
        readable,
        goneAtRead,   // removed once the secrets are asked for
        lockedAtRead, // locked once the secrets are asked for
        noSecret,     // left out of the secrets while still there and unlocked
    };
    struct Item {
        std::optional<QByteArray> account; // none: the item has no "account" attribute
        QByteArray secret;
        Fate fate = Fate::readable;
    };

    // `goneError` is the D-Bus error a removed item's object answers with.
    FakeSecretService(QList<Item> items, QByteArray goneError)
        : m_items(std::move(items))
        , m_goneError(std::move(goneError))
    {
        GError *error = nullptr;
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // A separate bus connection of its own. MESSAGE_BUS_CONNECTION makes GDBus register with
        // the bus, which RequestName needs.
        m_connection =
            g_dbus_connection_new_for_address_sync(address.constData(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        // error is only read here and at the next qFatal, where the call failed and set it.
        if (!m_connection)
            qFatal("The fake Secret Service cannot reach the private bus: %s", error->message);
        // Installed before the name is taken, so no call addressed to the name can arrive
        // unanswered; replies such as RequestName's still pass through.
        m_filter = g_dbus_connection_add_filter(m_connection, &FakeSecretService::filter, this, nullptr);
        GVariant *reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply)
            qFatal("The fake Secret Service cannot take its name: %s", error->message);
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
        // 1 is the bus's primary-owner reply; with queueing refused, any other answer means
        // another client holds the name.
        if (answer != 1)
            qFatal("Another Secret Service owns the name on the private bus");
    }

    ~FakeSecretService()
    {
        // Released before the next test's service asks for the name.
        GVariant *released = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        if (released)
            g_variant_unref(released);
        // The filter's user data is this object, so it is removed before the connection closes and
        // the object is freed.
        g_dbus_connection_remove_filter(m_connection, m_filter);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }

    // A copy would share the connection and filter and release them twice.
    FakeSecretService(const FakeSecretService &) = delete;
    FakeSecretService &operator=(const FakeSecretService &) = delete;

private:
    // Item i lives at collectionPath + "/" + i, e.g. index 2 gives ".../collection/login/2".
    static QByteArray itemPath(qsizetype index) { return QByteArray(collectionPath) + '/' + QByteArray::number(index); }

    // Runs for every message: outgoing messages and anything but method calls pass through
    // untouched. Each incoming call is answered here and then consumed; returning nullptr drops
    // the message, whose reference the filter now owns and releases.
    static GDBusMessage *filter(GDBusConnection *connection, GDBusMessage *message, gboolean incoming, gpointer data)
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        auto *self = static_cast<FakeSecretService *>(data);
        GDBusMessage *reply = self->answer(message);
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
        g_object_unref(message);
        return nullptr;
    }

    // Dispatches on member and object path; any call not matched below gets UnknownMethod.
    GDBusMessage *answer(GDBusMessage *call)
    {
        // Guards m_items and m_read for the whole answer.
        std::lock_guard lock(m_mutex);
        const QByteArray path = g_dbus_message_get_path(call);
        const QByteArray member = g_dbus_message_get_member(call);
        GVariant *body = g_dbus_message_get_body(call);
        const auto reply = [call](GVariant *value) {
            GDBusMessage *made = g_dbus_message_new_method_reply(call);
            g_dbus_message_set_body(made, value);
            return made;
        };
        const auto fail = [call](const char *name) {
            return g_dbus_message_new_method_error(call, name, "%s", "refused by the fake Secret Service");
        };

        if (member == "GetAll" && path == servicePath) {
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
            const gchar *collections[] = {collectionPath};
            // The service reports exactly one collection.
            g_variant_builder_add(&properties, "{sv}", "Collections", g_variant_new_objv(collections, 1));
            return reply(g_variant_new("(a{sv})", &properties));
        }
        if (member == "OpenSession" && path == servicePath) {
            const gchar *algorithm = nullptr;
            g_variant_get(body, "(&sv)", &algorithm, nullptr);
            // Only the plain algorithm is supported; its output is an empty string and the one
            // fixed session path.
            if (QByteArray(algorithm) != "plain")
                return fail("org.freedesktop.DBus.Error.NotSupported");
            return reply(g_variant_new("(vo)", g_variant_new_string(""), sessionPath));
        }
        // Any alias resolves to the one collection.
        if (member == "ReadAlias" && path == servicePath)
            return reply(g_variant_new("(o)", collectionPath));
        if (member == "SearchItems" && path == collectionPath) {
            GVariantBuilder found;
            g_variant_builder_init(&found, G_VARIANT_TYPE("ao"));
            // The search ignores the attributes asked for and lists every item in m_items order,
            // so readAll sees them in that order.
            for (qsizetype i = 0; i < m_items.size(); ++i)
                g_variant_builder_add(&found, "o", itemPath(i).constData());
            return reply(g_variant_new("(ao)", &found));
        }
        if (member == "GetSecrets" && path == servicePath) {
            // Set before the secrets are gathered, so from this call on every fate applies,
            // including to Get calls the store makes afterwards.
            m_read = true;
            GVariantIter *asked = nullptr;
            g_variant_get(body, "(ao&o)", &asked, nullptr);
            GVariantBuilder secrets;
            g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
            const gchar *askedPath = nullptr;
            while (g_variant_iter_next(asked, "&o", &askedPath)) {
                const std::optional<qsizetype> index = indexOf(askedPath);
                // Unknown paths and items with any fate but readable are left out of the reply,
                // not refused.
                if (!index || m_items.at(*index).fate != Fate::readable)
                    continue;
                const QByteArray &secret = m_items.at(*index).secret;
                // Each entry is session path, empty parameters, the secret bytes and a text/plain
                // content type.
                g_variant_builder_add(
                    &secrets, "{o(o@ay@ays)}", askedPath, sessionPath,
                    g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                    g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.constData(), gsize(secret.size()), 1),
                    "text/plain");
            }
            g_variant_iter_free(asked);
            return reply(g_variant_new("(a{o(oayays)})", &secrets));
        }
        if (member == "Get") {
            const gchar *interface = nullptr;
            const gchar *property = nullptr;
            g_variant_get(body, "(&s&s)", &interface, &property);
            // The collection is never locked.
            if (path == collectionPath && QByteArray(property) == "Locked")
                return reply(g_variant_new("(v)", g_variant_new_boolean(false)));
            const std::optional<qsizetype> index = indexOf(path);
            // A path that matches no item gets UnknownObject.
            if (!index)
                return fail("org.freedesktop.DBus.Error.UnknownObject");
            const Item &item = m_items.at(*index);
            // A removed item answers with the row's chosen error name, only after the read.
            if (m_read && item.fate == Fate::goneAtRead)
                return fail(m_goneError.constData());
            if (QByteArray(property) == "Attributes") {
                GVariantBuilder attributes;
                g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
                g_variant_builder_add(&attributes, "{ss}", "service", "fake");
                // Every item has service=fake; account is added only when the item has one.
                if (item.account)
                    g_variant_builder_add(&attributes, "{ss}", "account", item.account->constData());
                return reply(g_variant_new("(v)", g_variant_new("a{ss}", &attributes)));
            }
            if (QByteArray(property) == "Locked")
                return reply(g_variant_new("(v)", g_variant_new_boolean(m_read && item.fate == Fate::lockedAtRead)));
        }
        return fail("org.freedesktop.DBus.Error.UnknownMethod");
    }

    // Linear search mapping a path back to its index; nullopt for any path not built by itemPath.
    std::optional<qsizetype> indexOf(const QByteArray &path) const
    {
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (itemPath(i) == path)
                return i;
        }
        return std::nullopt;
    }

    std::mutex m_mutex;
    QList<Item> m_items;
    QByteArray m_goneError;
    // The secrets were asked for: the items' fates have come to pass.
    bool m_read = false;
    GDBusConnection *m_connection = nullptr;
    // The id from add_filter, needed to remove the filter.
    guint m_filter = 0;
};

using Fate = FakeSecretService::Fate;

} // namespace

// Lets Fate be a QTest data column.
Q_DECLARE_METATYPE(Fate)

class TestSecretServiceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A load reads every item in one request; the middle item changes between the search
    // and that read, as it does when another client removes or locks it meanwhile.
    void anItemThatChangesBeforeTheReadCostsOnlyWhatItShould_data()
    {
        QTest::addColumn<Fate>("fate");
        QTest::addColumn<QByteArray>("goneError");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<int>("status"); // 0: no failure

        const QStringList both{QStringLiteral("first"), QStringLiteral("third")};
        const QStringList all{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
        // Removal costs only that item whichever of the three error names is used; locking, or an
        // unlocked item missing from the secrets, fails the whole read with the matching status.
        QTest::newRow("still there") << Fate::readable << QByteArray() << all << 0;
        QTest::newRow("removed: unknown object")
            << Fate::goneAtRead << QByteArray("org.freedesktop.DBus.Error.UnknownObject") << both << 0;
        QTest::newRow("removed: unknown method")
            << Fate::goneAtRead << QByteArray("org.freedesktop.DBus.Error.UnknownMethod") << both << 0;
        QTest::newRow("removed: no such object")
            << Fate::goneAtRead << QByteArray("org.freedesktop.Secret.Error.NoSuchObject") << both << 0;
        QTest::newRow("locked") << Fate::lockedAtRead << QByteArray() << QStringList()
                                << int(SecretServiceStore::statusLocked);
        QTest::newRow("there, unlocked, yet left out")
            << Fate::noSecret << QByteArray() << QStringList() << int(SecretServiceStore::statusNoValue);
    }
    void anItemThatChangesBeforeTheReadCostsOnlyWhatItShould()
    {
        QFETCH(Fate, fate);
        QFETCH(QByteArray, goneError);
        QFETCH(QStringList, accounts);
        QFETCH(int, status);
        // Only the middle item takes the row's fate; the others stay readable.
        FakeSecretService service({{QByteArray("first"), QByteArray("one"), Fate::readable},
                                   {QByteArray("second"), QByteArray("two"), fate},
                                   {QByteArray("third"), QByteArray("three"), Fate::readable}},
                                  goneError);
        SecretServiceStore store;

        QList<SecretStore::Item> items;
        std::optional<KeychainError> failure;
        // readAll reports failure by throwing KeychainError, which is caught so the case can
        // inspect its status and operation.
        try {
            items = store.readAll(QStringLiteral("fake"));
        } catch (const KeychainError &error) {
            failure = error;
        }

        if (status != 0) {
            // A list short of an item must never pass for the whole collection.
            QVERIFY(failure);
            QCOMPARE(failure->status(), status);
            QCOMPARE(failure->operation(), QStringLiteral("read"));
            return;
        }
        QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
        QStringList read;
        for (const SecretStore::Item &item : std::as_const(items)) {
            read.append(item.account);
            // The expected value follows from the account name, so order and content are checked
            // separately.
            const QString expected = item.account == QLatin1String("first")    ? QStringLiteral("one")
                                     : item.account == QLatin1String("second") ? QStringLiteral("two")
                                                                               : QStringLiteral("three");
            QCOMPARE(item.value, std::optional(expected));
        }
        // Accounts come in search order, without the removed item.
        QCOMPARE(read, accounts);
    }

    // Two items may have one account name (another program made the second without
    // replacing the first): each is read with its own value and handle, and one that goes
    // away before the read costs only itself, whichever of the two it is.
    void everyItemOfOneNameIsRead_data()
    {
        QTest::addColumn<Fate>("firstFate");
        QTest::addColumn<Fate>("secondFate");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("both there") << Fate::readable << Fate::readable
                                    << QStringList{QStringLiteral("one"), QStringLiteral("two")};
        QTest::newRow("the first gone") << Fate::goneAtRead << Fate::readable << QStringList{QStringLiteral("two")};
        QTest::newRow("the second gone") << Fate::readable << Fate::goneAtRead << QStringList{QStringLiteral("one")};
    }
    void everyItemOfOneNameIsRead()
    {
        QFETCH(Fate, firstFate);
        QFETCH(Fate, secondFate);
        QFETCH(QStringList, values);
        // The two "shared" items sit at indexes 0 and 2 with "other" between them, so a gone item
        // is tested both before and after an unaffected one.
        FakeSecretService service({{QByteArray("shared"), QByteArray("one"), firstFate},
                                   {QByteArray("other"), QByteArray("three"), Fate::readable},
                                   {QByteArray("shared"), QByteArray("two"), secondFate}},
                                  QByteArray("org.freedesktop.DBus.Error.UnknownObject"));
        SecretServiceStore store;

        const QList<SecretStore::Item> items = store.readAll(QStringLiteral("fake"));

        QStringList shared;
        QSet<QString> handles;
        for (const SecretStore::Item &item : items) {
            QVERIFY(!item.handle.isEmpty());
            handles.insert(item.handle);
            if (item.account == QLatin1String("shared"))
                shared.append(item.value.value_or(QStringLiteral("no value")));
        }
        QCOMPARE(shared, values);
        // The surviving "shared" items plus "other".
        QCOMPARE(items.size(), values.size() + 1);
        // Distinct handles even for items sharing an account name.
        QCOMPARE(handles.size(), items.size()); // each item is reached on its own
        // Two names in every row: both "shared" items appear once, and "other" once.
        QCOMPARE(store.accounts(QStringLiteral("fake")).size(), 2);
    }

    // An item without an account name is handed out for the caller to count, not dropped.
    void anItemWithoutAnAccountComesWithoutAValue()
    {
        FakeSecretService service({{QByteArray("named"), QByteArray("one"), Fate::readable},
                                   {std::nullopt, QByteArray("two"), Fate::readable}},
                                  QByteArray());
        SecretServiceStore store;

        const QList<SecretStore::Item> items = store.readAll(QStringLiteral("fake"));

        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).account, QStringLiteral("named"));
        QCOMPARE(items.at(0).value, std::optional(QStringLiteral("one")));
        // An item with no account attribute yields an empty account and no value, and keeps its
        // place after the named item.
        QCOMPARE(items.at(1).account, QString());
        QCOMPARE(items.at(1).value, std::nullopt);
        // The list of account names has no place for it.
        QCOMPARE(store.accounts(QStringLiteral("fake")), QStringList{QStringLiteral("named")});
    }
};

VARNELO_TEST_MAIN(TestSecretServiceStore)
#include "tst_secretservicestore.moc"
