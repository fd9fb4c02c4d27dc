/*
 * Drives SystemPasteboard against the real clipboard. It checks which formats a write carries for
 * each set of markers, and how the change count moves when it, other code or a clear writes. It
 * also checks whether a CodesStore over it wipes a copied code once the fake clock has run 30 s.
 * The store clears only while nothing else was copied since its code, checked within the process
 * and with an external client taking the clipboard over. init() empties the clipboard first and
 * cleanup() kills any taker, so no row inherits another's clipboard.
 */
#include "CodesStoreFakes.h"
#include "codes/store/CodesStore.h"
#include "codes/store/SystemPasteboard.h"
#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

using namespace std::chrono_literals;

namespace {

// Marker formats handed to setString; each is written as a format with no bytes beside the text.
const QString concealed = QStringLiteral("org.nspasteboard.ConcealedType");
const QString transient = QStringLiteral("org.nspasteboard.TransientType");

} // namespace

// Runs on a virtual X server of its own, so the clipboard is the real X11 one.
// A codes store over the system clipboard, holding one account and being unlocked.
struct UnlockedStore {
    // Seeds the vault with one account created at the fake clock's now and only starts the unlock;
    // a test must wait for unlocking->finished before copying a code.
    explicit UnlockedStore(QClipboard *clipboard)
        : pasteboard(clipboard)
    {
        account.id = QUuid::createUuid();
        account.secret = "12345678901234567890";
        account.issuer = QStringLiteral("GitHub");
        account.createdAt = clock.now();
        vault->put(account);
        unlocking = startTask(store.unlock());
    }

    FakeClock clock;
    std::shared_ptr<GatedCodeVault> vault = std::make_shared<GatedCodeVault>();
    FakeUnlocker unlocker;
    SystemPasteboard pasteboard;
    OTPAccount account;
    // Declared after every member it is built from, since members are initialised in declaration
    // order.
    CodesStore store{vault, unlocker, pasteboard, clock, {}};
    std::shared_ptr<TaskOutcome<void>> unlocking;
};

class TestSystemPasteboard : public QObject
{
    Q_OBJECT

private:
    QClipboard *m_clipboard = nullptr;
    // The clipboard manager's stand-in; it keeps the clipboard until it is killed.
    std::unique_ptr<QProcess> m_taker;

private Q_SLOTS:
    void init()
    {
        m_clipboard = QGuiApplication::clipboard();
        m_clipboard->clear();
    }

    void cleanup()
    {
        if (m_taker) {
            m_taker->kill();
            m_taker->waitForFinished();
            m_taker.reset();
        }
    }

    // Each row gives the exact formats expected: the concealed marker also brings
    // x-kde-passwordManagerHint, while no markers leaves plain text alone.
    void writeCarriesTheTextAndItsMarkers_data()
    {
        QTest::addColumn<QList<QString>>("markers");
        QTest::addColumn<QStringList>("formats");
        QTest::newRow("concealed and transient") << QList<QString>{concealed, transient}
                                                 << QStringList{QStringLiteral("text/plain"), concealed, transient,
                                                                QStringLiteral("x-kde-passwordManagerHint")};
        QTest::newRow("no markers") << QList<QString>{} << QStringList{QStringLiteral("text/plain")};
        QTest::newRow("transient only") << QList<QString>{transient}
                                        << QStringList{QStringLiteral("text/plain"), transient};
    }

