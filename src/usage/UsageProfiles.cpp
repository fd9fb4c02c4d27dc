/*
 * Finds the usage profiles in a home folder and creates new ones. Discovery lists every entry of
 * the home folder, hidden ones included, and for each provider gives the default folder first
 * (when it is a folder), then the folders named after it with a dash and a suffix that hold at
 * least one of the provider's marker entries. Making a profile turns a label into a slug, refuses
 * a path that already exists, and creates the folder for the owner alone. Each refusal is thrown
 * as a UserError.
 */
#include "usage/UsageProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

QString defaultFolder(UsageProvider provider)
{
    return provider == UsageProvider::claude ? QStringLiteral(".claude") : QStringLiteral(".codex");
}

QStringList markers(UsageProvider provider)
{
    if (provider == UsageProvider::claude)
        return {QStringLiteral(".claude.json"), QStringLiteral("projects"), QStringLiteral("settings.json")};
    return {QStringLiteral("config.toml"), QStringLiteral("auth.json"), QStringLiteral("sessions")};
}

bool exists(const QString &path)
{
    // Anything at all, a dangling link included.
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The default account has no path and takes the provider's display name. Each extra keeps its full
// path and is named by the text after the prefix, so ".codex-work" gives "work". The size check
// skips a bare ".claude-".
QList<UsageAccount> accounts(UsageProvider provider, const QStringList &names, const QString &homePath)
{
    QList<UsageAccount> found;
    if (QFileInfo(homePath + QLatin1Char('/') + defaultFolder(provider)).isDir())
        found.append({provider, std::nullopt, UsageProviders::displayName(provider), std::nullopt});
    const QString prefix = defaultFolder(provider) + QLatin1Char('-');
    QStringList extras;
    for (const QString &name : names) {
        if (name.startsWith(prefix) && name.size() > prefix.size())
            extras.append(name);
    }
    // Sorting makes the order independent of the order the directory listing returns.
    std::sort(extras.begin(), extras.end());
    for (const QString &name : std::as_const(extras)) {
        const QString path = homePath + QLatin1Char('/') + name;
        if (!QFileInfo(path).isDir())
            continue;
        const QStringList entries = markers(provider);
        // A dash-named folder with none of the markers is not taken as a profile.
        const bool marked = std::any_of(entries.cbegin(), entries.cend(), [&path](const QString &marker) {
            return exists(path + QLatin1Char('/') + marker);
        });
        if (marked)
            found.append({provider, path, name.mid(prefix.size()), std::nullopt});
    }
    return found;
}

} // namespace

QList<UsageAccount> UsageDiscovery::discover(const QString &home)
{
    const QString homePath = QDir::cleanPath(home);
    const QStringList names =
        QDir(homePath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Claude accounts always come before Codex accounts.
    return accounts(UsageProvider::claude, names, homePath) + accounts(UsageProvider::codex, names, homePath);
}

UsageProfileFactory::Failure::Failure(Kind kind, QString message)
    : UserError(std::move(message))
    , m_kind(kind)
{}

UsageProfileFactory::Failure UsageProfileFactory::Failure::alreadyExists(const QString &path, const QString &home)
{
    return {Kind::alreadyExists, abbreviateHome(path, home) + QStringLiteral(" already exists.")};
}

UsageProfileFactory::Failure UsageProfileFactory::Failure::invalidLabel()
{
    return {Kind::invalidLabel, QStringLiteral("Use letters or numbers in the name.")};
}

UsageProfileFactory::Failure UsageProfileFactory::Failure::labelTooLong()
{
    return {Kind::labelTooLong, QStringLiteral("The name is too long (over %1 characters).").arg(labelLimit)};
}

// Example: for "Café Work!", KD splits é into e plus a combining mark. The mark is dropped, and
// the space and "!" each end a piece, so the result is "cafe-work". A label with only non-ASCII
// letters, such as one written wholly in another script, yields an empty slug.
QString UsageProfileFactory::slug(const QString &label)
{
    // Decomposed, the accents are separate marks that the split below drops.
    const QString folded = label.normalized(QString::NormalizationForm_KD).toCaseFolded().toLower();
    QStringList pieces;
    QString piece;
    for (const QChar character : folded) {
        const char16_t code = character.unicode();
        const bool asciiAlnum = (code >= u'a' && code <= u'z') || (code >= u'0' && code <= u'9');
        if (asciiAlnum) {
            piece.append(character);
        } else if (character.isMark() && !piece.isEmpty()) {
            // A combining accent belongs to the letter before it.
            continue;
        } else if (!piece.isEmpty()) {
            pieces.append(std::exchange(piece, {}));
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(QLatin1Char('-'));
}

UsageAccount UsageProfileFactory::makeProfile(UsageProvider provider, const QString &label, const QString &home)
{
    // The limit applies to the trimmed label, before any slugging.
    if (label.trimmed().size() > labelLimit)
        throw Failure::labelTooLong();
    const QString suffix = slug(label);
    if (suffix.isEmpty())
        throw Failure::invalidLabel();
    const QString homePath = QDir::cleanPath(home);
    const QString path = homePath + QLatin1Char('/') + defaultFolder(provider) + QLatin1Char('-') + suffix;
    // Because this check uses lstat, even a dangling link at the path blocks creation.
    if (exists(path))
        throw Failure::alreadyExists(path, homePath);
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw UserError(
            QStringLiteral("Couldn't create %1: %2.").arg(abbreviateHome(path, homePath), qt_error_string(errno)));
    // mkdir applies the umask; the folder is the owner's alone whatever it is.
    ::chmod(QFile::encodeName(path).constData(), 0700);
    // The account is named by the trimmed label as typed, not by its slug.
    return {provider, path, label.trimmed(), std::nullopt};
}
