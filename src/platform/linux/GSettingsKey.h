#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

typedef struct _GSettings GSettings;
typedef struct _GSettingsSchema GSettingsSchema;

// One key of a GSettings schema, read and written in process through GIO. A schema
// that is not installed (or lacks the key) makes the key missing instead of
// aborting, as creating GSettings for an unknown schema would. Whether the key exists
// is read from the installed schemas alone; the settings backend (a module GIO loads,
// with its own connection to the desktop's settings) is reached only on the first read
// or write, so a key that is only asked whether it exists costs no more than that.
class GSettingsKey
{
public:
    GSettingsKey(const QByteArray &schemaId, const QByteArray &key);
    ~GSettingsKey();
    GSettingsKey(const GSettingsKey &) = delete;
    GSettingsKey &operator=(const GSettingsKey &) = delete;

    // The schema is installed and has the key.
    [[nodiscard]] bool exists() const { return m_schema != nullptr; }

    // None when the key is missing or of another type.
    [[nodiscard]] std::optional<bool> readBool() const;
    [[nodiscard]] std::optional<QString> readString() const;
    // False when the key is missing, of another type, locked down, the value is
    // outside the key's range, or the settings backend did not keep it: the value is
    // read back once every pending write to the backend has ended.
    bool writeBool(bool value);
    bool writeString(const QString &value);

private:
    // The settings object over the backend, made on first use; null when the key is missing.
    GSettings *settings() const;

    QByteArray m_key;
    GSettingsSchema *m_schema = nullptr;
    mutable GSettings *m_settings = nullptr;
};