    void writeCarriesTheTextAndItsMarkers()
    {
        QFETCH(QList<QString>, markers);
        QFETCH(QStringList, formats);
        SystemPasteboard pasteboard(m_clipboard);
        m_clipboard->setText(QStringLiteral("before"));
        // Taken after the earlier setText, so the inequality below can only come from setString.
        const qint64 before = pasteboard.changeCount();
        QCOMPARE(pasteboard.changeCount(), before); // reading changes nothing

        pasteboard.setString(QStringLiteral("123456"), markers);

        const QMimeData *data = m_clipboard->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("123456"));
        QStringList written = data->formats();
        // Sorted on both sides because the order of formats is not under test.
        written.sort();
        formats.sort();
        QCOMPARE(written, formats);
        for (const QString &marker : markers)
            QVERIFY(data->data(marker).isEmpty());
        if (markers.contains(concealed))
            QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        // Read twice: the count stays put once the write is done and nothing else writes.
        const qint64 after = pasteboard.changeCount();
        QVERIFY(after != before);
        QCOMPARE(pasteboard.changeCount(), after);
    }

    void anyOtherWriteChangesTheCount()
    {
        SystemPasteboard pasteboard(m_clipboard);
        pasteboard.setString(QStringLiteral("123456"), {concealed, transient});
        const qint64 ours = pasteboard.changeCount();
        m_clipboard->setText(QStringLiteral("123456")); // even the same text, written by someone else
        QVERIFY(pasteboard.changeCount() != ours);

        pasteboard.setString(QStringLiteral("654321"), {});
        const qint64 again = pasteboard.changeCount();
        // clearContents moves the count too and leaves the clipboard with no text.
        pasteboard.clearContents();
        QVERIFY(pasteboard.changeCount() != again);
        QCOMPARE(m_clipboard->text(), QString());
    }

    void storeClearsOnlyItsOwnCode_data()
    {
        QTest::addColumn<bool>("copiedElsewhere");
        QTest::newRow("nothing copied since") << false;
        QTest::newRow("other text copied at 10 s") << true;
    }

    // At 10 s either nothing happens or other text replaces the code; at 30 s the store wipes the
    // clipboard in the first case and leaves the other text in the second.
    void storeClearsOnlyItsOwnCode()
    {
        QFETCH(bool, copiedElsewhere);
        UnlockedStore unlocked(m_clipboard);
        FakeClock &clock = unlocked.clock;
        // QTRY_VERIFY runs the event loop until the unlock started in UnlockedStore has finished.
        QTRY_VERIFY(unlocked.unlocking->finished);

        const std::optional<QString> code = unlocked.store.copyCode(unlocked.account.id, clock.now());
        QVERIFY(code);
        QCOMPARE(m_clipboard->text(), *code);
        clock.advance(10s);
        if (copiedElsewhere)
            m_clipboard->setText(QStringLiteral("someone else's text"));
        clock.advance(20s);
        QCOMPARE(m_clipboard->text(), copiedElsewhere ? QStringLiteral("someone else's text") : QString());
    }

    // Another X client takes the clipboard over, as clipboard managers do: with the text
    // it holds, or with text of its own.
    void storeClearsItsCodeTakenOverByAnotherClient_data()
    {
        QTest::addColumn<QString>("copiedBefore");    // by this process, after the code; empty for nothing
        QTest::addColumn<bool>("takerWritesTheCode"); // rather than the text it finds
        QTest::addColumn<bool>("cleared");
        // Only the first row is cleared: once other text was copied after the code, even the code
        // written back by the taker is left alone.
        QTest::newRow("the code taken over") << QString() << false << true;
        QTest::newRow("other text copied, then taken over") << QStringLiteral("someone else's text") << false << false;
        QTest::newRow("other text copied, then the code again")
            << QStringLiteral("someone else's text") << true << false;
    }

    void storeClearsItsCodeTakenOverByAnotherClient()
    {
        QFETCH(QString, copiedBefore);
        QFETCH(bool, takerWritesTheCode);
        QFETCH(bool, cleared);
        UnlockedStore unlocked(m_clipboard);
        FakeClock &clock = unlocked.clock;
        QTRY_VERIFY(unlocked.unlocking->finished);

        const std::optional<QString> code = unlocked.store.copyCode(unlocked.account.id, clock.now());
        QVERIFY(code);
        clock.advance(5s);
        if (!copiedBefore.isEmpty())
            m_clipboard->setText(copiedBefore);

        m_taker = std::make_unique<QProcess>();
        m_taker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_taker->start(QString::fromUtf8(CLIPBOARD_TAKER), takerWritesTheCode ? QStringList{*code} : QStringList{});
        // The taker reads the clipboard from this process, so the event loop must run.
        QTRY_VERIFY_WITH_TIMEOUT(m_taker->canReadLine(), 15000);
        // The taker announces with one line that it holds the clipboard.
        QCOMPARE(m_taker->readLine(), QByteArray("taken\n"));
        // Waits until this process has lost ownership, so the text read next is served by the
        // taker.
        QTRY_VERIFY(!m_clipboard->ownsClipboard());
        const QString held = m_clipboard->text();
        // The code in the first and third rows, the other text in the second.
        QCOMPARE(held, copiedBefore.isEmpty() || takerWritesTheCode ? *code : copiedBefore);

        // Together with the 5 s above, 30 s after the copy.
        clock.advance(25s);
        QCOMPARE(m_clipboard->text(), cleared ? QString() : held);
    }
};

VARNELO_TEST_MAIN(TestSystemPasteboard)
#include "tst_systempasteboard.moc"
