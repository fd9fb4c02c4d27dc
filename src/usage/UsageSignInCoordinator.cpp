/*
 * Runs each account's sign-in as a chain of coroutines. start() stamps a fresh token and publishes
 * a starting attempt. run() awaits the starter's handle, stores it and moves the attempt to
 * waiting, then awaits completion while a detached listen() applies the tool's link and code
 * updates. Every step after an await rechecks the token through isCurrent(), so a cancel(),
 * rejectLink() or newer start() that removes or replaces the token turns later results into
 * no-ops. Attempts, handles and tokens are three hashes keyed by account id. finish() turns the
 * outcome into success, silent removal, a missing-tool hand-off or a failed phase.
 */
#include "usage/UsageSignInCoordinator.h"

#include "platform/Cancellation.h"
#include "usage/Logging.h"

#include <QPointer>

// Maps the phase to the lowercase string the views compare against; the trailing empty return is
// reached only for a value outside the enum.
QString UsageSignInAttempt::phaseName() const
{
    switch (phase) {
    case Phase::failed:
        return QStringLiteral("failed");
    case Phase::starting:
        return QStringLiteral("starting");
    case Phase::waiting:
        return QStringLiteral("waiting");
    case Phase::succeeded:
        return QStringLiteral("succeeded");
    }
    return {};
}

UsageSignInCoordinator::UsageSignInCoordinator(QHash<UsageProvider, std::shared_ptr<UsageSignInStarting>> starters,
                                               DesktopLinks::Opener openURL, QObject *parent)
    : QObject(parent)
    , m_starters(std::move(starters))
    , m_openURL(std::move(openURL))
{}

UsageSignInCoordinator::~UsageSignInCoordinator()
{
    // Tokens go first, so any continuation that still reaches this object while the handles are
    // being cancelled finds no current attempt and records nothing.
    m_tokens.clear();
    for (const std::shared_ptr<UsageSignInHandle> &handle : std::as_const(m_handles))
        cancelDetached(handle);
}

bool UsageSignInCoordinator::isSafeLink(const QUrl &url)
{
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}

void UsageSignInCoordinator::setAttempt(const QString &id, const UsageSignInAttempt &attempt)
{
    // An equal attempt is skipped so views are not refreshed for a no-op; an absent id always
    // inserts, even a default attempt.
    if (m_attempts.contains(id) && m_attempts.value(id) == attempt)
        return;
    m_attempts.insert(id, attempt);
    Q_EMIT attemptsChanged();
}

void UsageSignInCoordinator::removeAttempt(const QString &id)
{
    // Emits only when something was really removed, so cancelling an account with no attempt stays
    // silent.
    if (m_attempts.remove(id) > 0)
        Q_EMIT attemptsChanged();
}

bool UsageSignInCoordinator::isCurrent(const QString &id, const QUuid &token) const
{
    // A missing id never matches, which is why removing the token is enough to make an attempt
    // stale.
    const auto current = m_tokens.constFind(id);
    return current != m_tokens.cend() && current.value() == token;
}

void UsageSignInCoordinator::cancelDetached(std::shared_ptr<UsageSignInHandle> handle)
{
    // The handle is moved into the coroutine's frame, which keeps it alive until its cancel() ends
    // even though nobody awaits the returned task.
    [](std::shared_ptr<UsageSignInHandle> handle) -> QCoro::Task<> {
        auto cancelling = handle->cancel();
        co_await std::move(cancelling);
    }(std::move(handle));
}

void UsageSignInCoordinator::start(const UsageAccount &account)
{
    const QString id = account.id();
    // The old handle is cancelled and the new token stored before anything is published, so the
    // old run() sees it is stale when it resumes.
    if (const std::shared_ptr<UsageSignInHandle> old = m_handles.take(id))
        cancelDetached(old);
    const QUuid token = QUuid::createUuid();
    m_tokens.insert(id, token);
    // A default attempt (starting, no links, no message) wipes any earlier failure's text and
    // links.
    setAttempt(id, UsageSignInAttempt{});
    const std::shared_ptr<UsageSignInStarting> starter = m_starters.value(account.provider);
    if (!starter) {
        setAttempt(
            id, {UsageSignInAttempt::Phase::failed,
                 QStringLiteral("Sign-in isn't available for %1.").arg(UsageProviders::displayName(account.provider)),
                 {},
                 {},
                 false});
        return;
    }
    // Started and not awaited; run() reports through finish() on its own.
    run(account, starter, token);
}

