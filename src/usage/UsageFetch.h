#pragma once

#include "usage/UsageClient.h"
#include "usage/UsageModel.h"

#include <QCoroTask>
#include <QDateTime>

#include <memory>
#include <variant>

// One query of one account.
struct FetchJob {
    UsageAccount account;
    std::shared_ptr<UsageClient> client;
    // The state has no identity: read the login first.
    bool needsIdentity = false;
    // The account's epoch when the job was made; a later one makes the outcome stale.
    qint64 epoch = 0;
    QDateTime started;
};

// What one query found.
struct FetchOutcome {
    enum class Identity { found, unchanged, signedOut };
    Identity identityKind = Identity::unchanged;
    UsageIdentity identity;
    std::variant<UsageSnapshot, UsageError> result = UsageError::signedOut();
};

// Runs one query: the login first where the job asks for it, then the usage, and on a
// failure of a known login one more look at who is signed in. Never throws: every
// failure is the outcome's result.
[[nodiscard]] QCoro::Task<FetchOutcome> fetchUsage(FetchJob job);
