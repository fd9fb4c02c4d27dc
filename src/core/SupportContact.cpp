#include "core/SupportContact.h"

#include "core/Logging.h"
#include "platform/ToolPaths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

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
    if (!QDBusConnection::sessionBus().send(message))
        qCInfo(lcSupportContact) << "No file manager to show the attachment in";
}

void composeWithMailto(const SupportContact::Draft &draft, const std::optional<QString> &attachment)
{
    if (const auto url = SupportContact::mailtoURL(draft.subject, draft.body)) {
        if (!QDesktopServices::openUrl(*url))
            qCInfo(lcSupportContact) << "No mail client accepted the mailto address";
    }
    if (attachment)
        reveal(*attachment);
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

void SupportContact::compose(const Draft &draft, const std::optional<QString> &attachment)
{
    const QString tool = ToolPaths::path(ToolPaths::Tool::XdgEmail);
    if (!QFileInfo(tool).isExecutable()) {
        composeWithMailto(draft, attachment);
        return;
    }

    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), draft.subject,
                          QStringLiteral("--body"), draft.body};
    if (attachment)
        arguments << QStringLiteral("--attach") << QFileInfo(*attachment).absoluteFilePath();
    arguments << address();

    // The composer can stay in the foreground for as long as the user writes, so the
    // outcome is awaited through signals, never by blocking. The application owns the
    // process until it ends.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setObjectName(QStringLiteral("SupportContact.compose"));
    process->setProgram(tool);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, draft, attachment](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && exitCode == 0)
                             return;
                         qCInfo(lcSupportContact) << "xdg-email failed with exit code" << exitCode;
                         composeWithMailto(draft, attachment);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, draft, attachment](QProcess::ProcessError error) {
                         // Only a failed start has no finished signal to follow.
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         qCInfo(lcSupportContact) << "xdg-email could not start";
                         composeWithMailto(draft, attachment);
                     });
    process->start();
}
