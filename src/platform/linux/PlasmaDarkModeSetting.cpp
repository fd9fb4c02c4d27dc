/*
 * Reports and changes Plasma's dark mode. isOn() parses the user's kdeglobals with isDarkIn(), and
 * setOn() runs plasma-apply-colorscheme with the Breeze scheme and then reads kdeglobals again to
 * confirm the change. isDarkIn() scans the INI-style text line by line, keeping track of the
 * current group, and prefers the grey level of the window background over the scheme's name.
 */
#include "platform/linux/PlasmaDarkModeSetting.h"

#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/UserError.h"
#include "platform/linux/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

using namespace std::chrono_literals;

namespace {

// A kdeglobals is a few kilobytes; a bigger file is not read past this.
constexpr qint64 readLimit = 1024 * 1024;

QString readKdeglobals()
{
    // A file that is missing or can't be opened gives empty text, which isDarkIn reads as light.
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(readLimit));
}

// The grey level of an "r,g,b" colour as Qt weighs it, 0 (black) to 255 (white).
std::optional<int> greyOf(const QString &value)
{
    const QStringList parts = value.split(u',');
    // Fewer than three parts, a part that isn't a number, or a channel outside 0..255 gives no
    // grey level. A fourth part, such as alpha, is ignored.
    if (parts.size() < 3)
        return std::nullopt;
    int channels[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        channels[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || channels[i] < 0 || channels[i] > 255)
            return std::nullopt;
    }
    // The weights 11, 16 and 5 add up to 32, which keeps the result in 0..255. For 49,54,59 the
    // sum is (539+864+295) and 1698/32 = 53, so dark.
    return (channels[0] * 11 + channels[1] * 16 + channels[2] * 5) / 32;
}

} // namespace

bool PlasmaDarkModeSetting::isDarkIn(const QString &kdeglobals)
{
    QString group;
    QString schemeName;
    std::optional<int> windowBackground;
    const QStringList lines = kdeglobals.split(u'\n');
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        // A [group] line sets the group that the keys after it belong to. Keys that come before
        // any group have an empty group.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines with no '=' or an empty key, such as blank lines, comments and stray text, are
        // skipped.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (group == QLatin1String("General") && key == QLatin1String("ColorScheme"))
            schemeName = value;
        else if (group == QLatin1String("Colors:Window") && key == QLatin1String("BackgroundNormal"))
            windowBackground = greyOf(value);
    }
    // 128 splits the range: grey 127 is dark and grey 128 is light.
    if (windowBackground)
        return *windowBackground < 128;
    // The name decides only when no background could be parsed. BreezeDark matches here, because
    // "Dark" is searched without regard to case.
    return schemeName.contains(QLatin1String("Dark"), Qt::CaseInsensitive);
}

bool PlasmaDarkModeSetting::isAvailable() const
{
    return QFileInfo(ToolPaths::path(ToolPaths::Tool::PlasmaApplyColorscheme)).isExecutable();
}

QCoro::Task<bool> PlasmaDarkModeSetting::isOn()
{
    co_return isDarkIn(readKdeglobals());
}

QCoro::Task<> PlasmaDarkModeSetting::setOn(bool on)
{
    const QStringList arguments{on ? darkScheme : lightScheme};
    const ProcessResult result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::PlasmaApplyColorscheme),
                                                             arguments, std::nullopt, 30s);
    // The tool exits with 0 also when it could not apply the scheme (one it doesn't
    // find, say), so what counts is the scheme kdeglobals names afterwards.
    if (result.exitCode != 0 || isDarkIn(readKdeglobals()) != on) {
        // Each of stdout and stderr is cut to 500 characters in the log.
        qCInfo(lcPlasma) << "plasma-apply-colorscheme did not apply the scheme (exit code" << result.exitCode
                         << "):" << result.stdout.trimmed().left(500) << result.stderr.trimmed().left(500);
        throw UserError(QStringLiteral("Couldn't change Dark Mode."));
    }
}
