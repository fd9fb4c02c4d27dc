/*
 * Drives the import of an exporter's QR sequence. ingest() decodes each scanned text, adds the
 * batch to the migration session, and turns progress or failure into a status line. When the
 * session completes, complete() builds one selected review row per account, notes skipped
 * counter-based accounts and signals completion. The rows can then be edited by index, and
 * importSelected() hands the selected, trimmed accounts to the store.
 */
#include "codes/model/ImportReviewModel.h"

#include "codes/model/GoogleMigration.h"
#include "codes/model/OTPImportError.h"

#include <algorithm>

ImportReviewModel::ImportReviewModel(QObject *parent)
    : QObject(parent)
{}

int ImportReviewModel::selectedCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const ReviewRow &row) { return row.isSelected; }));
}

std::optional<QString> ImportReviewModel::ingest(const QString &payload)
{
    // Once complete, every scan is ignored.
    if (m_isComplete)
        return std::nullopt;
    if (m_lastPayload && *m_lastPayload == payload)
        return std::nullopt;
    // Recorded before decoding, so the same text arriving again, even one that failed to decode,
    // returns at once without reporting anything.
    m_lastPayload = payload;

    MigrationBatch batch;
    try {
        batch = GoogleMigration::decode(payload);
    } catch (const std::exception &error) {
        return reportFailure(error);
    }
    return ingestValidBatch(batch);
}

std::optional<QString> ImportReviewModel::ingestValidBatch(const MigrationBatch &batch)
{
    MigrationSession::Progress progress;
    try {
        progress = m_session.add(batch);
    } catch (const std::exception &error) {
        // Errors from the session take the same path as decoding errors.
        return reportFailure(error);
    }
    if (progress.isComplete) {
        complete();
        return std::nullopt;
    }
    // For example, 1 of 3 gives "Scanned 1 of 3 — show the next code". The text is returned only
    // when it differs from the current status.
    return setStatusIfChanged(
        QStringLiteral("Scanned %1 of %2 \u2014 show the next code").arg(progress.received).arg(progress.total));
}

std::optional<QString> ImportReviewModel::reportFailure(const std::exception &error)
{
    const auto *importError = dynamic_cast<const OTPImportError *>(&error);
    // Exceptions other than OTPImportError get the notAnOTPCode text.
    return setStatusIfChanged(importError ? importError->message()
                                          : OTPImportError::text(OTPImportError::Kind::notAnOTPCode));
}

// Returns the new text, or nothing when it equals the current status, so the caller can announce
// only changes.
std::optional<QString> ImportReviewModel::setStatusIfChanged(const QString &text)
{
    if (m_status == text)
        return std::nullopt;
    setStatus(text);
    return text;
}

void ImportReviewModel::complete()
{
    m_isComplete = true;
    setStatus(std::nullopt);
    // Cleared so that the finished import leaves no scanned text behind.
    m_lastPayload.reset();

    QList<ReviewRow> rows;
    for (const OTPAccount &account : m_session.accounts()) {
        ReviewRow row;
        row.id = account.id;
        row.account = account;
        row.isSelected = true;
        // Rows without an account name are flagged so the view can ask for one.
        row.needsEmail = account.accountName.isEmpty();
        rows.append(row);
    }
    // Compared before the assignment, so that rowsChanged fires only when the list really differs.
    const bool rowsChanged = m_rows != rows;
    m_rows = rows;

    const qsizetype skipped = m_session.skippedCounterBased().size();
    // For example, 3 skipped gives "3 counter-based accounts can't be imported", and 0 removes the
    // note.
    if (skipped == 0)
        setSkippedNote(std::nullopt);
    else if (skipped == 1)
        setSkippedNote(QStringLiteral("1 counter-based account can't be imported"));
    else
        setSkippedNote(QStringLiteral("%1 counter-based accounts can't be imported").arg(skipped));

    // Announced after every field is set, so an observer of completion sees the rows.
    if (rowsChanged)
        Q_EMIT this->rowsChanged();
    Q_EMIT isCompleteChanged();
}

void ImportReviewModel::setRowSelected(int index, bool selected)
{
    // An index out of range or an unchanged value returns without a signal, and the two setters
    // below follow the same rule.
    if (index < 0 || index >= m_rows.size() || m_rows.at(index).isSelected == selected)
        return;
    m_rows[index].isSelected = selected;
    Q_EMIT rowsChanged();
}

void ImportReviewModel::setRowAccountName(int index, const QString &accountName)
{
    if (index < 0 || index >= m_rows.size() || m_rows.at(index).account.accountName == accountName)
        return;
    m_rows[index].account.accountName = accountName;
    Q_EMIT rowsChanged();
}

void ImportReviewModel::setRowNickname(int index, const QString &nickname)
{
    if (index < 0 || index >= m_rows.size() || m_rows.at(index).account.nickname == nickname)
        return;
    m_rows[index].account.nickname = nickname;
    Q_EMIT rowsChanged();
}

QList<OTPAccount> ImportReviewModel::selectedAccounts() const
{
    QList<OTPAccount> accounts;
    for (const ReviewRow &row : m_rows) {
        if (!row.isSelected)
            continue;
        OTPAccount account = row.account;
        // Trimmed only on the way out, so the rows keep the text as typed.
        account.accountName = account.accountName.trimmed();
        account.nickname = account.nickname.trimmed();
        accounts.append(account);
    }
    return accounts;
}

CodesAddResult ImportReviewModel::importSelected(AccountAdding &store) const
{
    return store.add(selectedAccounts());
}

QString ImportReviewModel::summary(qint64 added, qint64 skipped)
{
    // Any count below 1, zero included, leaves out the "already in" part.
    if (skipped < 1)
        return QStringLiteral("Imported %1").arg(added);
    return QStringLiteral("Imported %1 \u00B7 %2 already in Varnelo").arg(added).arg(skipped);
}

QString ImportReviewModel::importTitle(qint64 count)
{
    // Only exactly 1 takes the singular; 0 gives "Import 0 accounts".
    if (count == 1)
        return QStringLiteral("Import 1 account");
    return QStringLiteral("Import %1 accounts").arg(count);
}

void ImportReviewModel::setStatus(std::optional<QString> status)
{
    if (m_status == status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void ImportReviewModel::setSkippedNote(std::optional<QString> note)
{
    if (m_skippedNote == note)
        return;
    m_skippedNote = std::move(note);
    Q_EMIT skippedNoteChanged();
}

QVariantList ImportReviewModel::rowValues() const
{
    QVariantList values;
    values.reserve(m_rows.size());
    // Each row is wrapped as a QVariant for the views.
    for (const ReviewRow &row : m_rows)
        values.append(QVariant::fromValue(row));
    return values;
}
