/*
 * Keeps the app's typed preferences in memory and mirrors them to one JSON file. The constructor
 * loads the file once. Readable values go into m_values by type, unreadable ones into m_unreadable
 * as stored, and other top-level keys into m_otherKeys. Every setter and remove() goes through a
 * save that rebuilds the whole document from those three and writes it at once. A file not in this
 * layout is renamed aside; if that fails, m_writesHeld turns save() into a no-op, so changes stay
 * in memory. The destructor flushes whatever a failed save left dirty.
 */
#include "platform/Preferences.h"

#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// load() reads a file only when its "version" equals this, and save() always writes it; a file
// with any other version is set aside.
constexpr int kFormatVersion = 1;

// The stored form names each value's type, because JSON alone cannot tell an
// integer from a double, or data and dates from strings.
QLatin1String tagFor(Preferences::Type type)
{
    switch (type) {
    case Preferences::Type::Bool:
        return QLatin1String("bool");
    case Preferences::Type::Integer:
        return QLatin1String("integer");
    case Preferences::Type::Double:
        return QLatin1String("double");
    case Preferences::Type::String:
        return QLatin1String("string");
    case Preferences::Type::Data:
        return QLatin1String("data");
    case Preferences::Type::Date:
        return QLatin1String("date");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace

// With an empty path nothing is loaded, and save() reports success without writing, so the store
// lives only in memory.
Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    if (!m_filePath.isEmpty())
        load();
}

Preferences::~Preferences()
{
    // Writes only when the last save failed and left m_dirty set; its result is ignored here.
    flush();
}

QString Preferences::defaultFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // On Linux GenericConfigLocation is usually ~/.config, giving
    // ~/.config/varnelo/preferences.json.
    return config + QStringLiteral("/varnelo/preferences.json");
}

bool Preferences::holdsUnreadable(const QString &key) const
{
    // A key is never in both m_values and m_unreadable: load() puts each key in one of them, and
    // store() takes it out of the unreadable set.
    return m_unreadable.contains(key);
}

bool Preferences::contains(const QString &key) const
{
    return m_values.contains(key);
}

std::optional<Preferences::Type> Preferences::typeOf(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it->type;
}

std::optional<bool> Preferences::boolValue(const QString &key) const
{
    // Answers only for the matching stored type, so a key set with setString("yes") or
    // setInteger(1) gives none here.
    const auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->type != Type::Bool)
        return std::nullopt;
    return it->value.toBool();
}

std::optional<qint64> Preferences::integerValue(const QString &key) const
{
    const auto it = m_values.constFind(key);
    // Unlike doubleValue(), there is no widening: a Double 3.0 gives none here.
    if (it == m_values.cend() || it->type != Type::Integer)
        return std::nullopt;
    return it->value.toLongLong();
}

std::optional<double> Preferences::doubleValue(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    // An integer is a number too; reading it as a double loses nothing a caller needs.
    if (it->type == Type::Double || it->type == Type::Integer)
        return it->value.toDouble();
    return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->type != Type::String)
        return std::nullopt;
    return it->value.toString();
}

std::optional<QByteArray> Preferences::dataValue(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->type != Type::Data)
        return std::nullopt;
    return it->value.toByteArray();
}

std::optional<QDateTime> Preferences::dateValue(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->type != Type::Date)
        return std::nullopt;
    return it->value.toDateTime();
}

void Preferences::setBool(const QString &key, bool value)
{
    store(key, {Type::Bool, QVariant(value)});
}

void Preferences::setInteger(const QString &key, qint64 value)
{
    store(key, {Type::Integer, QVariant(value)});
}

void Preferences::setDouble(const QString &key, double value)
{
    store(key, {Type::Double, QVariant(value)});
}

void Preferences::setString(const QString &key, const QString &value)
{
    store(key, {Type::String, QVariant(value)});
}

void Preferences::setData(const QString &key, const QByteArray &value)
{
    store(key, {Type::Data, QVariant(value)});
}

