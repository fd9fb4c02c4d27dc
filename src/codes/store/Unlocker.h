#pragma once

#include "codes/store/UnlockResult.h"

#include <QString>

#include <QCoroTask>

// Asks the device owner to prove who they are before codes are shown or a sensitive
// action runs. The store only learns the outcome.
class Unlocker
{
public:
    virtual ~Unlocker() = default;

    // `reason` is shown in the prompt. Never throws: every problem is a result.
    [[nodiscard]] virtual QCoro::Task<UnlockResult> unlock(QString reason) = 0;
};
