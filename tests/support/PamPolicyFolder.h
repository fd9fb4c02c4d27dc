#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A folder of PAM policies holding one service with the given rules, for a password
// check pointed at it instead of the system's policies.
class PamPolicyFolder
{
public:
    // Lets every password through, so that only Varnelo's own checks stand between a
    // password and an unlock.
    static constexpr const char *permitEverything = "auth required pam_permit.so\naccount required pam_permit.so\n";

    explicit PamPolicyFolder(const QByteArray &rules)
    {
        if (!m_folder.isValid())
            return;
        QFile policy(m_folder.filePath(service()));
        m_valid = policy.open(QIODevice::WriteOnly) && policy.write(rules) == rules.size();
    }

    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] QString folder() const { return m_folder.path(); }
    [[nodiscard]] static QString service() { return QStringLiteral("varnelo-test"); }

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};
