/*
 * Keeps Start at Login as one desktop entry file in the autostart folder. set() writes it through
 * QSaveFile or unlinks it, turns a LoginItemError into lastError and a warning, then calls
 * refresh() to read the file back and publish isEnabled. desktopExecValue() builds the Exec line
 * in two passes: command quoting, then the file's string escapes.
 */
#include "core/LoginItemController.h"

#include "core/Logging.h"
#include "platform/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// A failed change of the autostart entry, with the system's description at its end.
class LoginItemError : public UserError
{
public:
    // Gives for example "Couldn't disable Start at Login: Permission denied", the text that
    // becomes lastError.
    LoginItemError(bool enabling, const QString &description)
        : UserError(QStringLiteral("Couldn't ") + (enabling ? QStringLiteral("enable") : QStringLiteral("disable")) +
                    QStringLiteral(" Start at Login: ") + description)
    {}
};

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::generic_category().message(error));
}

} // namespace

LoginItemController::LoginItemController(QObject *parent)
    : LoginItemController(defaultAutostartFolder(), QCoreApplication::applicationFilePath(), parent)
{}

LoginItemController::LoginItemController(const QString &autostartFolder, const QString &executablePath, QObject *parent)
    : QObject(parent)
    , m_autostartFolder(autostartFolder)
    , m_executablePath(executablePath)
{}

QString LoginItemController::defaultAutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString LoginItemController::desktopExecValue(const QString &executablePath)
{
    // Quoted, the path is one argument whatever it contains; inside the quotes only
    // these four characters need a backslash.
    QString quoted = QStringLiteral("\"");
    // Example: /opt/My $App/run becomes "/opt/My \$App/run" here, and the pass below doubles that
    // backslash in the file.
    for (const QChar c : executablePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // "%" starts a field code; "%%" is a literal one.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));

    // Exec is a string value, so the file's own escapes apply on top of the quoting.
    QString value;
    // Runs after quoting so the backslashes added above are doubled too; a reader undoes these
    // string escapes first and then the quoting.
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QString LoginItemController::entryPath() const
{
    return m_autostartFolder + QLatin1Char('/') + entryFileName;
}

void LoginItemController::refresh()
{
    // Nothing in this file ever sets requiresApproval true.
    setIsEnabled(readIsEnabled());
    setRequiresApproval(false);
}

void LoginItemController::set(bool enabled)
{
    // Cleared first so a successful change ends with no error shown.
    setLastError({});
    try {
        if (enabled)
            writeEntry();
        else
            removeEntry();
    } catch (const LoginItemError &error) {
        setLastError(error.message());
        qCWarning(lcLoginItem) << error.message();
    }
    // Runs after success and failure alike, publishing what is on disk rather than what was asked
    // for.
    refresh();
}

void LoginItemController::writeEntry() const
{
    std::error_code error;
    // Creates missing parents too; a folder that already exists is no error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(m_autostartFolder).toStdString()),
                                        error);
    if (error)
        throw LoginItemError(true, QString::fromLocal8Bit(error.message()));

    const QString contents = QStringLiteral("[Desktop Entry]\nType=Application\nName=Varnelo\nExec=") +
                             desktopExecValue(m_executablePath) + QLatin1Char('\n');
    // The new contents replace the entry only at commit(), so a failed write leaves any previous
    // file as it was.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        throw LoginItemError(true, file.errorString());
    if (file.write(contents.toUtf8()) < 0 || !file.commit())
        throw LoginItemError(true, file.errorString());
}

void LoginItemController::removeEntry() const
{
    const QByteArray path = QFile::encodeName(entryPath());
    // unlink reports through errno, which separates a missing file from a real failure.
    if (::unlink(path.constData()) == 0)
        return;
    // Nothing there (or no folder at all) is already the wanted state.
    if (errno == ENOENT || errno == ENOTDIR)
        return;
    throw LoginItemError(false, systemMessage(errno));
}

bool LoginItemController::readIsEnabled() const
{
    QFile file(entryPath());
    // A missing file, a non-file at that path or an unreadable one all read as disabled.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;

    // Desktop environments switch an entry off without deleting it through "Hidden"
    // or GNOME's own key; either means it will not start.
    bool inEntryGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // Keys count only inside [Desktop Entry]; any other group header stops them counting
            // until that header appears again.
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntryGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Values compare exactly, so Hidden=True does not switch the entry off here.
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    // A file with neither key set that way, even an empty one, reads as enabled.
    return true;
}

void LoginItemController::setIsEnabled(bool value)
{
    // The setters emit only on a real change, so a refresh() that finds nothing new sends no
    // signals.
    if (m_isEnabled == value)
        return;
    m_isEnabled = value;
    Q_EMIT isEnabledChanged();
}

void LoginItemController::setRequiresApproval(bool value)
{
    if (m_requiresApproval == value)
        return;
    m_requiresApproval = value;
    Q_EMIT requiresApprovalChanged();
}

void LoginItemController::setLastError(const QString &value)
{
    if (m_lastError == value)
        return;
    m_lastError = value;
    Q_EMIT lastErrorChanged();
}
