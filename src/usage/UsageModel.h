#pragma once

#include "platform/UserError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <variant>

// Which tool an account belongs to. Everything that goes over providers goes in the order of all().
enum class UsageProvider { claude, codex };

namespace UsageProviders {
[[nodiscard]] const QList<UsageProvider> &all();
// "claude" or "codex": the stored value, which is also the executable's name.
[[nodiscard]] QString storedValue(UsageProvider provider);
[[nodiscard]] std::optional<UsageProvider> fromStoredValue(const QString &value);
// "Claude" or "Codex".
[[nodiscard]] QString displayName(UsageProvider provider);
// The variable that points the tool at a profile folder other than its default.
[[nodiscard]] QString profileVariable(UsageProvider provider);
} // namespace UsageProviders

// One connected login of one tool.
struct UsageAccount {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString provider READ providerName CONSTANT)
    Q_PROPERTY(QString homePath READ homePathText CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString email READ emailText CONSTANT)

public:
    UsageProvider provider = UsageProvider::claude;
    // The tool's profile folder; none for its default profile.
    std::optional<QString> homePath;
    QString label;
    // As the tool last reported it.
    std::optional<QString> email;

    // "claude:default", or the provider, ":" and the path exactly as stored.
    [[nodiscard]] QString id() const;
    // Like the id, but with the path standardised ("." and ".." resolved, no trailing
    // "/", symbolic links left alone): two ids may name one profile folder.
    [[nodiscard]] QString profileKey() const;
    // The profile variable set to the path; empty for the default profile.
    [[nodiscard]] QMap<QString, QString> profileEnvironment() const;

    [[nodiscard]] QJsonObject toJson() const;
    // Fails (none) on a missing or unknown "provider", a missing "label" or a field of the wrong type.
    [[nodiscard]] static std::optional<UsageAccount> fromJson(const QJsonValue &value);

    [[nodiscard]] QString providerName() const;
    [[nodiscard]] QString homePathText() const { return homePath.value_or(QString()); }
    [[nodiscard]] QString emailText() const { return email.value_or(QString()); }

    bool operator==(const UsageAccount &) const = default;
};

// Who is signed in, as the tool says.
struct UsageIdentity {
    Q_GADGET
    Q_PROPERTY(QString email READ emailText CONSTANT)
    Q_PROPERTY(QString plan READ planText CONSTANT)
    Q_PROPERTY(QString organization READ organizationText CONSTANT)

public:
    std::optional<QString> email;
    std::optional<QString> plan;
    std::optional<QString> organization;

    [[nodiscard]] QString emailText() const { return email.value_or(QString()); }
    [[nodiscard]] QString planText() const { return plan.value_or(QString()); }
    [[nodiscard]] QString organizationText() const { return organization.value_or(QString()); }

    bool operator==(const UsageIdentity &) const = default;
};

// How long an identity's fields can be, in UTF-8 bytes. A tool that reports more sends no
// identity anyone has: its answer is an unexpected one, and nothing of it is kept.
namespace UsageIdentityBounds {
// The longest an e-mail address can be.
inline constexpr qsizetype emailBytes = 320;
// A plan or organisation name: one short line.
inline constexpr qsizetype nameBytes = 256;

[[nodiscard]] bool fitsEmail(const QString &email);
[[nodiscard]] bool fitsName(const QString &name);
// Throws UsageError::protocolError naming the first field past its bound, and logs the
// rejection with the provider, the field and its size (never the value: it may be an address).
void check(const UsageIdentity &identity, UsageProvider provider);
// The plan a usage reading names is bounded like the identity's.
void checkPlan(const std::optional<QString> &plan, UsageProvider provider);
} // namespace UsageIdentityBounds

// How much of a tool's own words about a failure is kept (an error reply's text, the end of
// what it wrote to stderr): one line of at most `reasonBytes` UTF-8 bytes, cut with "…". A
// tool can put a megabyte in that field; the card shows a line of it, and only that is held.
namespace UsageErrorText {
inline constexpr qsizetype reasonBytes = 300;

// The text on one line (line breaks, tabs and other control characters become spaces, runs
// of spaces one, none at either end), cut at a character to fit `reasonBytes` with the "…".
[[nodiscard]] QString cutLine(const QString &text);
} // namespace UsageErrorText

// One limit window.
struct UsageWindow {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString kind READ kindName CONSTANT)
    Q_PROPERTY(QString modelName MEMBER modelName CONSTANT)
    Q_PROPERTY(double percent MEMBER percent CONSTANT)
    Q_PROPERTY(QDateTime resetsAt READ resetsAtValue CONSTANT)

