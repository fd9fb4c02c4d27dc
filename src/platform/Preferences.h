#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The application's own typed preferences (its standard domain). Booleans,
// integers, doubles, strings, data and dates keep their types: a getter answers
// only for a value stored with its type, so a string "yes" is never a bool.
//
// With a file path the store loads that JSON file once and rewrites it atomically
// after every change; without one it lives in memory (tests). An unreadable file
// is moved aside rather than overwritten, so nothing a user had is destroyed.
class Preferences : public QObject
{
    Q_OBJECT

public:
    enum class Type { Bool, Integer, Double, String, Data, Date };

    explicit Preferences(const QString &filePath = {}, QObject *parent = nullptr);
    ~Preferences() override;

    // The user's preference file, which the app's own store is kept in.
    [[nodiscard]] static QString defaultFilePath();

    // Only values that could be read; see holdsUnreadable().
    [[nodiscard]] bool contains(const QString &key) const;
    // The file has a value under `key` whose tag or data could not be read. Its stored
    // form is written back unchanged until the key is set or removed.
    [[nodiscard]] bool holdsUnreadable(const QString &key) const;
    [[nodiscard]] std::optional<Type> typeOf(const QString &key) const;

    [[nodiscard]] std::optional<bool> boolValue(const QString &key) const;
    [[nodiscard]] std::optional<qint64> integerValue(const QString &key) const;
    [[nodiscard]] std::optional<double> doubleValue(const QString &key) const;
    [[nodiscard]] std::optional<QString> stringValue(const QString &key) const;
    [[nodiscard]] std::optional<QByteArray> dataValue(const QString &key) const;
    [[nodiscard]] std::optional<QDateTime> dateValue(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    void setDate(const QString &key, const QDateTime &value);
    void remove(const QString &key);

    // Writes pending changes now; true when the file (if any) is up to date.
    bool flush();

    [[nodiscard]] QString filePath() const { return m_filePath; }

Q_SIGNALS:
    // Emitted once per real change of a key's value or type, never for a write of
    // the same value.
    void valueChanged(const QString &key);

private:
    struct Entry {
        Type type;
        QVariant value;
        bool operator==(const Entry &other) const = default;
    };

    void store(const QString &key, Entry entry);
    void load();
    // Moves a file that is not ours out of the way, under a name no earlier one holds.
    void setAside(const QString &problem);
    bool save();

    QString m_filePath;
    QHash<QString, Entry> m_values;
    // Values of the file that could not be read, in their stored form.
    QJsonObject m_unreadable;
    // The file's top-level keys other than "version" and "values", kept as they were.
    QJsonObject m_otherKeys;
    bool m_dirty = false;
    // Set when a file that is not ours could not be moved aside: nothing is written
    // over it, so this run's changes stay in memory.
    bool m_writesHeld = false;
};