void Preferences::setDate(const QString &key, const QDateTime &value)
{
    // Millisecond precision in UTC is what the file keeps; store exactly that so
    // a value read back compares equal to the one a later write would produce.
    store(key, {Type::Date, QVariant(QDateTime::fromMSecsSinceEpoch(value.toMSecsSinceEpoch(), Qt::UTC))});
}

// The unreadable form is dropped first, so a key held only unreadable is still saved away; no
// signal goes out then, because contains() never reported it. A key in neither set changes
// nothing.
void Preferences::remove(const QString &key)
{
    const bool heldUnreadable = m_unreadable.contains(key);
    m_unreadable.remove(key);
    if (m_values.remove(key) == 0) {
        if (heldUnreadable) {
            m_dirty = true;
            save();
        }
        return;
    }
    m_dirty = true;
    save();
    Q_EMIT valueChanged(key);
}

// Entry equality compares type and value, so setInteger(k, 1) over a Bool true still counts as a
// change. The signal follows the save even when the save failed; m_dirty then stays set for
// flush() to retry.
void Preferences::store(const QString &key, Entry entry)
{
    const auto it = m_values.constFind(key);
    if (it != m_values.cend() && *it == entry)
        return;
    m_unreadable.remove(key);
    m_values.insert(key, std::move(entry));
    m_dirty = true;
    save();
    Q_EMIT valueChanged(key);
}

// True when nothing is pending or the save succeeded; with no path or held writes, save() also
// answers true.
bool Preferences::flush()
{
    return !m_dirty || save();
}

