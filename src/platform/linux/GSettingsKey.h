#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

typedef struct _GSettings GSettings;

// One key of a GSettings schema, read and written in process through GIO. A schema
// that is not installed (or lacks the key) makes the key missing instead of
// aborting, as creating GSettings for an unknown schema would.
class GSettingsKey
{
public:
    GSettingsKey(const QByteArray &schemaId, const QByteArray &key);
    ~GSettingsKey();
    GSettingsKey(const GSettingsKey &) = delete;
    GSettingsKey &operator=(const GSettingsKey &) = delete;

    // The schema is installed and has the key.
    [[nodiscard]] bool exists() const { return m_settings != nullptr; }

    // None when the key is missing or of another type.
    [[nodiscard]] std::optional<bool> readBool() const;
    [[nodiscard]] std::optional<QString> readString() const;
    // False when the key is missing, of another type, locked down, the value is
    // outside the key's range, or the settings backend did not keep it: the value is
    // read back once every pending write to the backend has ended.
    bool writeBool(bool value);
    bool writeString(const QString &value);

private:
    QByteArray m_key;
    GSettings *m_settings = nullptr;
};