QCoro::Task<> UsageSignInCoordinator::run(UsageAccount account, std::shared_ptr<UsageSignInStarting> starter,
                                          QUuid token)
{
    // The coordinator can be destroyed while this coroutine is suspended; self then turns null,
    // and every later step checks it before touching members.
    const QPointer<UsageSignInCoordinator> self(this);
    const QString id = account.id();
    std::shared_ptr<UsageSignInHandle> handle;
    // The error is captured and handled after the try block because co_await is not allowed inside
    // a catch handler.
    std::exception_ptr startError;
    try {
        auto starting = starter->startSignIn(account);
        handle = co_await std::move(starting);
    } catch (...) {
        startError = std::current_exception();
    }
    if (startError) {
        // A failed start is shown only if this attempt is still the account's; otherwise the
        // replacement owns what is shown.
        if (self && self->isCurrent(id, token))
            self->finish(id, token, startError);
        co_return;
    }
    if (!self || !self->isCurrent(id, token)) {
        // Superseded or cancelled while the tool was starting: it must not run on unseen.
        auto cancelling = handle->cancel();
        co_await std::move(cancelling);
        co_return;
    }
    // From here cancel(), submitCode() and rejectLink() can reach the tool through m_handles.
    self->m_handles.insert(id, handle);
    // Builds on the stored attempt so that anything already recorded for it is kept.
    UsageSignInAttempt waiting = self->m_attempts.value(id);
    waiting.phase = UsageSignInAttempt::Phase::waiting;
    self->setAttempt(id, waiting);

    // Resolves once the update stream has ended, so finish() below never runs before the last link
    // or code update is applied.
    AsyncResult<bool> listened;
    // The listener is its own coroutine because run() must await completion at the same time; its
    // arguments are copied into its frame so they outlive this call.
    [](QPointer<UsageSignInCoordinator> self, QString id, std::shared_ptr<UsageSignInHandle> handle, QUuid token,
       AsyncResult<bool> listened) -> QCoro::Task<> {
        if (self) {
            auto listening = self->listen(id, handle, token);
            co_await std::move(listening);
        }
        listened.resolve(true);
    }(self, id, handle, token, listened);

    std::exception_ptr outcome;
    try {
        auto completing = handle->waitForCompletion();
        co_await std::move(completing);
    } catch (...) {
        outcome = std::current_exception();
    }
    // Without this wait a late openInBrowser update could rewrite an attempt that had already
    // succeeded or failed.
    co_await listened.wait();
    if (!self)
        co_return;
    if (!self->isCurrent(id, token)) {
        // Whoever replaced or cancelled this attempt has cancelled its tool; a late end records nothing.
        if (!outcome)
            qCInfo(lcUsage, "A sign-in that was replaced or cancelled ended on its own; nothing recorded.");
        co_return;
    }
    self->finish(id, token, outcome);
}

// Reads the handle's updates until the queue ends (next() yields nothing) or the coordinator is
// gone; updates for a stale token are drained but ignored. Each update starts from the stored
// attempt and writes one field back.
QCoro::Task<> UsageSignInCoordinator::listen(QString id, std::shared_ptr<UsageSignInHandle> handle, QUuid token)
{
    const QPointer<UsageSignInCoordinator> self(this);
    const AsyncQueue<UsageSignInUpdate> updates = handle->updates();
    while (true) {
        const std::optional<UsageSignInUpdate> update = co_await updates.next();
        if (!update || !self)
            co_return;
        if (!self->isCurrent(id, token))
            continue;
        UsageSignInAttempt attempt = self->m_attempts.value(id);
        switch (update->kind) {
        case UsageSignInUpdate::Kind::openInBrowser:
            // An unsafe browser link fails the whole attempt and cancels the tool, while an unsafe
            // fallback link below is only dropped with a warning.
            if (!isSafeLink(update->url)) {
                self->rejectLink(id);
                continue;
            }
            attempt.authURL = update->url;
            self->setAttempt(id, attempt);
            // Started, not awaited, so updates keep flowing while the opener runs.
            self->openLink(id, token, update->url);
            break;
        case UsageSignInUpdate::Kind::fallbackURL:
            // Shown for the user to open, so it is held to the same rule as the one opened.
            if (!isSafeLink(update->url)) {
                qCWarning(lcUsage, "The CLI offered a sign-in link that isn't https; it isn't shown.");
                continue;
            }
            attempt.fallbackURL = update->url;
            self->setAttempt(id, attempt);
            break;
        case UsageSignInUpdate::Kind::acceptsCode:
            // Within one attempt this only ever turns true; a new attempt starts it false again.
            attempt.acceptsCode = true;
            self->setAttempt(id, attempt);
            break;
        }
    }
}

QCoro::Task<> UsageSignInCoordinator::openLink(QString id, QUuid token, QUrl url)
{
    // Without an opener nothing opens and browserFailed keeps its value.
    if (!m_openURL)
        co_return;
    const QPointer<UsageSignInCoordinator> self(this);
    auto opening = m_openURL(url);
    const bool opened = co_await std::move(opening);
    // Only the attempt the link belongs to is marked, and only while it still waits on it.
    if (!self || !self->isCurrent(id, token) || !self->m_attempts.contains(id))
        co_return;
    UsageSignInAttempt attempt = self->m_attempts.value(id);
    if (attempt.phase == UsageSignInAttempt::Phase::failed || attempt.phase == UsageSignInAttempt::Phase::succeeded)
        co_return;
    // A later successful opening clears the flag again.
    attempt.browserFailed = !opened;
    self->setAttempt(id, attempt);
}

