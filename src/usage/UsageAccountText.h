#pragma once

#include "usage/UsageModel.h"

#include <QString>

#include <optional>

// The texts that say where an account's login lives and warn before signing in again on
// a tool's default profile; shared by the Usage tab and the settings window.
namespace UsageAccountText {

// location() is declared beside the model.

// Only for a default profile, where a new login replaces the one the terminal uses.
[[nodiscard]] std::optional<QString> signInAgainWarning(const UsageAccount &account);

// "Claude" or "Codex" alone when the label is exactly that name, else "Codex · Work".
[[nodiscard]] QString title(const UsageAccount &account);

} // namespace UsageAccountText