public:
    enum class Kind { session, week, model };

    Kind kind = Kind::session;
    // The model's name as the tool gives it; only for the model kind.
    QString modelName;
    // Share used, in percent as reported (not clamped).
    double percent = 0;
    std::optional<QDateTime> resetsAt;

    [[nodiscard]] static UsageWindow session(double percent, std::optional<QDateTime> resetsAt = {});
    [[nodiscard]] static UsageWindow week(double percent, std::optional<QDateTime> resetsAt = {});
    [[nodiscard]] static UsageWindow model(QString name, double percent, std::optional<QDateTime> resetsAt = {});

    // "session", "week" or "model." and the model's name.
    [[nodiscard]] QString id() const;
    [[nodiscard]] QString kindName() const;
    [[nodiscard]] QDateTime resetsAtValue() const { return resetsAt.value_or(QDateTime()); }

    bool operator==(const UsageWindow &) const = default;
};

// One account's full reading.
struct UsageSnapshot {
    Q_GADGET
    Q_PROPERTY(QString plan READ planText CONSTANT)
    Q_PROPERTY(QList<UsageWindow> windows MEMBER windows CONSTANT)
    Q_PROPERTY(QDateTime fetchedAt MEMBER fetchedAt CONSTANT)

public:
    std::optional<QString> plan;
    QList<UsageWindow> windows;
    QDateTime fetchedAt;

    [[nodiscard]] QString planText() const { return plan.value_or(QString()); }

    bool operator==(const UsageSnapshot &) const = default;
};

// The failures of a usage query; what() is the sentence shown to the user.
class UsageError : public UserError
{
public:
    enum class Kind { cliMissing, protocolError, processFailed, signedOut, unavailable, timedOut };

    [[nodiscard]] static UsageError cliMissing(UsageProvider provider);
    // Texts from the tool (the message, a reason) are kept as UsageErrorText::cutLine makes them.
    [[nodiscard]] static UsageError protocolError(const QString &message);
    // "The CLI exited with code n.", or the CLI's own reason when it gave one.
    [[nodiscard]] static UsageError processFailed(qint32 exitCode, const QString &reason = {});
    // The CLI turned down what it was given, in its own words, and is not done yet.
    [[nodiscard]] static UsageError refused(const QString &reason);
    [[nodiscard]] static UsageError signedOut();
    [[nodiscard]] static UsageError unavailable();
    [[nodiscard]] static UsageError timedOut();
    // The CLI wrote more output than is read; it was stopped.
    [[nodiscard]] static UsageError outputCut();

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] UsageProvider provider() const { return m_provider; }
    [[nodiscard]] const QString &detail() const { return m_detail; }
    [[nodiscard]] qint32 exitCode() const { return m_exitCode; }

    bool operator==(const UsageError &other) const
    {
        return m_kind == other.m_kind && m_provider == other.m_provider && m_detail == other.m_detail &&
               m_exitCode == other.m_exitCode;
    }

private:
    UsageError(Kind kind, QString message, UsageProvider provider = UsageProvider::claude, QString detail = {},
               qint32 exitCode = 0);

    Kind m_kind;
    UsageProvider m_provider;
    QString m_detail;
    qint32 m_exitCode;
};

// A progress signal of a sign-in.
struct UsageSignInUpdate {
    enum class Kind { openInBrowser, fallbackURL, acceptsCode };
    Kind kind = Kind::acceptsCode;
    QUrl url;

    [[nodiscard]] static UsageSignInUpdate openInBrowser(QUrl url) { return {Kind::openInBrowser, std::move(url)}; }
    [[nodiscard]] static UsageSignInUpdate fallbackURL(QUrl url) { return {Kind::fallbackURL, std::move(url)}; }
    [[nodiscard]] static UsageSignInUpdate acceptsCode() { return {Kind::acceptsCode, {}}; }

    bool operator==(const UsageSignInUpdate &) const = default;
};

// Where an account lives, for the account rows and cards.
namespace UsageAccountText {
// "Claude Code · default profile" or "Codex · default profile" without a profile folder;
// the folder with the home folder shortened to "~" otherwise.
[[nodiscard]] QString location(const UsageAccount &account, const QString &home);
} // namespace UsageAccountText

// "~" for the home folder itself and "~/…" for what lies under it (on a "/" boundary);
// any other path unchanged.
[[nodiscard]] QString abbreviateHome(const QString &path, const QString &home);
