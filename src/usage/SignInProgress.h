#pragma once

#include "usage/AsyncSupport.h"
#include "usage/UsageModel.h"

#include <QCoroTask>

#include <exception>

// The one-shot outcome of a sign-in plus its stream of updates. The first finish wins,
// whoever makes it (the tool's end, the time limit or a cancel); nothing is published
// after it, and the update stream ends with it.
class SignInProgress
{
public:
    [[nodiscard]] AsyncQueue<UsageSignInUpdate> updates() const { return m_updates; }
    // Dropped once the progress has finished.
    void send(const UsageSignInUpdate &update) const;
    // A null error is success. True only for the call that finished the progress.
    bool finish(std::exception_ptr error) const;
    bool succeed() const { return finish(nullptr); }
    [[nodiscard]] bool isFinished() const { return m_result.isResolved(); }
    // Returns on success and throws the failure, at once when already finished.
    QCoro::Task<> wait() const;

private:
    AsyncQueue<UsageSignInUpdate> m_updates;
    AsyncResult<std::exception_ptr> m_result;
};
