/*
 * This class backs the Codes settings page: it turns the store's state into text, runs the export
 * and import flows as coroutines, and drives the password sheet and the one-line result. Imports
 * live in CodesImports beyond the page. The page follows every unshown one, shows the outcomes of
 * those that end, and marks them shown only while m_seen is true. The sheet's own import is
 * awaited directly by handleImport and kept apart through m_ownImport, so its progress and outcome
 * go to the sheet. Each coroutine holds a QPointer to the page and returns without touching
 * members if the page was destroyed during an await.
 */
#include "settings/CodesSettings.h"

#include "codes/backup/BackupCrypto.h"
#include "codes/backup/BackupEnvelope.h"
#include "codes/backup/BackupError.h"
#include "codes/model/ImportReviewModel.h"
#include "codes/store/CodesAddFailure.h"
#include "codes/store/CodesAddProgress.h"
#include "codes/store/CodesStore.h"
#include "codes/store/CodesStoreError.h"
#include "platform/SignalWait.h"
#include "platform/TestEnvironment.h"
#include "settings/BackupFile.h"
#include "settings/CodesImport.h"
#include "settings/CodesImports.h"
#include "settings/Logging.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// Result kinds compared with m_resultKind, and sheet modes compared with m_sheetMode.
const QString kSuccess = QStringLiteral("success");
const QString kFailure = QStringLiteral("failure");
const QString kExport = QStringLiteral("export");
const QString kImport = QStringLiteral("import");
const QString kNotABackup = QStringLiteral("That file isn't a Varnelo backup");

} // namespace

CodesSettings::CodesSettings(QObject *parent)
    : QObject(parent)
{}

CodesSettings::~CodesSettings() = default;

void CodesSettings::setServices(SettingsServices *services)
{
    // The same services need no rewiring and emit nothing.
    if (m_services == services)
        return;
    // Old connections are dropped first, so a store or import list no longer used can't reach this
    // page.
    if (m_codes)
        disconnect(m_codes, nullptr, this, nullptr);
    if (m_services)
        disconnect(&m_services->codesImports(), nullptr, this, nullptr);
    m_services = services;
    m_codes = services ? services->codes() : nullptr;
    if (m_codes) {
        connect(m_codes, &CodesStore::loadStateChanged, this, &CodesSettings::storeChanged);
        connect(m_codes, &CodesStore::accountsChanged, this, &CodesSettings::storeChanged);
        connect(m_codes, &CodesStore::isUnlockingChanged, this, &CodesSettings::storeChanged);
        connect(m_codes, &CodesStore::isSyncingChanged, this, &CodesSettings::storeChanged);
    }
    if (m_services) {
        connect(&m_services->codesImports(), &CodesImports::started, this, [this](CodesImport *import) {
            // m_starting skips the sheet's own import, which handleImport appends itself; the
            // contains check skips an import already followed.
            if (!m_starting && !m_imports.contains(import))
                follow(import);
        });
    }
    // Built by a view, the page asks once all its bindings are set: only then does it
    // know whether it can be seen.
    if (!m_building)
        followImports();
    Q_EMIT servicesChanged();
    Q_EMIT storeChanged();
}

void CodesSettings::setSeen(bool seen)
{
    if (m_seen == seen)
        return;
    m_seen = seen;
    Q_EMIT seenChanged();
    // Becoming seen is when outcomes that ended unseen become shown.
    if (!m_building)
        followImports();
}

void CodesSettings::classBegin()
{
    m_building = true;
}

void CodesSettings::componentComplete()
{
    m_building = false;
    // All bindings are set by now, so seen is known and imports can be followed.
    followImports();
}

void CodesSettings::followImports()
{
    if (!m_services)
        return;
    // unshown lists imports oldest first, so their outcomes are joined in the order the imports
    // started.
    for (CodesImport *import : m_services->codesImports().unshown()) {
        if (!m_imports.contains(import))
            follow(import);
    }
    tellShownOutcomes();
}

