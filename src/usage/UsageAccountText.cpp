/*
 * Builds account texts from the provider and label. The warning is given only to accounts without
 * their own home path and names the default profile folder and command of the tool; any provider
 * other than Claude gets the Codex texts.
 */
#include "usage/UsageAccountText.h"

namespace UsageAccountText {

std::optional<QString> signInAgainWarning(const UsageAccount &account)
{
    if (account.homePath)
        return std::nullopt;
    const bool claude = account.provider == UsageProvider::claude;
    return QStringLiteral("This signs in again on your main profile (~/%1). Whichever account you choose becomes "
                          "the one `%2` uses in your terminal.")
        .arg(claude ? QStringLiteral(".claude") : QStringLiteral(".codex"),
             claude ? QStringLiteral("claude") : QStringLiteral("codex"));
}

QString title(const UsageAccount &account)
{
    const QString name = UsageProviders::displayName(account.provider);
    if (account.label == name)
        return name;
    return name + QStringLiteral(" · ") + account.label;
}

} // namespace UsageAccountText
