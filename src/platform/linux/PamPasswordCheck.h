#pragma once

#include "platform/OwnerPasswordCheck.h"

// The owner's password checked through PAM, as a screen locker checks it: the
// authentication step and then the account step of the service, for the user that
// runs the process, so an expired or locked account does not unlock either.
//
// The service is "varnelo" so that administrators can give Varnelo a policy of its
// own (pam.d/varnelo in the source tree includes the distribution's common-auth).
// Where no such file is installed PAM applies its "other" service, which either
// does the same (Debian) or refuses everything; either way nothing is let through
// that PAM did not accept.
class PamPasswordCheck : public OwnerPasswordCheck
{
public:
    static constexpr const char *defaultService = "varnelo";

    // An empty user means the user that runs this process. An empty configuration
    // folder means the system's (/etc/pam.d); another one holds a policy of its own.
    explicit PamPasswordCheck(QString service = QString::fromLatin1(defaultService), QString user = {},
                              QString configurationFolder = {});

    // What one PAM status means for the owner. Only PAM_SUCCESS accepts: a status
    // this code does not know (a newer PAM's, a module's error) must never let
    // anyone through, so everything else is a refusal or an unavailable check.
    [[nodiscard]] static Outcome outcomeOf(int pamStatus);

    [[nodiscard]] std::optional<QString> unavailableReason() const override;
    [[nodiscard]] Result check(const QByteArray &password) override;

    [[nodiscard]] const QString &service() const noexcept { return m_service; }
    [[nodiscard]] QString user() const;

private:
    QString m_service;
    QString m_user;
    QString m_configurationFolder;
};