void CodesSettings::follow(CodesImport *import)
{
    m_imports.append(import);
    // An import that already ended shows its outcome at once and needs no connections.
    if (!import->isRunning()) {
        showOutcome(*import->outcome());
        return;
    }
    connect(&import->progress(), &CodesAddProgress::changed, this, &CodesSettings::importsProgressChanged);
    // The page is the context object, so the connection goes when the page does.
    connect(import, &CodesImport::ended, this, [this](const CodesImport::Outcome &outcome) {
        showOutcome(outcome);
        tellShownOutcomes();
        Q_EMIT importsProgressChanged();
    });
    Q_EMIT importsProgressChanged();
}

void CodesSettings::tellShownOutcomes()
{
    if (!m_seen)
        return;
    // Imports deleted after being shown elsewhere leave null pointers, which are dropped before
    // use.
    m_imports.removeIf([](const QPointer<CodesImport> &import) { return !import; });
    // The sheet's import is told once the sheet has taken its outcome.
    for (const QPointer<CodesImport> &import : std::as_const(m_imports)) {
        // Running imports are passed too; markShown ignores them, and this runs again when each
        // one ends.
        if (import != m_ownImport)
            import->markShown();
    }
}

void CodesSettings::showOutcome(const CodesImport::Outcome &outcome)
{
    const QString kind = outcome.succeeded ? kSuccess : kFailure;
    // Two imports that ended unseen are both told; a failure colours the line.
    if (!m_resultKind.isEmpty() && m_shownOutcomes > 0) {
        setResult(m_resultKind == kFailure ? kFailure : kind, m_resultMessage + QLatin1Char('\n') + outcome.message);
    } else {
        setResult(kind, outcome.message);
    }
    ++m_shownOutcomes;
}

QString CodesSettings::accountCountTitle() const
{
    // A failed load's message takes priority over the unlock prompt.
    if (m_codes && m_codes->loadState() == CodesStore::LoadState::failed)
        return m_codes->loadFailureMessage();
    if (needsUnlock())
        return QStringLiteral("Unlock to see your codes");
    // needsUnlock was false, so m_codes is set and loaded here. Zero accounts reads "0 accounts".
    const qsizetype count = m_codes->accounts().size();
    return count == 1 ? QStringLiteral("1 account") : QString::number(count) + QStringLiteral(" accounts");
}

QString CodesSettings::syncCaption() const
{
#ifdef Q_OS_MACOS
    if (m_codes && m_codes->isSyncing())
        return QStringLiteral("Saved to iCloud Keychain — syncs when iCloud Keychain is on. If you turn off iCloud "
                              "Keychain, macOS may remove them from this Mac — export a backup too.");
    if (m_codes && m_codes->vault().canSync())
        return QStringLiteral("Codes are saved on this Mac only. Turn on iCloud Keychain to sync, or export a backup.");
    return QStringLiteral("Codes are saved on this Mac only. Export a backup to keep a copy.");
#else
    // No keyring here syncs, whatever the vault was built for.
    return QStringLiteral("Codes are saved in this computer's login keyring only. Export a backup to keep a copy.");
#endif
}

QString CodesSettings::sheetProgress() const
{
    // Empty unless the sheet is working on its own import.
    if (!m_sheetWorking || m_sheetMode != kImport || !m_ownImport)
        return {};
    return m_ownImport->progress().text();
}

QString CodesSettings::importsProgress() const
{
    QStringList lines;
    for (const QPointer<CodesImport> &import : m_imports) {
        // Only other imports still running are listed; the sheet's own import shows in
        // sheetProgress.
        if (import && import != m_ownImport && import->isRunning())
            lines.append(import->progressText());
    }
    return lines.join(QLatin1Char('\n'));
}

QString CodesSettings::failureAdvice() const
{
    if (m_codes && m_codes->loadState() == CodesStore::LoadState::failed)
        return m_codes->loadFailureAdvice();
    return {};
}

