#pragma once

#include "platform/UserError.h"
#include "usage/UsageModel.h"

#include <QList>
#include <QString>

// The profile folders of the tools in a home folder: ".claude" and ".codex" are the
// defaults; ".claude-<name>" and ".codex-<name>" holding one of the tool's marker entries
// are further profiles.
namespace UsageDiscovery {

// The default profile of each tool that exists, then its further profiles in name order;
// Claude's first. Never fails: what cannot be read is skipped.
[[nodiscard]] QList<UsageAccount> discover(const QString &home);

} // namespace UsageDiscovery

namespace UsageProfileFactory {

class Failure : public UserError
{
public:
    enum class Kind { alreadyExists, invalidLabel, labelTooLong };
    [[nodiscard]] static Failure alreadyExists(const QString &path, const QString &home);
    [[nodiscard]] static Failure invalidLabel();
    [[nodiscard]] static Failure labelTooLong();
    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    Failure(Kind kind, QString message);
    Kind m_kind;
};

// The folder suffix for a label: case and accents folded, runs of anything but ASCII
// letters and digits turned into single "-".
[[nodiscard]] QString slug(const QString &label);

// The most characters an account's label may have, trimmed: far above any real one, so
// only a mistaken paste meets it, and short enough that its folder's name fits.
inline constexpr qsizetype labelLimit = 200;

// Creates an empty profile folder (owner-only) for the label and returns its account,
// not yet connected. Throws Failure, or UserError when the folder cannot be made.
[[nodiscard]] UsageAccount makeProfile(UsageProvider provider, const QString &label, const QString &home);

} // namespace UsageProfileFactory