void UsageSignInCoordinator::openLinkAgain(const QString &id)
{
    // Needs the token as well: after rejectLink() the failed attempt stays visible but has no
    // token, so its link is not reopened.
    if (!m_attempts.contains(id) || !m_tokens.contains(id))
        return;
    const UsageSignInAttempt attempt = m_attempts.value(id);
    // The opened link wins over the fallback; with neither, the empty URL fails isSafeLink() and
    // nothing happens.
    const QUrl link = !attempt.authURL.isEmpty() ? attempt.authURL : attempt.fallbackURL;
    // The attempt keeps only safe links; checked again because this opens the browser.
    if (isSafeLink(link))
        openLink(id, m_tokens.value(id), link);
}

void UsageSignInCoordinator::rejectLink(const QString &id)
{
    // Unlike cancel(), the attempt is kept as failed with the blocked-link message; dropping the
    // token makes run() ignore whatever the tool does next.
    setAttempt(id, {UsageSignInAttempt::Phase::failed, blockedLinkMessage, {}, {}, false});
    m_tokens.remove(id);
    if (const std::shared_ptr<UsageSignInHandle> handle = m_handles.take(id))
        cancelDetached(handle);
}

void UsageSignInCoordinator::finish(const QString &id, const QUuid &token, std::exception_ptr error)
{
    if (!isCurrent(id, token))
        return;
    // The handle is dropped in every branch since the tool has ended; the token stays on success
    // and failure, so openLinkAgain() still treats the attempt as current.
    m_handles.remove(id);
    if (!error) {
        UsageSignInAttempt attempt = m_attempts.value(id);
        attempt.phase = UsageSignInAttempt::Phase::succeeded;
        setAttempt(id, attempt);
        if (onSignedIn)
            onSignedIn(id);
        return;
    }
    try {
        // Rethrowing recovers the stored exception's type: a cancellation removes the attempt with
        // no message, any other std::exception becomes the failed phase with describe()'s text.
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        m_tokens.remove(id);
        removeAttempt(id);
    } catch (const std::exception &failure) {
        const auto *usageError = dynamic_cast<const UsageError *>(&failure);
        // The hand-off happens only when onCLIMissing is set; without it the missing tool shows as
        // an ordinary failure.
        if (usageError && usageError->kind() == UsageError::Kind::cliMissing && onCLIMissing) {
            // Trying again cannot help until the tool is installed: the attempt gives way
            // to the account's own state, which says so and links to the install page.
            onCLIMissing(id);
            m_tokens.remove(id);
            removeAttempt(id);
            return;
        }
        UsageSignInAttempt attempt = m_attempts.value(id);
        attempt.phase = UsageSignInAttempt::Phase::failed;
        attempt.message = describe(failure);
        setAttempt(id, attempt);
    }
}

QCoro::Task<> UsageSignInCoordinator::cancel(QString id)
{
    // Token and attempt go synchronously, so the view updates at once and run() treats the tool's
    // ending as stale rather than as a failure; only then is the tool's cancel() awaited.
    m_tokens.remove(id);
    removeAttempt(id);
    const std::shared_ptr<UsageSignInHandle> handle = m_handles.take(id);
    if (!handle)
        co_return;
    auto cancelling = handle->cancel();
    co_await std::move(cancelling);
}

QCoro::Task<> UsageSignInCoordinator::submitCode(QString code, QString id)
{
    const QPointer<UsageSignInCoordinator> self(this);
    const std::shared_ptr<UsageSignInHandle> handle = m_handles.value(id);
    if (!handle)
        co_return;
    // Read before the await, because start() may replace the token while the tool is still
    // receiving the code.
    const QUuid token = m_tokens.value(id);
    bool failed = false;
    try {
        auto submitting = handle->submitCode(code);
        co_await std::move(submitting);
    } catch (const std::exception &) {
        // A success changes nothing here; the handle's updates and completion move the attempt on
        // from there.
        failed = true;
    }
    // Only the attempt the code was meant for is marked, not one started since.
    if (!failed || !self || !self->isCurrent(id, token) || !self->m_attempts.contains(id))
        co_return;
    UsageSignInAttempt attempt = self->m_attempts.value(id);
    attempt.phase = UsageSignInAttempt::Phase::failed;
    attempt.message = codeFailedMessage;
    self->setAttempt(id, attempt);
}

void UsageSignInCoordinator::cancelAttempt(const QString &id)
{
    // The wrapper coroutine awaits the task, so the view's call returns without holding it.
    [](QCoro::Task<> task) -> QCoro::Task<> { co_await std::move(task); }(cancel(id));
}

void UsageSignInCoordinator::submitPastedCode(const QString &code, const QString &id)
{
    // Whitespace around a pasted code is trimmed before the tool sees it.
    [](QCoro::Task<> task) -> QCoro::Task<> { co_await std::move(task); }(submitCode(code.trimmed(), id));
}
