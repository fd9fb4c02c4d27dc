#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The reduced environment every child started for usage gets: only a few variables pass
// from the application's, and PATH is rebuilt so the tool and what it starts are found.
namespace CLIEnvironment {

[[nodiscard]] const QSet<QString> &allowedKeys();
// Appended to every rebuilt PATH, in this order.
[[nodiscard]] const QStringList &fixedPathTail();

// The allowed entries of `base`, with PATH made of the executable's folder, the old PATH
// and the fixed tail, each folder once (first wins); then `additions` over it all,
// PATH included, without the allow-list.
[[nodiscard]] QMap<QString, QString> make(const QMap<QString, QString> &base, const QMap<QString, QString> &additions,
                                          const std::optional<QString> &executableDirectory);

// The application's own environment as a map.
[[nodiscard]] QMap<QString, QString> processEnvironment();

// The path without its last component: the folder the executable is in.
[[nodiscard]] QString directoryOf(const QString &executable);

} // namespace CLIEnvironment
