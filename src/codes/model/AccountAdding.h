#pragma once

#include "codes/model/OTPAccount.h"

#include <QList>

// The outcome of adding a list of accounts: how many went in, and how many were
// left out as already present.
struct CodesAddResult {
    qint64 added = 0;
    qint64 skipped = 0;

    friend bool operator==(const CodesAddResult &, const CodesAddResult &) = default;
};

// What an import needs of the codes store: adding a list of accounts in one call.
// The store decides which accounts are duplicates; it throws when it cannot take
// changes (while locked) or when saving fails.
class AccountAdding
{
public:
    virtual ~AccountAdding() = default;
    virtual CodesAddResult add(const QList<OTPAccount> &accounts) = 0;
};