QString CodesSettings::loadFailureResult() const
{
    return m_codes->loadFailureMessage() + QLatin1Char(' ') + m_codes->loadFailureAdvice();
}

bool CodesSettings::needsUnlock() const
{
    // Having no store counts as needing unlock, as does any state other than loaded.
    return !m_codes || m_codes->loadState() != CodesStore::LoadState::loaded;
}

bool CodesSettings::isUnlocking() const
{
    return m_codes && m_codes->isUnlocking();
}

QString CodesSettings::message(const std::exception &error)
{
    // Each known error type gets its own text; anything else falls back to saveFailedText.
    if (const auto *backup = dynamic_cast<const BackupError *>(&error))
        return backup->message();
    if (dynamic_cast<const CodesStoreError *>(&error))
        return QStringLiteral("Unlock your codes first");
    // How many went in, and the keyring's reason for the rest.
    if (const auto *stopped = dynamic_cast<const CodesAddFailure *>(&error))
        return saveFailedText + QStringLiteral(". ") + stopped->detail();
    return saveFailedText;
}

void CodesSettings::unlock()
{
    if (m_codes)
        m_codes->unlock();
}

void CodesSettings::startExport()
{
    // Runs on by itself; its outcome shows in the sheet or the outcome line.
    exportFlow();
}

void CodesSettings::startImport()
{
    importFlow();
}

QCoro::Task<> CodesSettings::exportFlow()
{
    QPointer<CodesSettings> self(this);
    QPointer<CodesStore> codes = m_codes;
    if (!codes)
        co_return;
    // Clears an earlier result so it doesn't stay visible while this flow runs.
    setResult({}, {});
    auto authorization = codes->authorize(exportReason);
    const bool authorized = co_await authorization;
    // The authorization may wait on a prompt, and the page or the store may be gone afterwards.
    if (!self || !codes)
        co_return;
    if (authorized) {
        if (codes->accounts().isEmpty())
            setResult(kFailure, QStringLiteral("No accounts to export"));
        else
            setSheet(kExport);
    } else if (!codes->unlockFailure().isEmpty()) {
        setResult(kFailure, codes->unlockFailure());
    } else if (codes->loadState() == CodesStore::LoadState::failed) {
        // The password was right but the codes could not be read: say so, not nothing.
        setResult(kFailure, loadFailureResult());
    }
    Q_EMIT flowFinished();
}

QCoro::Task<bool> CodesSettings::ensureLoaded()
{
    QPointer<CodesSettings> self(this);
    QPointer<CodesStore> codes = m_codes;
    if (!codes)
        co_return false;
    // Already loaded, so no prompt is needed.
    if (codes->loadState() == CodesStore::LoadState::loaded)
        co_return true;
    auto unlocking = codes->unlock();
    co_await unlocking;
    if (!self || !codes)
        co_return false;
    const bool loaded = codes->loadState() == CodesStore::LoadState::loaded;
    // Only this import's own failed unlock is reported: a message left over from an
    // earlier prompt says nothing about this import.
    if (!loaded && !codes->unlockFailure().isEmpty())
        setResult(kFailure, codes->unlockFailure());
    else if (codes->loadState() == CodesStore::LoadState::failed)
        setResult(kFailure, loadFailureResult());
    co_return loaded;
}

