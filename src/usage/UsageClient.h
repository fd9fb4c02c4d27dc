#pragma once

#include "usage/AsyncSupport.h"
#include "usage/UsageModel.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Finds a tool's executable: its absolute path, or none when it is not installed.
using UsageLocate = std::function<QCoro::Task<std::optional<QString>>(UsageProvider)>;

// The usage query client of one tool. Calls may overlap; each runs its own child.
class UsageClient
{
public:
    virtual ~UsageClient() = default;
    [[nodiscard]] virtual UsageProvider provider() const = 0;
    // None means the account is signed out. Throws UsageError, or an error of the process layer.
    virtual QCoro::Task<std::optional<UsageIdentity>> identity(UsageAccount account) = 0;
    virtual QCoro::Task<UsageSnapshot> usage(UsageAccount account) = 0;
};

// One running sign-in.
class UsageSignInHandle
{
public:
    virtual ~UsageSignInHandle() = default;
    // Ends when the sign-in finishes in any way.
    [[nodiscard]] virtual AsyncQueue<UsageSignInUpdate> updates() const = 0;
    // Passes a code the user pasted; does nothing where the tool takes none.
    virtual QCoro::Task<> submitCode(QString code) = 0;
    // Ends the sign-in as cancelled and stops the tool; nothing after the end.
    virtual QCoro::Task<> cancel() = 0;
    // Returns on success; throws the failure (a UsageError, CancelledError, or an error of the process layer).
    virtual QCoro::Task<> waitForCompletion() = 0;
};

// Starts the sign-in of one tool.
class UsageSignInStarting
{
public:
    virtual ~UsageSignInStarting() = default;
    [[nodiscard]] virtual UsageProvider provider() const = 0;
    // Returns once the tool's sign-in runs, with the handle to follow it.
    virtual QCoro::Task<std::shared_ptr<UsageSignInHandle>> startSignIn(UsageAccount account) = 0;
};
