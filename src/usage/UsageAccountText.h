#pragma once

#include "usage/UsageModel.h"

#include <QString>

#include <optional>

// The texts that say where an account's login lives and warn before signing in again on
// a tool's default profile; shared by the Usage tab and the settings window.
namespace UsageAccountText {

// "Claude Code · default profile" / "Codex · default profile" without a profile folder;
// otherwise the folder, with the home folder shown as "~".
[[nodiscard]] QString location(const UsageAccount &account, const QString &home);

// Only for a default profile, where a new login replaces the one the terminal uses.
[[nodiscard]] std::optional<QString> signInAgainWarning(const UsageAccount &account);

// "Claude" or "Codex" alone when the label is exactly that name, else "Codex · Work".
[[nodiscard]] QString title(const UsageAccount &account);

} // namespace UsageAccountText
