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

Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    if (!m_filePath.isEmpty())
        load();
}

Preferences::~Preferences()
{
    flush();
}

QString Preferences::defaultFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/varnelo/preferences.json");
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
    const auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->type != Type::Bool)
        return std::nullopt;
    return it->value.toBool();
}

std::optional<qint64> Preferences::integerValue(const QString &key) const
{
    const auto it = m_values.constFind(key);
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

void Preferences::remove(const QString &key)
{
    if (m_values.remove(key) == 0)
        return;
    m_dirty = true;
    save();
    Q_EMIT valueChanged(key);
}

void Preferences::store(const QString &key, Entry entry)
{
    const auto it = m_values.constFind(key);
    if (it != m_values.cend() && *it == entry)
        return;
    m_values.insert(key, std::move(entry));
    m_dirty = true;
    save();
    Q_EMIT valueChanged(key);
}

bool Preferences::flush()
{
    return !m_dirty || save();
}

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

    const QJsonObject values = document.object().value(QLatin1String("values")).toObject();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        const QString aside = m_filePath + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::rename(m_filePath, aside);
        qCWarning(lcPreferences) << "Preferences file is not valid JSON; moved it aside and started empty.";
        return;
    }

    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonObject tagged = it.value().toObject();
        if (tagged.size() != 1)
            continue;
        const QString tag = tagged.begin().key();
        const QJsonValue raw = tagged.begin().value();
        std::optional<Entry> entry;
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
            if (date.isValid())
                entry = Entry{Type::Date, QVariant(date.toUTC())};
        }
        if (entry)
            m_values.insert(it.key(), *entry);
        else
            qCWarning(lcPreferences) << "Skipped an unreadable preference value for" << it.key();
    }
}

bool Preferences::save()
{
    if (m_filePath.isEmpty()) {
        m_dirty = false;
        return true;
    }

    QJsonObject values;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        QJsonValue raw;
        switch (it->type) {
        case Type::Bool:
            raw = it->value.toBool();
            break;
        // As text, so 64-bit integers survive JSON's doubles.
        case Type::Integer:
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
            raw = it->value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
            break;
        }
        values.insert(it.key(), QJsonObject{{tagFor(it->type), raw}});
    }
    const QJsonObject root{{QLatin1String("version"), kFormatVersion}, {QLatin1String("values"), values}};

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        qCWarning(lcPreferences) << "Couldn't write preferences:" << file.errorString();
        return false;
    }
    m_dirty = false;
    return true;
}
