#pragma once

#include "codes/model/OTPAccount.h"

// Whether two accounts are one, wherever they meet (listed, stored, offered, being
// saved): the same id, or the same key making the same codes (algorithm, digits,
// period) under the same issuer and account name. The nickname, colour, pin, site and
// creation time are the user's own and do not count.
[[nodiscard]] inline bool hasSameKeyAndLabels(const OTPAccount &a, const OTPAccount &b)
{
    return a.secret == b.secret && a.issuer == b.issuer && a.accountName == b.accountName &&
           a.algorithm == b.algorithm && a.digits == b.digits && a.period == b.period;
}

[[nodiscard]] inline bool isSameAccount(const OTPAccount &a, const OTPAccount &b)
{
    return a.id == b.id || hasSameKeyAndLabels(a, b);
}
