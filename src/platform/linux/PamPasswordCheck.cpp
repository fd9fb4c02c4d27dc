/*
 * Checks the owner's password through PAM. check() resolves the user name (the given one, else the
 * process owner's from the password database), starts a PAM transaction on the service, from a
 * separate configuration folder when one is set, and runs authentication and then account
 * management. The password reaches PAM only through converse(), which gets the QByteArray as the
 * conversation's context pointer and answers each hidden prompt with a copy of it. outcomeOf()
 * turns the final status into accepted, rejected or unavailable, and only unavailable results
 * carry PAM's description of the status.
 */
#include "platform/linux/PamPasswordCheck.h"

#include "platform/linux/Logging.h"

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QString currentUserName()
{
    // sysconf gives -1 when the system sets no fixed limit, and 16384 bytes is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A lookup error, a missing entry and a null name all give an empty string, which the callers
    // treat as an account that can't be found.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

// Answers PAM's hidden prompt with the password and nothing else. PAM frees the
// replies; the modules overwrite the token before they do.
int converse(int count, const pam_message **messages, pam_response **responses, void *context)
{
    // A count outside 1..PAM_MAX_NUM_MSG is refused before any memory is taken.
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const auto *password = static_cast<const QByteArray *>(context);
    // calloc zeroes every reply, so resp stays null for messages that get no answer, and the fail
    // path frees only what strndup made.
    auto *replies = static_cast<pam_response *>(calloc(size_t(count), sizeof(pam_response)));
    if (replies == nullptr)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            // The copy holds exactly the array's bytes plus a terminating NUL. check() has already
            // refused passwords with an embedded NUL, which would cut the copy short.
            replies[i].resp = strndup(password->constData(), size_t(password->size()));
            if (replies[i].resp == nullptr)
                goto fail;
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            // A visible prompt (a user name, a one-time code) has no answer here.
            goto fail;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;

fail:
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp != nullptr) {
            // Each copy holds the password, so it is wiped before it is freed.
            explicit_bzero(replies[i].resp, strlen(replies[i].resp));
            free(replies[i].resp);
        }
    }
    free(replies);
    return PAM_CONV_ERR;
}

} // namespace

PamPasswordCheck::PamPasswordCheck(QString service, QString user, QString configurationFolder)
    : m_service(std::move(service))
    , m_user(std::move(user))
    , m_configurationFolder(std::move(configurationFolder))
{}

OwnerPasswordCheck::Outcome PamPasswordCheck::outcomeOf(int pamStatus)
{
    switch (pamStatus) {
    case PAM_SUCCESS:
        return Outcome::accepted;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
    case PAM_PERM_DENIED:
    case PAM_ACCT_EXPIRED:
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_AUTHTOK_EXPIRED:
        return Outcome::rejected;
    default:
        return Outcome::unavailable;
    }
}

QString PamPasswordCheck::user() const
{
    return m_user.isEmpty() ? currentUserName() : m_user;
}

std::optional<QString> PamPasswordCheck::unavailableReason() const
{
    if (user().isEmpty())
        return QStringLiteral("Your user account couldn't be found");
    return std::nullopt;
}

OwnerPasswordCheck::Result PamPasswordCheck::check(const QByteArray &password)
{
    // An empty password is never the owner's proof, whatever the PAM policy says.
    if (password.isEmpty() || password.contains('\0'))
        return {Outcome::rejected, {}};
    const QByteArray userName = user().toLocal8Bit();
    if (userName.isEmpty())
        return {Outcome::unavailable, QStringLiteral("Your user account couldn't be found")};

    // The const_cast only fits the array into pam_conv's void pointer. converse reads the array
    // and never writes to it.
    const pam_conv conversation{&converse, const_cast<QByteArray *>(&password)};
    pam_handle_t *handle = nullptr;
    const QByteArray service = m_service.toLocal8Bit();
    const QByteArray folder = m_configurationFolder.toLocal8Bit();
    // pam_start_confdir reads the service's policy from the given folder instead of the system's.
    int status = folder.isEmpty() ? pam_start(service.constData(), userName.constData(), &conversation, &handle)
                                  : pam_start_confdir(service.constData(), userName.constData(), &conversation,
                                                      folder.constData(), &handle);
    if (status != PAM_SUCCESS) {
        qCWarning(lcAuth) << "PAM could not start:" << status;
        // The text is taken while the handle still exists, because pam_end releases it.
        const QString description = QString::fromLocal8Bit(pam_strerror(handle, status));
        if (handle != nullptr)
            pam_end(handle, status);
        return {Outcome::unavailable, description};
    }
    // PAM_DISALLOW_NULL_AUTHTOK tells the modules to refuse an account whose password is empty.
    // PAM_SILENT keeps them from sending informational messages.
    status = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // The right password for an account that has expired, is locked or must change
    // its password first is still no proof of the owner.
    if (status == PAM_SUCCESS)
        status = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // Read before pam_end, for the same reason as at start.
    const QString description = QString::fromLocal8Bit(pam_strerror(handle, status));
    pam_end(handle, status);

    // A wrong password gives PAM_AUTH_ERR, which is rejected with no description. A status outside
    // the list, such as a module that fails to load, is unavailable, logged, and returned with
    // PAM's text.
    const Outcome outcome = outcomeOf(status);
    if (outcome == Outcome::unavailable) {
        qCWarning(lcAuth) << "PAM could not check the password:" << description;
        return {outcome, description};
    }
    return {outcome, {}};
}
