/*
 * One import runs as a coroutine: it opens the backup off the main thread, adds the accounts to
 * the store, then stores an Outcome and emits ended. Storing the outcome is what makes isRunning
 * false, so progressText and markShown depend on it. If the object is destroyed during either
 * await, the coroutine returns without touching anything.
 */
#include "settings/CodesImport.h"

#include "codes/backup/BackupCrypto.h"
#include "codes/model/ImportReviewModel.h"
#include "codes/store/CodesAddProgress.h"
#include "codes/store/CodesStore.h"
#include "settings/CodesSettings.h"
#include "settings/Logging.h"

CodesImport::CodesImport(QObject *parent)
    : QObject(parent)
    , m_progress(new CodesAddProgress(this))
{}

CodesImport::~CodesImport() = default;

QCoro::Task<> CodesImport::run(QPointer<CodesStore> codes, QByteArray bytes, QString password)
{
    QPointer<CodesImport> self(this);
    Outcome outcome;
    std::optional<QList<OTPAccount>> accounts;
    try {
        auto opening = BackupCrypto::openInBackground(std::move(bytes), std::move(password));
        accounts = co_await opening;
    } catch (const std::exception &error) {
        outcome.message = CodesSettings::message(error);
    }
    // The import may have been deleted while the file was opened.
    if (!self)
        co_return;
    // The store went away during opening, so opened stays false and the message asks to unlock.
    if (accounts && !codes)
        outcome.message = QStringLiteral("Unlock your codes first");
    if (accounts && codes) {
        // Set before adding, so a failure midway still reports that the backup opened.
        outcome.opened = true;
        try {
            auto adding = codes->addInBackground(std::move(*accounts), m_progress);
            const CodesAddResult added = co_await adding;
            outcome.succeeded = true;
            outcome.message = ImportReviewModel::summary(added);
        } catch (const std::exception &error) {
            outcome.message = CodesSettings::message(error);
        }
        if (!self)
            co_return;
    }
    // Only failures after opening are logged; a wrong password is not.
    if (outcome.opened && !outcome.succeeded)
        qCWarning(lcSettings, "A backup import ended early: %s", qUtf8Printable(outcome.message));
    m_outcome = outcome;
    Q_EMIT ended(outcome);
}

QString CodesImport::progressText() const
{
    if (!isRunning())
        return {};
    const QString counted = m_progress->text();
    // The counted text is empty before the first save, e.g. while the file is still being opened.
    return counted.isEmpty() ? QStringLiteral("Importing\u2026") : counted;
}

void CodesImport::markShown()
{
    // The m_shown check keeps deleteLater from being queued twice; a running import is never
    // deleted here.
    if (isRunning() || m_shown)
        return;
    m_shown = true;
    deleteLater();
}
