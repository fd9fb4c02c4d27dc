#include "core/SupportContact.h"

#include "core/Logging.h"
#include "platform/DesktopLinks.h"
#include "platform/ProcessRunner.h"
#include "platform/SessionBus.h"
#include "platform/ToolPaths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

// Besides the unreserved characters, the query characters that are safe inside one
// parameter value; "&", "+", "=", "?" and "#" stay encoded.
constexpr char kAlsoAllowed[] = "!$'()*,/:;@";

std::optional<QByteArray> percentEncoded(const QString &text)
{
    if (!text.isValidUtf16())
        return std::nullopt;
    return QUrl::toPercentEncoding(text, kAlsoAllowed);
}

// Shows the file selected in the user's file manager. Nothing is opened or run: the
// file manager only receives the address.
void reveal(const QString &path)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)}
            << QString();
    if (!SessionBus::connection().send(message))
        qCInfo(lcSupportContact) << "No file manager to show the attachment in";
}

// Called from compose() only. The attachment is shown at once, so the user can attach it
// while the client is open; the handler is waited for as long as it runs, since a mail
// client it starts may keep it in the foreground.
QCoro::Task<> composeWithMailto(SupportContact::Draft draft, std::optional<QString> attachment,
                                SupportContact::NoMailClient noMailClient)
{
    const auto url = SupportContact::mailtoURL(draft.subject, draft.body);
    if (attachment)
        reveal(*attachment);
    bool opened = false;
    if (url) {
        auto opening = DesktopLinks::open(*url);
        opened = co_await std::move(opening);
        if (!opened)
            qCInfo(lcSupportContact) << "No mail client took the mailto address";
    }
    if (!opened && noMailClient)
        noMailClient();
}

// xdg-email's status when it found no way at all to open a mail client: it has already
// tried the default mailto handler and the browsers.
constexpr int kXdgEmailNoMethod = 3;

int runningComposes = 0;

QCoro::Task<> composeWithoutXdgEmail(SupportContact::Draft draft, std::optional<QString> attachment,
                                     SupportContact::NoMailClient noMailClient)
{
    ++runningComposes;
    const auto done = qScopeGuard([] { --runningComposes; });
    auto composing = composeWithMailto(std::move(draft), std::move(attachment), std::move(noMailClient));
    co_await std::move(composing);
}

// Called from compose() only; runs on until xdg-email ends, then falls back to the
// mailto address if it failed, and runs on until that handler ends. A mail client
// xdg-email runs in the foreground keeps it running for as long as the user writes: no
// limit ends that, and nothing Varnelo does ends the client or its draft.
QCoro::Task<> composeWithXdgEmail(QString tool, QStringList arguments, SupportContact::Draft draft,
                                  std::optional<QString> attachment, SupportContact::NoMailClient noMailClient)
{
    ++runningComposes;
    const auto done = qScopeGuard([] { --runningComposes; });
    bool composed = false;
    bool noClient = false;
    try {
        auto composing = ProcessRunner::launchForTheUser(tool, arguments);
        const qint32 exitCode = co_await std::move(composing);
        composed = exitCode == 0;
        noClient = exitCode == kXdgEmailNoMethod;
        if (!composed)
            qCInfo(lcSupportContact) << "xdg-email failed with exit code" << exitCode;
    } catch (const std::exception &error) {
        qCInfo(lcSupportContact) << "xdg-email did not run:" << error.what();
    }
    if (composed)
        co_return;
    if (!noClient) {
        auto falling = composeWithMailto(std::move(draft), std::move(attachment), std::move(noMailClient));
        co_await std::move(falling);
        co_return;
    }
    // The mailto address would go to the handler that xdg-email already found missing.
    if (attachment)
        reveal(*attachment);
    if (noMailClient)
        noMailClient();
}

} // namespace

QString SupportContact::address()
{
    return QStringLiteral(VARNELO_SUPPORT_ADDRESS);
}

SupportContact::Draft SupportContact::crashDraft(const QString &reportName, const QString &version,
                                                 const QString &system)
{
    return {
        QStringLiteral("Varnelo ") + version + QStringLiteral(" crash report"),
        QStringLiteral("Varnelo quit unexpectedly. The crash log (") + reportName +
            QStringLiteral(") is attached.\n\nWhat were you doing just before it happened? (optional)\n\n\nVarnelo ") +
            version + QStringLiteral(" \u00b7 ") + system,
    };
}

SupportContact::Draft SupportContact::problemDraft(const QString &version, const QString &system)
{
    return {
        QStringLiteral("Varnelo ") + version + QStringLiteral(": problem report"),
        QStringLiteral("What happened, and what did you expect?\n\n\nVarnelo ") + version + QStringLiteral(" \u00b7 ") +
            system,
    };
}

std::optional<QUrl> SupportContact::mailtoURL(const QString &subject, const QString &body)
{
    const auto encodedSubject = percentEncoded(subject);
    const auto encodedBody = percentEncoded(body);
    if (!encodedSubject || !encodedBody)
        return std::nullopt;
    const QUrl url(QStringLiteral("mailto:") + address() + QStringLiteral("?subject=") +
                       QString::fromLatin1(*encodedSubject) + QStringLiteral("&body=") +
                       QString::fromLatin1(*encodedBody),
                   QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void SupportContact::compose(const Draft &draft, const std::optional<QString> &attachment, NoMailClient noMailClient)
{
    const QString tool = ToolPaths::path(ToolPaths::Tool::XdgEmail);
    if (!QFileInfo(tool).isExecutable()) {
        composeWithoutXdgEmail(draft, attachment, std::move(noMailClient));
        return;
    }

    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), draft.subject,
                          QStringLiteral("--body"), draft.body};
    if (attachment)
        arguments << QStringLiteral("--attach") << QFileInfo(*attachment).absoluteFilePath();
    arguments << address();

    composeWithXdgEmail(tool, arguments, draft, attachment, std::move(noMailClient));
}

int SupportContact::runningComposeCount()
{
    return runningComposes;
}
