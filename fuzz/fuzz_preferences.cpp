#include "FuzzCheck.h"
#include "platform/Preferences.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Exactly the getter of the key's type gives a value (an integer reads as a number too).
void checkKey(const Preferences &preferences, const QString &key)
{
    const std::optional<Preferences::Type> type = preferences.typeOf(key);
    FUZZ_CHECK(preferences.contains(key) == type.has_value());
    FUZZ_CHECK(!(preferences.contains(key) && preferences.holdsUnreadable(key)));
    using Type = Preferences::Type;
    FUZZ_CHECK(preferences.boolValue(key).has_value() == (type == Type::Bool));
    FUZZ_CHECK(preferences.integerValue(key).has_value() == (type == Type::Integer));
    FUZZ_CHECK(preferences.doubleValue(key).has_value() == (type == Type::Double || type == Type::Integer));
    FUZZ_CHECK(preferences.stringValue(key).has_value() == (type == Type::String));
    FUZZ_CHECK(preferences.dataValue(key).has_value() == (type == Type::Data));
    FUZZ_CHECK(preferences.dateValue(key).has_value() == (type == Type::Date));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietLogs();
    return 0;
}

// The preferences file as it may be found on disk (edited by hand, cut short, written by
// another program or version): reading it never fails, and every key it holds reads as
// one type at most, through that type's getter only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A folder of its own per input: a file that is not ours is moved aside in it.
    QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

    const Preferences preferences(path);
    const QJsonObject values = QJsonDocument::fromJson(bytes).object().value(QLatin1String("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        checkKey(preferences, it.key());
    checkKey(preferences, QStringLiteral("codes.siteIcons"));
    return 0;
}