// A missing file leaves the store empty with nothing set aside; a file that can't be opened is
// only logged.
void Preferences::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPreferences) << "Couldn't read preferences:" << file.errorString();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();

    // Only our own layout is read. Anything else (another program's JSON, a version
    // written by a newer Varnelo) is kept aside whole rather than read as empty and
    // overwritten by the first change.
    const QJsonObject root = document.object();
    // The version must be a JSON number equal to 1: a string "1" or a 2 fails the check and the
    // file is set aside.
    const QJsonValue version = root.value(QLatin1String("version"));
    const QJsonValue valuesValue = root.value(QLatin1String("values"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !version.isDouble() ||
        version.toDouble() != kFormatVersion || !valuesValue.isObject()) {
        // A parse failure or non-object root counts as invalid JSON; valid JSON with the wrong
        // version or a "values" that isn't an object counts as the wrong layout.
        setAside(parseError.error != QJsonParseError::NoError || !document.isObject()
                     ? QStringLiteral("is not valid JSON")
                     : QStringLiteral("is not in a layout this version reads"));
        return;
    }
    const QJsonObject values = valuesValue.toObject();
    // Keys beside ours (a newer Varnelo's, or a note of the user's) go back as they were.
    m_otherKeys = root;
    m_otherKeys.remove(QLatin1String("version"));
    m_otherKeys.remove(QLatin1String("values"));

    for (auto it = values.begin(); it != values.end(); ++it) {
        // Anything but one tag and its value (a bare string, a tag with a note beside it)
        // is unreadable too, and kept as it was stored like any other.
        const QJsonObject tagged = it.value().toObject();
        // {"bool": true} is one tag; a bare "x", or {"bool": true, "note": "…"}, is not, and goes
        // to m_unreadable whole.
        const bool oneTag = it.value().isObject() && tagged.size() == 1;
        const QString tag = oneTag ? tagged.begin().key() : QString();
        const QJsonValue raw = oneTag ? tagged.begin().value() : QJsonValue();
        std::optional<Entry> entry;
        if (oneTag) {
            if (tag == tagFor(Type::Bool) && raw.isBool())
                entry = Entry{Type::Bool, QVariant(raw.toBool())};
            else if (tag == tagFor(Type::Integer) && raw.isString()) {
                bool ok = false;
                const qint64 number = raw.toString().toLongLong(&ok);
                if (ok)
                    entry = Entry{Type::Integer, QVariant(number)};
            } else if (tag == tagFor(Type::Double) && raw.isDouble())
                entry = Entry{Type::Double, QVariant(raw.toDouble())};
            else if (tag == tagFor(Type::String) && raw.isString())
                entry = Entry{Type::String, QVariant(raw.toString())};
            else if (tag == tagFor(Type::Data) && raw.isString()) {
                auto decoded =
                    QByteArray::fromBase64Encoding(raw.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (decoded)
                    entry = Entry{Type::Data, QVariant(*decoded)};
            } else if (tag == tagFor(Type::Date) && raw.isString()) {
                const QDateTime date = QDateTime::fromString(raw.toString(), Qt::ISODateWithMs);
                // Converted to UTC so the entry equals what setDate() stores for the same instant,
                // and a later write of it is seen as no change.
                if (date.isValid())
                    entry = Entry{Type::Date, QVariant(date.toUTC())};
            }
        }
        if (entry) {
            m_values.insert(it.key(), *entry);
        } else {
            m_unreadable.insert(it.key(), it.value());
            qCWarning(lcPreferences, "Skipped an unreadable preference value for %s; its stored form is kept.",
                      qPrintable(it.key()));
        }
    }
}

void Preferences::setAside(const QString &problem)
{
    // A name no earlier unreadable file holds, so each one kept aside stays.
    QString aside = m_filePath + QStringLiteral(".unreadable");
    // Tries .unreadable, then .unreadable-2, -3 and on. A broken symlink counts as taken, since
    // exists() follows links and would report it free.
    for (int number = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++number)
        aside = m_filePath + QStringLiteral(".unreadable-%1").arg(number);
    if (QFile::rename(m_filePath, aside)) {
        qCWarning(lcPreferences, "Preferences file %s; moved it aside to %s and started empty.", qPrintable(problem),
                  qPrintable(QFileInfo(aside).fileName()));
        return;
    }
    // Left in place and never written over; save() now only clears m_dirty.
    m_writesHeld = true;
    qCWarning(lcPreferences,
              "Preferences file %s and couldn't be moved aside; leaving it as it is and saving no changes this run.",
              qPrintable(problem));
}

bool Preferences::save()
{
    // Clearing m_dirty here keeps flush() and the destructor from trying again.
    if (m_filePath.isEmpty() || m_writesHeld) {
        m_dirty = false;
        return true;
    }

    // Values that could not be read go back as they were stored.
    QJsonObject values = m_unreadable;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        QJsonValue raw;
        switch (it->type) {
        case Type::Bool:
            raw = it->value.toBool();
            break;
        // As text, so 64-bit integers survive JSON's doubles.
        case Type::Integer:
            // A value such as 9007199254740993 (2^53 + 1) would round as a JSON double.
            raw = QString::number(it->value.toLongLong());
            break;
        case Type::Double:
            raw = it->value.toDouble();
            break;
        case Type::String:
            raw = it->value.toString();
            break;
        case Type::Data:
            raw = QString::fromLatin1(it->value.toByteArray().toBase64());
            break;
        case Type::Date:
            // Written in UTC with milliseconds, the form load() parses back into an equal entry.
            raw = it->value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
            break;
        }
        values.insert(it.key(), QJsonObject{{tagFor(it->type), raw}});
    }
    // "version" and "values" are removed from m_otherKeys on load, so these inserts overwrite
    // nothing kept.
    QJsonObject root = m_otherKeys;
    root.insert(QLatin1String("version"), kFormatVersion);
    root.insert(QLatin1String("values"), values);

    // Creates the config directory on a first save; if that fails, the open below fails and is
    // logged.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // QSaveFile writes a temporary file and renames it only on commit(), so a failed write leaves
    // the previous file whole.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        qCWarning(lcPreferences) << "Couldn't write preferences:" << file.errorString();
        // m_dirty stays set, so a later change or flush() tries again.
        return false;
    }
    m_dirty = false;
    return true;
}