QCoro::Task<> CodesSettings::importFlow()
{
    QPointer<CodesSettings> self(this);
    setResult({}, {});
    auto loading = ensureLoaded();
    const bool loaded = co_await loading;
    // flowFinished is emitted only while the page still exists.
    if (!self || !loaded || !m_services) {
        if (self)
            Q_EMIT flowFinished();
        co_return;
    }
    const auto &choose = m_services->actions().chooseOpenFile;
    // Having no chooser set up counts as the user choosing no file.
    const std::optional<QString> path = choose ? choose() : std::nullopt;
    if (!self)
        co_return;
    if (!path) {
        Q_EMIT flowFinished();
        co_return;
    }
    std::optional<QByteArray> bytes;
    try {
        auto reading = BackupFile::readInBackground(*path);
        bytes = co_await reading;
    } catch (const std::exception &) {
        // Any read error (a FIFO, a file too large, an unreadable file) ends in the same "not a
        // backup" message.
        bytes.reset();
    }
    if (!self)
        co_return;
    if (!bytes) {
        setResult(kFailure, kNotABackup);
        Q_EMIT flowFinished();
        co_return;
    }
    // The bytes stay for the password step and survive a wrong password, so another try needs no
    // new read.
    m_importData = std::move(bytes);
    setSheet(kImport, QFileInfo(*path).fileName());
    Q_EMIT flowFinished();
}

void CodesSettings::setExportIterationsForTests(int iterations)
{
    // Outside tests the iteration count is never changed.
    if (TestEnvironment::isRunningTests())
        m_exportIterations = iterations;
}

void CodesSettings::submitPassword(const QString &password, const QString &confirm)
{
    // Ignored for an empty password, while the sheet is working, or when no sheet is open.
    if (password.isEmpty() || m_sheetWorking || m_sheetMode.isEmpty())
        return;
    // A new backup is never sealed with a password cut short, and the same password must
    // open it again later.
    if (m_sheetMode == kExport && password.size() > BackupEnvelope::maximumPasswordLength) {
        setSheetState(false, QStringLiteral("Use at most %1 characters").arg(BackupEnvelope::maximumPasswordLength));
        return;
    }
    // Compared as text: canonically equivalent forms of the same characters match.
    if (m_sheetMode == kExport &&
        password.normalized(QString::NormalizationForm_C) != confirm.normalized(QString::NormalizationForm_C)) {
        setSheetState(false, QStringLiteral("Passwords don't match"));
        return;
    }
    // Set to working before the flow starts, so a second submit is refused by the check above.
    setSheetState(true, {});
    submitFlow(password);
}

QCoro::Task<> CodesSettings::submitFlow(QString password)
{
    QPointer<CodesSettings> self(this);
    std::optional<QString> answer;
    if (m_sheetMode == kExport) {
        auto handling = handleExport(std::move(password));
        answer = co_await handling;
    } else {
        auto handling = handleImport(std::move(password));
        answer = co_await handling;
    }
    if (!self)
        co_return;
    // A returned message shows in the sheet, and nullopt clears it. On success the handlers have
    // already closed the sheet.
    setSheetState(false, answer.value_or(QString()));
    Q_EMIT flowFinished();
}

