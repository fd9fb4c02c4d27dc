#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The support e-mails: a crash report with its log attached, or a general problem
// report. The user's own mail client opens the draft; nothing is ever sent without them.
namespace SupportContact {

struct Draft {
    QString subject;
    QString body;
    bool operator==(const Draft &other) const = default;
};

// The one address support mail goes to (a deployment setting).
[[nodiscard]] QString address();

[[nodiscard]] Draft crashDraft(const QString &reportName, const QString &version, const QString &system);
[[nodiscard]] Draft problemDraft(const QString &version, const QString &system);

// Called, at most once and possibly long after compose() returned, when no mail client
// could take the draft.
using NoMailClient = std::function<void()>;

// Opens the draft in the mail client: xdg-email with the attachment when it exists and
// succeeds, otherwise the mailto address with the desktop's URL handler, while an
// attachment is shown in the file manager so the user can attach it by hand. Where
// xdg-email finds no mail client at all, or the URL handler fails to open the mailto
// address (its exit status says so), the attachment is still shown and `noMailClient`
// is called. Returns at once; a client that opens is not reported.
void compose(const Draft &draft, const std::optional<QString> &attachment = std::nullopt,
             NoMailClient noMailClient = {});

// How many composes still wait for xdg-email or the mailto handler to end.
[[nodiscard]] int runningComposeCount();

// "mailto:" + address + "?subject=…&body=…", both percent-encoded so that none of
// "&", "+", "=", "?" and "#" can end or split a parameter. None when a text is not
// valid Unicode.
[[nodiscard]] std::optional<QUrl> mailtoURL(const QString &subject, const QString &body);

} // namespace SupportContact
