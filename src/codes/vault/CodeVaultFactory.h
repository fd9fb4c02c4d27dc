#pragma once

#include "platform/Facilities.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class CodeVault;

// Decides, once per process, which vault keeps the authenticator accounts.
class CodeVaultFactory
{
public:
    CodeVaultFactory() = delete;

    static constexpr QLatin1String serviceKey{"VarneloCodesKeychainService"};
    static constexpr QLatin1String accessGroupKey{"VarneloCodesKeychainAccessGroup"};
    static constexpr QLatin1String defaultService{"com.quorvanel.varnelo.codes.dev"};

    // In memory when the process's facilities are (nothing else is read); otherwise
    // the vault that the application's info resource configures (makeFromInfo()).
    [[nodiscard]] static std::unique_ptr<CodeVault> makeDefault(Facilities facilities);
    // With an access group, the sync-aware vault over the synchronised and the login
    // keychain of the same service; without one, the login keychain alone. Both are
    // over the platform's secret store as `facilities` allow it.
    [[nodiscard]] static std::unique_ptr<CodeVault> makeFromInfo(const QJsonObject &info, Facilities facilities);

    // The service name in `info`, used as written when it is text that is not blank,
    // else defaultService.
    [[nodiscard]] static QString service(const QJsonObject &info);
    // The access group in `info` by the same rule, else none.
    [[nodiscard]] static std::optional<QString> accessGroup(const QJsonObject &info);
};
