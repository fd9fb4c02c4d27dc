#pragma once

#include "codes/model/AccountAdding.h"
#include "codes/model/MigrationSession.h"
#include "codes/model/ReviewRow.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <exception>
#include <optional>

// The import of one authenticator export, on the main thread. First it collects the
// export's QR codes, keeping a short status line for the camera window; once every
// QR code is in, it turns the accounts into rows the user can deselect or complete
// before they go into the store. One model per import; it completes once.
class ImportReviewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rowValues NOTIFY rowsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY rowsChanged)
    Q_PROPERTY(bool isComplete READ isComplete NOTIFY isCompleteChanged)
    // Empty while there is no note.
    Q_PROPERTY(QString skippedNote READ skippedNoteText NOTIFY skippedNoteChanged)
    // Empty while there is no status.
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)

public:
    explicit ImportReviewModel(QObject *parent = nullptr);

    [[nodiscard]] const QList<ReviewRow> &rows() const { return m_rows; }
    [[nodiscard]] bool isComplete() const { return m_isComplete; }
    [[nodiscard]] const std::optional<QString> &skippedNote() const { return m_skippedNote; }
    [[nodiscard]] const std::optional<QString> &status() const { return m_status; }
    [[nodiscard]] const MigrationSession &session() const { return m_session; }
    [[nodiscard]] int selectedCount() const;

    // One scanned QR code's text. Returns the new status when it changed. Ignored once
    // complete, and when it equals the last text handed in, so a camera that sees the
    // same code frame after frame decodes it once. A bad code only sets the status.
    std::optional<QString> ingest(const QString &payload);
    // A batch already decoded from an image or a captured window; for the add-account
    // flow, which calls it only while the model is not complete.
    std::optional<QString> ingestValidBatch(const MigrationBatch &batch);

    // The review screen's edits.
    Q_INVOKABLE void setRowSelected(int index, bool selected);
    Q_INVOKABLE void setRowAccountName(int index, const QString &accountName);
    Q_INVOKABLE void setRowNickname(int index, const QString &nickname);

    // The selected rows' accounts, account name and nickname trimmed.
    [[nodiscard]] QList<OTPAccount> selectedAccounts() const;
    // Adds selectedAccounts() in one call. The model itself stays as it is; the
    // store's error passes through.
    CodesAddResult importSelected(AccountAdding &store) const;

    // "Imported 3", or "Imported 2 · 1 already in Varnelo".
    [[nodiscard]] Q_INVOKABLE static QString summary(qint64 added, qint64 skipped);
    [[nodiscard]] static QString summary(const CodesAddResult &result) { return summary(result.added, result.skipped); }
    // "Import 1 account", "Import 0 accounts", "Import 5 accounts".
    [[nodiscard]] Q_INVOKABLE static QString importTitle(qint64 count);

Q_SIGNALS:
    void rowsChanged();
    void isCompleteChanged();
    void skippedNoteChanged();
    void statusChanged();

private:
    std::optional<QString> reportFailure(const std::exception &error);
    std::optional<QString> setStatusIfChanged(const QString &text);
    void complete();
    void setStatus(std::optional<QString> status);
    void setSkippedNote(std::optional<QString> note);
    [[nodiscard]] QVariantList rowValues() const;
    [[nodiscard]] QString skippedNoteText() const { return m_skippedNote.value_or(QString()); }
    [[nodiscard]] QString statusText() const { return m_status.value_or(QString()); }

    QList<ReviewRow> m_rows;
    bool m_isComplete = false;
    std::optional<QString> m_skippedNote;
    std::optional<QString> m_status;
    MigrationSession m_session;
    std::optional<QString> m_lastPayload;
};
