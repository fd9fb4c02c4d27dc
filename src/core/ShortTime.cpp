#include "core/ShortTime.h"

#include <QRegularExpression>

namespace ShortTime {

QString text(const QTime &time, const QLocale &locale)
{
    // The seconds field with its fraction and the separator in front of it: "HH:mm:ss"
    // gives "HH:mm", "h:mm:ss AP" gives "h:mm AP". Quoted literal text is kept as it is.
    static const QRegularExpression seconds(QStringLiteral("[:.,]?s{1,2}(?:[.,]z{1,3})?"));
    const QStringList parts = locale.timeFormat(QLocale::ShortFormat).split(QLatin1Char('\''));
    QStringList kept;
    for (qsizetype i = 0; i < parts.size(); ++i)
        kept.append(i % 2 == 0 ? QString(parts.at(i)).remove(seconds) : parts.at(i));
    return locale.toString(time, kept.join(QLatin1Char('\'')).trimmed());
}

} // namespace ShortTime
