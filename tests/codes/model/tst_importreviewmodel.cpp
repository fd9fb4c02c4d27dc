/*
 * Exercises ImportReviewModel, which takes scanned QR payloads through ingest, or already decoded
 * batches through ingestValidBatch, and collects the codes of a multi-code export until it is
 * complete. Once complete, it exposes review rows that can be edited and then imported. The entry
 * and qrCode helpers build payloads with ProtobufWriter, so each test sets the batch index, size
 * and id itself. QSignalSpy counts which change signals fire and how often, because a repeated
 * scan must change nothing. Import goes through the AccountAdding interface, here RecordingStore,
 * which records what it is handed and can throw to show that store errors are not caught.
 */
#include "ProtobufWriter.h"
#include "codes/model/ImportReviewModel.h"
#include "codes/model/OTPImportError.h"

#include "support/TestMain.h"

#include <QSignalSpy>

#include <stdexcept>

namespace {

// Builds one encoded account entry from key bytes, label text and a type varint. qrCode passes the
// default 2 for entries that become rows and 1 for entries the model counts as skipped
// counter-based accounts.
QByteArray entry(const QByteArray &key, const QString &label, quint64 type = 2)
{
    return ProtobufWriter().bytesField(1, key).textField(2, label).varintField(6, type).bytes();
}

// One QR code of an export: `labels` become time-based entries, `skipped` counter-based ones.
QString qrCode(qint64 index, qint64 size, qint64 id, const QStringList &labels, const QStringList &skipped = {})
{
    // Each label gets a key derived from itself, so "A:a" gets "A:a-key" and the entries of one
    // test differ by key.
    ProtobufWriter payload;
    for (const QString &label : labels)
        payload.bytesField(1, entry(label.toUtf8() + "-key", label));
    for (const QString &label : skipped)
        payload.bytesField(1, entry(label.toUtf8() + "-key", label, 1));
    // Size, index and id follow the entries. The error tests show that index must be below size
    // and size at most 100.
    payload.varintField(3, quint64(size)).varintField(4, quint64(index)).varintField(5, quint64(id));
    // The text form here is what a camera scan hands to ingest.
    return payload.migrationUri();
}

// Records what an import hands over, and answers like the store would.
class RecordingStore : public AccountAdding
{
public:
    // Throws before recording when failure is set, so a failed call leaves calls untouched.
    // Otherwise it appends the list and returns result, whatever accounts it was given.
    CodesAddResult add(const QList<OTPAccount> &accounts) override
    {
        if (failure)
            throw std::runtime_error("locked");
        calls.append(accounts);
        return result;
    }

    QList<QList<OTPAccount>> calls;
    // A fixed answer of 2 added and 1 skipped, which importSelected must hand back unchanged.
    CodesAddResult result{2, 1};
    bool failure = false;
};

// Collects account names in row order, so one comparison checks both the content and the order of
// the rows.
QStringList accountNames(const QList<ReviewRow> &rows)
{
    QStringList names;
    for (const ReviewRow &row : rows)
        names.append(row.account.accountName);
    return names;
}

} // namespace

class TestImportReviewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A one-code export (index 0 of size 1) completes on its first ingest. Ingest then returns no
    // status, isCompleteChanged fires exactly once, and neither the status nor the skipped note is
    // ever set.
    void singleCodeExportCompletesAtOnce()
    {
        ImportReviewModel model;
        QSignalSpy completed(&model, &ImportReviewModel::isCompleteChanged);
        QSignalSpy status(&model, &ImportReviewModel::statusChanged);
        QSignalSpy note(&model, &ImportReviewModel::skippedNoteChanged);

        // The text after the colon becomes the account name, so the second label yields an empty
        // name, as the names list below shows.
        QCOMPARE(model.ingest(qrCode(0, 1, 1, {"Acme:alice", "Beta:", "Gamma:carol"})), std::nullopt);

        QVERIFY(model.isComplete());
        QCOMPARE(completed.count(), 1);
        QCOMPARE(status.count(), 0);
        QCOMPARE(note.count(), 0);
        QCOMPARE(model.status(), std::nullopt);
        QCOMPARE(model.skippedNote(), std::nullopt);
        QCOMPARE(model.rows().size(), 3);
        QCOMPARE(model.selectedCount(), 3);
        QCOMPARE(accountNames(model.rows()), (QStringList{"alice", "", "carol"}));
        // Every row starts selected and shares its account's id. A row is flagged needsEmail
        // exactly when its account name is empty.
        for (const ReviewRow &row : model.rows()) {
            QCOMPARE(row.id, row.account.id);
            QVERIFY(row.isSelected);
            QCOMPARE(row.needsEmail, row.account.accountName.isEmpty());
        }
        QVERIFY(model.rows().at(1).needsEmail);
        // The rows property exposes the same rows through the meta-object system, as a variant
        // list of ReviewRow values.
        QCOMPARE(model.property("rows").toList().size(), 3);
        QCOMPARE(model.property("rows").toList().at(0).value<ReviewRow>(), model.rows().at(0));
    }

    void collectsAMultiCodeExport()
    {
        ImportReviewModel model;
        QSignalSpy status(&model, &ImportReviewModel::statusChanged);
        const QString first = qrCode(0, 2, 7, {"A:a"});
        const QString expected = QString::fromUtf8("Scanned 1 of 2 \xE2\x80\x94 show the next code");

        // Ingest returns the new status and also stores it, so the return value, status() and the
        // status property agree, and statusChanged fires once.
        QCOMPARE(model.ingest(first), std::optional(expected));
        QCOMPARE(model.status(), std::optional(expected));
        QCOMPARE(model.property("status").toString(), expected);
        QCOMPARE(status.count(), 1);
        // The camera keeps seeing the same code: nothing happens.
        QCOMPARE(model.ingest(first), std::nullopt);
        QCOMPARE(status.count(), 1);
        QVERIFY(!model.isComplete());

        // The second code carries one time-based and one counter-based entry. The counter-based
        // one only feeds the skipped note, and completion clears the status, which fires
        // statusChanged a second time.
        QCOMPARE(model.ingest(qrCode(1, 2, 7, {"B:b"}, {"C:c"})), std::nullopt);
        QVERIFY(model.isComplete());
        QCOMPARE(model.status(), std::nullopt);
        QCOMPARE(status.count(), 2);
        QCOMPARE(accountNames(model.rows()), (QStringList{"a", "b"}));
        QCOMPARE(model.skippedNote(), std::optional(QStringLiteral("1 counter-based account can't be imported")));

        // Complete models ignore everything.
        QCOMPARE(model.ingest(qrCode(0, 3, 8, {"D:d"})), std::nullopt);
        // Once the model is complete, neither a new export's code nor unparsable text sets an
        // error status or changes the rows.
        QCOMPARE(model.ingest(QStringLiteral("garbage")), std::nullopt);
        QCOMPARE(model.rows().size(), 2);
        QCOMPARE(model.status(), std::nullopt);
    }

    // A repeat of an earlier index in the middle of an export returns nothing and fires no signal.
    // The session still holds just the two distinct batches.
    void aRepeatedCodeAmongOthersChangesNothing()
    {
        ImportReviewModel model;
        QCOMPARE(model.ingest(qrCode(0, 3, 1, {"A:a"})),
                 std::optional(QString::fromUtf8("Scanned 1 of 3 \xE2\x80\x94 show the next code")));
        QCOMPARE(model.ingest(qrCode(1, 3, 1, {"B:b"})),
                 std::optional(QString::fromUtf8("Scanned 2 of 3 \xE2\x80\x94 show the next code")));
        QSignalSpy status(&model, &ImportReviewModel::statusChanged);
        QCOMPARE(model.ingest(qrCode(0, 3, 1, {"A:a"})), std::nullopt);
        QCOMPARE(status.count(), 0);
        QCOMPARE(model.session().batches().size(), std::size_t(2));
    }

    // Each row pairs a bad payload with the status text ingest should return.
    void errorsOnlySetTheStatus_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("message");
        QTest::newRow("single-account QR")
            << "otpauth://totp/A:a?secret=JBSWY3DP"
            << QString::fromUtf8("That's a single account QR \xE2\x80\x94 use Scan QR on screen or From image");
        QTest::newRow("not a code") << "https://example.com"
                                    << "That QR isn't a 2FA code";
        QTest::newRow("malformed payload") << "otpauth-migration://offline?data=CgJh"
                                           << "That QR isn't a 2FA code";
        QTest::newRow("no accounts") << "otpauth-migration://offline?data=GAE="
                                     << "That QR has no accounts in it";
        // An index equal to size (3 of 3) and a size above 100 are refused with the same message
        // as unparsable text.
        QTest::newRow("batch index out of range") << qrCode(3, 3, 1, {"X:x"}) << "That QR isn't a 2FA code";
        QTest::newRow("batch size over 100") << qrCode(0, 101, 1, {"X:x"}) << "That QR isn't a 2FA code";
    }

    void errorsOnlySetTheStatus()
    {
        QFETCH(QString, payload);
        QFETCH(QString, message);
        ImportReviewModel model;
        // Starts with one good code of a two-code export, so the test can check that an error does
        // not discard the batches already collected.
        QVERIFY(model.ingest(qrCode(0, 2, 5, {"A:a"})));
        QSignalSpy status(&model, &ImportReviewModel::statusChanged);

        QCOMPARE(model.ingest(payload), std::optional(message));
        QCOMPARE(model.status(), std::optional(message));
        QCOMPARE(status.count(), 1);
        // The same bad payload again returns nothing, because the status it would set is already
        // set.
        QCOMPARE(model.ingest(payload), std::nullopt);
        QCOMPARE(status.count(), 1);
        // The batches so far are kept: the export still completes with its second code.
        QCOMPARE(model.session().batches().size(), std::size_t(1));
        QCOMPARE(model.ingest(qrCode(1, 2, 5, {"B:b"})), std::nullopt);
        QVERIFY(model.isComplete());
        QCOMPARE(accountNames(model.rows()), (QStringList{"a", "b"}));
    }

    // Two different unparsable payloads produce the same message. The second ingest returns
    // nullopt because the status text does not change, which shows that the return value reports
    // changes of status rather than each error.
    void theSameErrorFromAnotherCodeReturnsNothing()
    {
        ImportReviewModel model;
        QVERIFY(model.ingest(QStringLiteral("https://one.example")));
        QCOMPARE(model.ingest(QStringLiteral("https://two.example")), std::nullopt);
        QCOMPARE(model.status(), std::optional(QStringLiteral("That QR isn't a 2FA code")));
    }

    // A code with a different batch id starts a new export. After two of three codes with id 1, a
    // code with id 2 and size 4 restarts the count at 1 of 4, and the session takes id 2.
    void anotherExportRestartsTheCount()
    {
        ImportReviewModel model;
        QVERIFY(model.ingest(qrCode(0, 3, 1, {"A:a"})));
        QVERIFY(model.ingest(qrCode(1, 3, 1, {"B:b"})));
        QCOMPARE(model.ingest(qrCode(2, 4, 2, {"C:c"})),
                 std::optional(QString::fromUtf8("Scanned 1 of 4 \xE2\x80\x94 show the next code")));
        QCOMPARE(model.session().batchId(), std::optional<qint64>(2));
    }

    // ingestValidBatch skips parsing. A batch with one account and two skipped names completes at
    // once, fires rowsChanged once and yields one selected row that needs an email, since the
    // account has no name.
    void decodedBatchesGoStraightIn()
    {
        ImportReviewModel model;
        MigrationBatch batch;
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.secret = "k";
        account.issuer = QStringLiteral("Acme");
        batch.accounts = {account};
        batch.skippedCounterBased = {QStringLiteral("x"), QStringLiteral("y")};
        QSignalSpy rows(&model, &ImportReviewModel::rowsChanged);
        QCOMPARE(model.ingestValidBatch(batch), std::nullopt);
        QVERIFY(model.isComplete());
        QCOMPARE(rows.count(), 1);
        QCOMPARE(model.rows(), (QList<ReviewRow>{ReviewRow{account.id, account, true, true}}));
        // The skipped note uses the plural form for a count of 2, and the singular form for 1 in
        // the multi-code test.
        QCOMPARE(model.skippedNote(), std::optional(QStringLiteral("2 counter-based accounts can't be imported")));
        QCOMPARE(model.property("skippedNote").toString(),
                 QStringLiteral("2 counter-based accounts can't be imported"));

        ImportReviewModel refusing;
        // A batch size of zero is refused with the unparsable-code message and leaves that model
        // incomplete.
        batch.batchSize = 0;
        QCOMPARE(refusing.ingestValidBatch(batch), std::optional(QStringLiteral("That QR isn't a 2FA code")));
        QVERIFY(!refusing.isComplete());
    }

    // setRowAccountName, setRowNickname and the first deselection each fire rowsChanged.
    // Deselecting an already deselected row, or an index past the end (7 with 3 rows), fires
    // nothing, so the count is 3.
    void importsTheSelectedRowsTrimmed()
    {
        ImportReviewModel model;
        model.ingest(qrCode(0, 1, 1, {"Acme:", "Beta:bob", "Gamma:carol"}));
        QSignalSpy rows(&model, &ImportReviewModel::rowsChanged);
        model.setRowAccountName(0, QStringLiteral("  alice \n"));
        model.setRowNickname(0, QStringLiteral("\tWork "));
        model.setRowSelected(1, false);
        model.setRowSelected(1, false);
        model.setRowSelected(7, false);
        QCOMPARE(rows.count(), 3);
        QCOMPARE(model.selectedCount(), 2);
        QCOMPARE(model.property("selectedCount").toInt(), 2);

        RecordingStore store;
        // importSelected makes one store call with only the selected rows, in row order and with
        // their row ids. The account name and nickname are trimmed, and the store's result is
        // returned as given.
        QCOMPARE(model.importSelected(store), (CodesAddResult{2, 1}));
        QCOMPARE(store.calls.size(), 1);
        const QList<OTPAccount> imported = store.calls.first();
        QCOMPARE(imported.size(), 2);
        QCOMPARE(imported.at(0).accountName, QStringLiteral("alice"));
        QCOMPARE(imported.at(0).nickname, QStringLiteral("Work"));
        QCOMPARE(imported.at(0).id, model.rows().at(0).id);
        QCOMPARE(imported.at(1).issuer, QStringLiteral("Gamma"));
        // The rows stay as they were typed, for another attempt.
        QCOMPARE(model.rows().at(0).account.accountName, QStringLiteral("  alice \n"));
    }

    // importSelected lets the store's exception propagate, and both the rows and completion
    // survive it, so the import can be tried again.
    void aStoreErrorPassesThrough()
    {
        ImportReviewModel model;
        model.ingest(qrCode(0, 1, 1, {"Acme:alice"}));
        RecordingStore store;
        store.failure = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, model.importSelected(store));
        QCOMPARE(model.rows().size(), 1);
        QVERIFY(model.isComplete());
    }

    // The summary shows the added count alone when nothing was skipped. Otherwise it appends a
    // separator and the skipped count, even when zero were added.
    void summaries_data()
    {
        QTest::addColumn<qint64>("added");
        QTest::addColumn<qint64>("skipped");
        QTest::addColumn<QString>("text");
        QTest::newRow("3 added") << qint64(3) << qint64(0) << "Imported 3";
        QTest::newRow("none added") << qint64(0) << qint64(0) << "Imported 0";
        QTest::newRow("2 added, 1 skipped")
            << qint64(2) << qint64(1) << QString::fromUtf8("Imported 2 \xC2\xB7 1 already in Varnelo");
        QTest::newRow("0 added, 4 skipped")
            << qint64(0) << qint64(4) << QString::fromUtf8("Imported 0 \xC2\xB7 4 already in Varnelo");
    }

    void summaries()
    {
        QFETCH(qint64, added);
        QFETCH(qint64, skipped);
        QFETCH(QString, text);
        QCOMPARE(ImportReviewModel::summary(CodesAddResult{added, skipped}), text);
    }

    // importTitle uses the singular only for a count of 1, so 0 takes the plural.
    void importTitles_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("title");
        QTest::newRow("0") << qint64(0) << "Import 0 accounts";
        QTest::newRow("1") << qint64(1) << "Import 1 account";
        QTest::newRow("5") << qint64(5) << "Import 5 accounts";
    }

    void importTitles()
    {
        QFETCH(qint64, count);
        QFETCH(QString, title);
        QCOMPARE(ImportReviewModel::importTitle(count), title);
    }
};

// Expands to this test's entry point. The moc include supplies the Q_OBJECT code for a class that
// is defined in a .cpp file.
VARNELO_TEST_MAIN(TestImportReviewModel)
#include "tst_importreviewmodel.moc"
