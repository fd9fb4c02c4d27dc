#pragma once

#include "codes/model/CodeTick.h"

#include <QHash>
#include <QList>
#include <QUuid>

// Makes the code list's ticks. An account's code changes only when its counter does,
// so it is computed once per period and reused by the ticks in between, while every
// tick gets its own seconds remaining. The next period's code is made a few seconds
// ahead, each account at its own second, so that accounts whose codes all change at
// the same moment do not all cost that one tick. A tick of a long list then stays cheap.
// The ticker keeps codes, never secrets; clear() forgets them when the codes lock.
class CodeTicker
{
public:
    CodeTicker();

    [[nodiscard]] CodeTick tick(const OTPAccount &account, const QDateTime &instant);
    [[nodiscard]] QList<CodeTick> tick(const QList<OTPAccount> &accounts, const QDateTime &instant);
    void clear();

private:
    struct Entry {
        qint64 counter = -1;
        // What the code was made from; a change (an edited account) makes a new code.
        size_t secretFingerprint = 0;
        OTPAlgorithm algorithm = OTPAlgorithm::sha1;
        qint64 digits = 0;
        qint64 period = 0;
        QString code;
        // The following period's code, once made ahead of time.
        qint64 nextCounter = -1;
        QString nextCode;
    };

    size_t m_seed;
    QHash<QUuid, Entry> m_entries;
};
