#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

typedef struct _GSettings GSettings;
typedef struct _GSettingsSchema GSettingsSchema;
typedef struct _GVariant GVariant;

// One key of a GSettings schema, read and written in process through GIO. A schema
// that is not installed (or lacks the key) makes the key missing instead of
// aborting, as creating GSettings for an unknown schema would. Whether the key exists
// is read from the installed schemas alone; the settings backend (a module GIO loads,
// with its own connection to the desktop's settings) is reached only on the first read
// or write, so a key that is only asked whether it exists costs no more than that.
//
// dconf, the desktops' backend, keeps its first failure to reach the session bus for the
// life of the process, and a settings object reaches for the bus as it is made (to hear
// of changes). So while a session bus that did not answer at launch is still waited for,
// no settings object is made over dconf: the key is read from dconf's database directly,
// which needs no bus, and a write is refused, since dconf takes writes only over the bus.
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

    // Resolves once a write may reach the settings backend, or after 3 s (as long as the
    // desktop's other calls are given): at once unless the session bus is still waited
    // for, as at a busy login. A write after a wait that ran out is refused.
    static QCoro::Task<> untilWritable();

private:
    // The settings object over the backend, made on first use; null when the key is missing,
    // and while dconf could not yet reach the session bus.
    GSettings *settings() const;
    // The key's value from dconf's database, while no settings object may be made: the
    // stored value if it is of the key's type and range, else the key's default. The
    // caller owns the result; null when the key is missing.
    GVariant *readFromDatabase() const;
    // The key's value through whichever of the two may be used now; the caller owns it.
    GVariant *read() const;

    QByteArray m_key;
    GSettingsSchema *m_schema = nullptr;
    mutable GSettings *m_settings = nullptr;
};
