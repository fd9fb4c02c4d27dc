#include "platform/linux/GSettingsKey.h"

#include "platform/SessionBus.h"

#include <QCoroSignal>

// The backend's type: whether the settings go through dconf.
#define G_SETTINGS_ENABLE_BACKEND
#include <dconf.h>
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstring>

GSettingsKey::GSettingsKey(const QByteArray &schemaId, const QByteArray &key)
    : m_key(key)
{
    // dconf writes through GLib's shared session connection.
    SessionBus::keepFromEndingTheProcess();
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, schemaId.constData(), TRUE);
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, key.constData()))
        m_schema = schema;
    else
        g_settings_schema_unref(schema);
}

GSettingsKey::~GSettingsKey()
{
    if (m_settings)
        g_object_unref(m_settings);
    if (m_schema)
        g_settings_schema_unref(m_schema);
}

namespace {

// Whether GIO's settings go through dconf here (not the memory or keyfile backend a
// GSETTINGS_BACKEND names). Asking makes the backend, which reaches for no bus.
bool backendIsDconf()
{
    static const bool isDconf = [] {
        GSettingsBackend *backend = g_settings_backend_get_default();
        const bool dconf = std::strcmp(G_OBJECT_TYPE_NAME(backend), "DConfSettingsBackend") == 0;
        g_object_unref(backend);
        return dconf;
    }();
    return isDconf;
}

// Whether making a settings object now would leave dconf failed for the rest of the run.
bool dconfWouldFailForGood()
{
    return SessionBus::isAwaited() && backendIsDconf();
}

} // namespace

GSettings *GSettingsKey::settings() const
{
    if (!m_settings && m_schema && !dconfWouldFailForGood())
        m_settings = g_settings_new_full(m_schema, nullptr, nullptr);
    return m_settings;
}

GVariant *GSettingsKey::readFromDatabase() const
{
    if (!m_schema)
        return nullptr;
    const char *schemaPath = g_settings_schema_get_path(m_schema);
    if (!schemaPath)
        return nullptr;
    GSettingsSchemaKey *schemaKey = g_settings_schema_get_key(m_schema, m_key.constData());
    DConfClient *client = dconf_client_new();
    const QByteArray keyPath = QByteArray(schemaPath) + m_key;
    GVariant *value = dconf_client_read(client, keyPath.constData());
    g_object_unref(client);
    // What a settings object would read: a stored value of another type or outside the
    // key's range counts as unset.
    if (value && !(g_variant_is_of_type(value, g_settings_schema_key_get_value_type(schemaKey)) &&
                   g_settings_schema_key_range_check(schemaKey, value))) {
        g_variant_unref(value);
        value = nullptr;
    }
    if (!value)
        value = g_settings_schema_key_get_default_value(schemaKey);
    g_settings_schema_key_unref(schemaKey);
    return value;
}

QCoro::Task<> GSettingsKey::untilWritable()
{
    using namespace std::chrono_literals;
    if (!dconfWouldFailForGood())
        co_return;
    auto settling = SessionBus::settledWithin(3s);
    co_await settling;
}

namespace {

// The value if it has the given type, else null; takes the value, the caller owns the result.
GVariant *ofType(GVariant *value, const GVariantType *type)
{
    if (value && !g_variant_is_of_type(value, type)) {
        g_variant_unref(value);
        return nullptr;
    }
    return value;
}

bool write(GSettings *settings, const QByteArray &key, GVariant *value)
{
    g_variant_ref_sink(value);
    bool written = false;
    if (settings && g_settings_is_writable(settings, key.constData())) {
        GSettingsSchema *schema = nullptr;
        g_object_get(settings, "settings-schema", &schema, nullptr);
        GSettingsSchemaKey *schemaKey = g_settings_schema_get_key(schema, key.constData());
        // set_value() would log a critical warning for a value of the wrong type or range.
        if (g_variant_is_of_type(value, g_settings_schema_key_get_value_type(schemaKey)) &&
            g_settings_schema_key_range_check(schemaKey, value)) {
            written = g_settings_set_value(settings, key.constData(), value);
        }
        g_settings_schema_key_unref(schemaKey);
        g_settings_schema_unref(schema);
    }
    if (written) {
        // The backend may still refuse the value: dconf hands it to its service over
        // the session bus, and without a bus, or with a database it cannot write, the
        // change is dropped once the call fails. Only a value that reads back after
        // every pending write has ended was really kept.
        g_settings_sync();
        GVariant *stored = g_settings_get_value(settings, key.constData());
        written = stored && g_variant_equal(stored, value);
        if (stored)
            g_variant_unref(stored);
    }
    g_variant_unref(value);
    return written;
}

} // namespace

GVariant *GSettingsKey::read() const
{
    if (GSettings *made = settings())
        return g_settings_get_value(made, m_key.constData());
    return readFromDatabase();
}

std::optional<bool> GSettingsKey::readBool() const
{
    GVariant *value = ofType(read(), G_VARIANT_TYPE_BOOLEAN);
    if (!value)
        return std::nullopt;
    const bool result = g_variant_get_boolean(value);
    g_variant_unref(value);
    return result;
}

std::optional<QString> GSettingsKey::readString() const
{
    GVariant *value = ofType(read(), G_VARIANT_TYPE_STRING);
    if (!value)
        return std::nullopt;
    QString result = QString::fromUtf8(g_variant_get_string(value, nullptr));
    g_variant_unref(value);
    return result;
}

bool GSettingsKey::writeBool(bool value)
{
    return write(settings(), m_key, g_variant_new_boolean(value));
}

bool GSettingsKey::writeString(const QString &value)
{
    return write(settings(), m_key, g_variant_new_string(value.toUtf8().constData()));
}