QCoro::Task<std::optional<QString>> CodesSettings::handleExport(QString password)
{
    QPointer<CodesSettings> self(this);
    if (!m_codes || m_codes->loadState() != CodesStore::LoadState::loaded)
        co_return QStringLiteral("Your codes locked. Close this and export again.");
    QList<OTPAccount> accounts = m_codes->accounts();
    std::optional<QByteArray> sealed;
    std::optional<QString> failure;
    try {
        auto sealing = BackupCrypto::sealInBackground(std::move(accounts), std::move(password), m_exportIterations);
        sealed = co_await sealing;
    } catch (const std::exception &error) {
        // The sheet stays open with this message, so the user can try again.
        failure = message(error);
    }
    if (!self)
        co_return std::nullopt;
    if (failure)
        co_return failure;
    // The sealed bytes wait for finishSheet, which schedules the save dialog.
    m_sealedExport = std::move(sealed);
    setSheet({});
    finishSheet();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CodesSettings::handleImport(QString password)
{
    QPointer<CodesSettings> self(this);
    if (!m_importData)
        co_return kNotABackup;
    if (!m_codes || !m_services)
        co_return QStringLiteral("Unlock your codes first");

    // The import is kept beyond this page, which may be closed before it ends.
    m_starting = true;
    QPointer<CodesImport> import(m_services->codesImports().start(*m_codes, *m_importData, std::move(password)));
    m_starting = false;
    m_ownImport = import;
    m_imports.append(import);
    // Progress changes redraw the sheet through sheetProgress.
    connect(&import->progress(), &CodesAddProgress::changed, this, &CodesSettings::sheetChanged);
    // Its own end only, asked for before each wait: another import's end never takes its place.
    std::optional<CodesImport::Outcome> outcome;
    // The loop checks isRunning before each wait, so an end that already happened is not missed.
    // It waits on this import's own ended signal only, so another import's end can't be taken for
    // it.
    while (!outcome && self && import) {
        if (!import->isRunning()) {
            outcome = import->outcome();
            break;
        }
        auto waiting = signalOrGone(import.data(), &CodesImport::ended, this);
        outcome = co_await waiting;
    }
    if (!self)
        co_return std::nullopt;
    // Cleared before tellShownOutcomes, so this time the sheet's own import is marked shown too.
    m_ownImport = nullptr;
    // The import went away without an outcome, so there is nothing to show.
    if (!outcome)
        co_return std::nullopt;
    tellShownOutcomes();
    // A wrong password, or a failure midway: the sheet stays, with the file, to try again.
    if (!outcome->succeeded)
        co_return outcome->message;
    // The file is no longer needed once the import succeeded.
    m_importData.reset();
    setResult(kSuccess, outcome->message);
    setSheet({});
    finishSheet();
    co_return std::nullopt;
}

void CodesSettings::cancelSheet()
{
    // A working sheet can't be cancelled.
    if (m_sheetWorking)
        return;
    // Dropping both means finishSheet schedules no save.
    m_sealedExport.reset();
    m_importData.reset();
    setSheet({});
    finishSheet();
}

void CodesSettings::finishSheet()
{
    if (!m_sealedExport)
        return;
    // On the next turn, so the sheet is gone before the save dialog comes up.
    QTimer::singleShot(0, this, &CodesSettings::saveSealedExport);
}

void CodesSettings::saveSealedExport()
{
    if (!m_sealedExport || !m_services)
        return;
    // Taken out first, so any later call finds nothing and returns.
    const QByteArray bytes = *std::exchange(m_sealedExport, std::nullopt);
    const auto &choose = m_services->actions().chooseSaveFile;
    const std::optional<QString> path = choose ? choose(suggestedFileName) : std::nullopt;
    if (!path) {
        Q_EMIT flowFinished();
        return;
    }
    try {
        BackupFile::write(*path, bytes);
        setResult(kSuccess, QStringLiteral("Saved ") + QFileInfo(*path).fileName());
    } catch (const BackupSaveError &error) {
        setResult(kFailure, error.message());
    }
    Q_EMIT flowFinished();
}

void CodesSettings::setResult(const QString &kind, const QString &message)
{
    // Any direct result ends a run of joined outcomes, even when the text is unchanged.
    m_shownOutcomes = 0;
    if (m_resultKind == kind && m_resultMessage == message)
        return;
    m_resultKind = kind;
    m_resultMessage = message;
    Q_EMIT resultChanged();
}

void CodesSettings::setSheet(const QString &mode, const QString &fileName)
{
    // A working state or a leftover error counts as a change even when the mode and file name stay
    // the same.
    const bool changed =
        m_sheetMode != mode || m_sheetFileName != fileName || m_sheetWorking || !m_sheetError.isEmpty();
    m_sheetMode = mode;
    m_sheetFileName = fileName;
    // Each presentation starts with no message and not working.
    m_sheetWorking = false;
    m_sheetError.clear();
    if (changed)
        Q_EMIT sheetChanged();
}

void CodesSettings::setSheetState(bool working, const QString &error)
{
    // Unchanged state emits nothing.
    if (m_sheetWorking == working && m_sheetError == error)
        return;
    m_sheetWorking = working;
    m_sheetError = error;
    Q_EMIT sheetChanged();
}
