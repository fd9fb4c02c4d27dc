#include "codes/backup/BackupCrypto.h"
#include "codes/backup/BackupEnvelope.h"
#include "codes/backup/BackupError.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "settings/BackupFile.h"
#include "settings/CodesImport.h"
#include "settings/CodesImports.h"
#include "settings/CodesSettings.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsTab.h"
#include "support/DesktopFonts.h"
#include "support/ShownText.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

namespace {

const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Settings

Window {
    width: 565
    height: 512
    visible: true

    CodesSettingsTab {
        objectName: "tab"
        anchors.fill: parent
    }
}
)";

const QString kPassword = QStringLiteral("correct horse battery staple");
// Exports of the tests that are not about key derivation: the fewest rounds a backup may record.
constexpr int kFewRounds = BackupEnvelope::minimumIterations;

// The key-derivation rounds a backup file records.
qint64 roundsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("iterations")).toInteger();
}

OTPAccount account(int number)
{
    OTPAccount a;
    a.id = QUuid::createUuid();
    a.secret = QByteArrayLiteral("SECRET-KEY-BYTES-") + QByteArray::number(number);
    a.issuer = QStringLiteral("Issuer %1").arg(number);
    a.accountName = QStringLiteral("user%1@example.com").arg(number);
    a.createdAt = QDateTime(QDate(2026, 1, number), QTime(10, 0), Qt::UTC);
    return a;
}

mode_t modeOf(const QString &path)
{
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// Sets the process's umask for one test, so a file made without an explicit mode shows it.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask)
        : m_previous(::umask(mask))
    {}
    ~UmaskScope() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Keeps the global thread pool, where a backup is opened and each account saved, to one
// thread, and can hold that thread: the work queued after a hold waits for it to be let
// go, and runs in the order it was queued.
class PoolHold
{
public:
    PoolHold()
        : m_previous(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~PoolHold()
    {
        m_gate.release(m_holds);
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_previous);
    }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    // Holds the thread once the work queued so far has run.
    void hold()
    {
        ++m_holds;
        QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    // Lets the oldest hold go.
    void letGo()
    {
        --m_holds;
        m_gate.release();
    }
    // Returns once everything queued has run, without turning the event loop: what the
    // work tells the main thread waits there, in the order it was told.
    static void drain() { QThreadPool::globalInstance()->waitForDone(); }

private:
    int m_previous;
    int m_holds = 0;
    QSemaphore m_gate;
};

} // namespace

// The Codes page's backup flows against the real codes store (in-memory vault), the
// real backup format and real files.
class TestCodesSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<CodesSettings> m_codes;
    std::unique_ptr<QTemporaryDir> m_folder;

    void loadFiveAccounts()
    {
        QCoro::waitFor(m_fixture->codes->unlock());
        QCOMPARE(m_fixture->codes->loadState(), CodesStore::LoadState::loaded);
        QList<OTPAccount> accounts;
        for (int number = 1; number <= 5; ++number)
            accounts.append(account(number));
        QCOMPARE(m_fixture->codes->add(accounts).added, 5);
    }

    // The whole settings window on the Codes page with five accounts, its export sheet
    // open; null when it did not open.
    [[nodiscard]] QQuickItem *openExportSheetInWindow()
    {
        loadFiveAccounts();
        m_fixture->preferences.setString(SettingsTabs::preferenceKey, QStringLiteral("codes"));
        if (QTest::currentTestFailed() || !m_fixture->load(kSettingsWindow) ||
            !QTest::qWaitFor([this] { return m_fixture->find(QStringLiteral("exportButton")) != nullptr; }))
            return nullptr;
        m_fixture->click(m_fixture->find(QStringLiteral("exportButton")));
        QQuickItem *sheet = m_fixture->find(QStringLiteral("passwordSheet"));
        return sheet && QTest::qWaitFor([sheet] { return sheet->isVisible(); }) ? sheet : nullptr;
    }

    // Export through the sheet into `path`; returns once the outcome line is set.
    void exportTo(const QString &path)
    {
        m_fixture->journal.savePath = path;
        QCoro::waitFor(m_codes->exportFlow());
        QCOMPARE(m_codes->sheetMode(), QStringLiteral("export"));
        QSignalSpy result(m_codes.get(), &CodesSettings::resultChanged);
        m_codes->submitPassword(kPassword, kPassword);
        // With few rounds the sealing may be over before the flow awaits it.
        QVERIFY(!result.isEmpty() || result.wait(30000));
        QCOMPARE(m_codes->sheetMode(), QString());
        QCOMPARE(roundsOf(path), kFewRounds);
    }

    // Choose `path` in the import flow; returns once the flow has ended.
    void importFile(const QString &path)
    {
        m_fixture->journal.openPath = path;
        QCoro::waitFor(m_codes->importFlow());
    }

    // Five accounts exported, removed from the store, and their backup chosen for import:
    // the import has all five to save again.
    void importTheFiveBack()
    {
        loadFiveAccounts();
        const QString path = m_folder->filePath(QStringLiteral("five.varnelocodes"));
        exportTo(path);
        const QList<OTPAccount> listed = m_fixture->codes->accounts();
        for (const OTPAccount &account : listed)
            m_fixture->codes->remove(account.id);
        importFile(path);
    }

    // The page of the settings window's Codes tab on screen; null when there is none.
    [[nodiscard]] CodesSettings *shownCodesPage() const
    {
        QQuickItem *host = m_fixture->find(QStringLiteral("page_codes"));
        if (!host)
            return nullptr;
        for (QQuickItem *item : itemsUnder(host)) {
            if (auto *page = item->property("codes").value<CodesSettings *>())
                return page;
        }
        return nullptr;
    }

    // The settings window on the Codes page, whose sheet asks for the password of the
    // backup of five accounts that are no longer stored; the page, null when it did not get there.
    [[nodiscard]] CodesSettings *openImportSheetInWindow()
    {
        loadFiveAccounts();
        const QString path = m_folder->filePath(QStringLiteral("five.varnelocodes"));
        exportTo(path);
        // The page the backup was made on is gone, as is every page but the window's.
        m_codes.reset();
        const QList<OTPAccount> listed = m_fixture->codes->accounts();
        for (const OTPAccount &account : listed)
            m_fixture->codes->remove(account.id);
        m_fixture->preferences.setString(SettingsTabs::preferenceKey, QStringLiteral("codes"));
        if (QTest::currentTestFailed() || !m_fixture->load(kSettingsWindow))
            return nullptr;
        CodesSettings *page = shownCodesPage();
        if (!page)
            return nullptr;
        m_fixture->journal.openPath = path;
        QCoro::waitFor(page->importFlow());
        return page->sheetMode() == QLatin1String("import") ? page : nullptr;
    }

    // Opens the hidden settings window as the panel's gear does, on General, and goes to
    // the Codes page with a click; the page, null when it did not get there.
    [[nodiscard]] CodesSettings *reopenThroughTheGear()
    {
        QQuickWindow *window = m_fixture->window.get();
        m_fixture->preferences.setString(SettingsTabs::preferenceKey, QStringLiteral("general"));
        window->show();
        if (!QTest::qWaitForWindowExposed(window) ||
            !QTest::qWaitFor([this] { return m_fixture->find(QStringLiteral("page_general")) != nullptr; }))
            return nullptr;
        m_fixture->click(m_fixture->find(QStringLiteral("sidebarRow_codes")));
        if (QTest::currentTestFailed() || !QTest::qWaitFor([this] { return shownCodesPage() != nullptr; }))
            return nullptr;
        return shownCodesPage();
    }

    void typeText(const QString &text)
    {
        for (const QChar character : text)
            QTest::keyClick(m_fixture->window.get(), character.toLatin1());
    }

    void submitAndWait(const QString &password, const QString &confirm)
    {
        m_codes->submitPassword(password, confirm);
        QTRY_VERIFY_WITH_TIMEOUT(!m_codes->sheetWorking(), 30000);
    }

private Q_SLOTS:
    void initTestCase() { QmlWarnings::install(); }

    void init()
    {
        // Each test's files in a folder of their own.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_fixture = std::make_unique<SettingsFixture>();
        m_codes = std::make_unique<CodesSettings>();
        m_codes->setExportIterationsForTests(kFewRounds);
        m_codes->setServices(m_fixture->services.get());
    }

    void cleanup()
    {
        m_codes.reset();
        m_fixture.reset();
        const QStringList warnings = QmlWarnings::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void accountsRowFollowsTheStore()
    {
        QCOMPARE(m_codes->accountCountTitle(), QStringLiteral("Unlock to see your codes"));
        QVERIFY(m_codes->needsUnlock());
        QCOMPARE(
            m_codes->syncCaption(),
            QStringLiteral("Codes are saved in this computer's login keyring only. Export a backup to keep a copy."));
        QCoro::waitFor(m_fixture->codes->unlock());
        QCOMPARE(m_codes->accountCountTitle(), QStringLiteral("0 accounts"));
        QVERIFY(!m_codes->needsUnlock());
        m_fixture->codes->add({account(1)});
        QCOMPARE(m_codes->accountCountTitle(), QStringLiteral("1 account"));
    }

    void exportWritesAnOwnerOnlyFileWithNoSecretInClear()
    {
        loadFiveAccounts();
        // A permissive umask: the file's mode must not depend on it.
        UmaskScope umask(0);
        const QString path = m_folder->filePath(QStringLiteral("Work.varnelocodes"));
        exportTo(path);

        QCOMPARE(m_fixture->unlocker.reasons.last(), CodesSettings::exportReason);
        QCOMPARE(m_fixture->journal.suggestedName, QStringLiteral("Varnelo Codes.varnelocodes"));
        QCOMPARE(m_codes->resultKind(), QStringLiteral("success"));
        QCOMPARE(m_codes->resultMessage(), QStringLiteral("Saved Work.varnelocodes"));
        QCOMPARE(modeOf(path), mode_t(0600));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        for (int number = 1; number <= 5; ++number) {
            const OTPAccount plain = account(number);
            QVERIFY(!contents.contains(plain.secret));
            QVERIFY(!contents.contains(plain.secret.toBase64()));
            QVERIFY(!contents.contains(plain.secret.toHex()));
            QVERIFY(!contents.contains(plain.accountName.toUtf8()));
        }
        // Nothing but the file itself was left in the folder.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Work.varnelocodes")});
    }

    // An export outside the tests that lower them seals with the full rounds. The wait is
    // for the result, however long the derivation takes on a loaded machine.
    void anExportSealsWithTheFullRounds()
    {
        CodesSettings codes;
        codes.setServices(m_fixture->services.get());
        loadFiveAccounts();
        const QString path = m_folder->filePath(QStringLiteral("full.varnelocodes"));
        m_fixture->journal.savePath = path;
        QCoro::waitFor(codes.exportFlow());
        QSignalSpy result(&codes, &CodesSettings::resultChanged);
        codes.submitPassword(kPassword, kPassword);
        while (result.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCOMPARE(codes.resultMessage(), QStringLiteral("Saved full.varnelocodes"));
        QCOMPARE(roundsOf(path), 600'000);
    }

    void importOfAReExportAddsNothing()
    {
        loadFiveAccounts();
        const QString path = m_folder->filePath(QStringLiteral("again.varnelocodes"));
        exportTo(path);
        importFile(path);
        QCOMPARE(m_codes->sheetMode(), QStringLiteral("import"));
        QCOMPARE(m_codes->sheetFileName(), QStringLiteral("again.varnelocodes"));

        submitAndWait(QStringLiteral("not the password"), QString());
        QCOMPARE(m_codes->sheetError(), QStringLiteral("That password doesn't match this backup"));
        QCOMPARE(m_codes->sheetMode(), QStringLiteral("import"));

        submitAndWait(kPassword, QString());
        QCOMPARE(m_codes->sheetMode(), QString());
        QCOMPARE(m_codes->resultKind(), QStringLiteral("success"));
        QCOMPARE(m_codes->resultMessage(), QStringLiteral("Imported 0 · 5 already in Varnelo"));
        QCOMPARE(m_fixture->codes->accounts().size(), 5);
    }

    void anImportSaysHowFarItsSavingIs()
    {
        importTheFiveBack();
        QCOMPARE(m_codes->sheetProgress(), QString());

        QStringList shown;
        connect(m_codes.get(), &CodesSettings::sheetChanged, this, [&] {
            const QString progress = m_codes->sheetProgress();
            if (!progress.isEmpty() && (shown.isEmpty() || shown.constLast() != progress))
                shown.append(progress);
        });
        submitAndWait(kPassword, QString());

        QCOMPARE(m_codes->resultMessage(), QStringLiteral("Imported 5"));
        QCOMPARE(shown, (QStringList{"Importing 0 of 5…", "Importing 1 of 5…", "Importing 2 of 5…", "Importing 3 of 5…",
                                     "Importing 4 of 5…", "Importing 5 of 5…"}));
        QCOMPARE(m_codes->sheetProgress(), QString());
    }

    // Closing the settings window rebuilds the page while an import goes on; how the
    // import ended, a failure too, is told on the page there is when it ends, or on the
    // next one built, and once.
    void anImportsEndReachesThePageBuiltAfterTheOneThatStartedIt_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("rebuiltBeforeTheEnd");
        QTest::newRow("imported, page rebuilt meanwhile") << false << true;
        QTest::newRow("imported, page rebuilt after") << false << false;
        QTest::newRow("failed midway, page rebuilt meanwhile") << true << true;
        QTest::newRow("failed midway, page rebuilt after") << true << false;
    }
    void anImportsEndReachesThePageBuiltAfterTheOneThatStartedIt()
    {
        QFETCH(bool, fails);
        QFETCH(bool, rebuiltBeforeTheEnd);
        importTheFiveBack();
        if (fails)
            dynamic_cast<InMemoryCodeVault &>(m_fixture->codes->vault()).setFailSaveAfter(2);
        // The window closes as the import starts: it may end before the password call returns.
        m_codes->setSeen(false);
        m_codes->submitPassword(kPassword, QString());
        const QList<CodesImport *> running = m_fixture->services->codesImports().unshown();
        QCOMPARE(running.size(), 1);
        // Gone once a page that could be seen has shown its end.
        const QPointer<CodesImport> import(running.first());
        m_codes.reset(); // the window closed
        const auto rebuild = [this] {
            auto page = std::make_unique<CodesSettings>();
            page->setServices(m_fixture->services.get());
            return page;
        };
        std::unique_ptr<CodesSettings> rebuilt;
        if (rebuiltBeforeTheEnd)
            rebuilt = rebuild();
        QTRY_VERIFY_WITH_TIMEOUT(!import || !import->isRunning(), 30000);
        if (!rebuiltBeforeTheEnd)
            rebuilt = rebuild();

        QCOMPARE(rebuilt->resultKind(), fails ? QStringLiteral("failure") : QStringLiteral("success"));
        QCOMPARE(rebuilt->resultMessage(),
                 fails ? QStringLiteral("Couldn't save the imported accounts. Saved 2 of 5; the rest weren't saved. "
                                        "The file couldn't be saved.")
                       : QStringLiteral("Imported 5"));
        QCOMPARE(m_fixture->codes->accounts().size(), fails ? 2 : 5);
        // Told once: a page built later starts without it.
        rebuilt.reset();
        QCOMPARE(rebuild()->resultMessage(), QString());
    }

    // The settings window is only hidden when closed, and its page takes an import's end
    // unseen; the page the user sees next tells it, once: the same page shown again, or
    // the one the gear's General page leads to.
    void anEndTheHiddenPageTookIsToldOnThePageSeenNext_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("throughTheGear");
        QTest::newRow("imported, reopened through the gear") << false << true;
        QTest::newRow("imported, reopened on the same page") << false << false;
        QTest::newRow("failed midway, reopened through the gear") << true << true;
        QTest::newRow("failed midway, reopened on the same page") << true << false;
    }
    void anEndTheHiddenPageTookIsToldOnThePageSeenNext()
    {
        QFETCH(bool, fails);
        QFETCH(bool, throughTheGear);
        const QString told = fails ? QStringLiteral("Couldn't save the imported accounts. Saved 2 of 5; the rest "
                                                    "weren't saved. The file couldn't be saved.")
                                   : QStringLiteral("Imported 5");
        CodesSettings *page = openImportSheetInWindow();
        QVERIFY(page);
        if (fails)
            dynamic_cast<InMemoryCodeVault &>(m_fixture->codes->vault()).setFailSaveAfter(2);
        QQuickWindow *window = m_fixture->window.get();

        // The window closes as the import starts: it may end before the password call returns.
        window->hide();
        page->submitPassword(kPassword, QString());
        // The hidden page took the end: its sheet has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!page->sheetWorking(), 30000);

        if (throughTheGear) {
            page = reopenThroughTheGear();
            QVERIFY(page);
        } else {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(shownCodesPage(), page);
        }
        QTRY_COMPARE(textsShowing(window->contentItem(), told), QStringList{told});
        QCOMPARE(m_fixture->codes->accounts().size(), fails ? 2 : 5);

        // Told once: the window closed and reopened again starts without it.
        window->hide();
        QVERIFY(reopenThroughTheGear());
        QCOMPARE(textsShowing(window->contentItem(), told), QStringList());
        QVERIFY(!m_fixture->find(QStringLiteral("resultLine"))->isVisible());
    }

    // A page built while an import it did not start runs shows how far that is, then
    // how it ended.
    void aPageBuiltDuringAnImportShowsHowFarItIs()
    {
        auto vault = std::make_shared<GatedCodeVault>();
        m_fixture->useCodesVault(vault);
        m_codes->setServices(m_fixture->services.get());
        importTheFiveBack();
        vault->m_holdSaves = true;
        m_codes->submitPassword(kPassword, QString());
        m_codes.reset(); // the window closed
        QVERIFY(m_fixture->load(kHarness));
        QQuickItem *line = m_fixture->find(QStringLiteral("importsProgressLine"));
        QQuickItem *text = m_fixture->find(QStringLiteral("importsProgressText"));
        QVERIFY(line && text);

        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), QStringLiteral("Importing 0 of 5…"), 30000);
        QVERIFY(line->isVisible());
        vault->m_saveGate.release();
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), QStringLiteral("Importing 1 of 5…"), 30000);
        QVERIFY(line->isVisible());
        vault->m_holdSaves = false;
        vault->m_saveGate.release(4);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->find(QStringLiteral("resultText"))->property("text").toString(),
                                  QStringLiteral("Imported 5"), 30000);
        QVERIFY(m_fixture->find(QStringLiteral("resultLine"))->isVisible());
        QVERIFY(!line->isVisible());
        QCOMPARE(m_fixture->codes->accounts().size(), 5);
    }

    // Two imports end one right after the other, the first started from another page:
    // each sheet ends with its own import's outcome, and this page tells the other's too.
    void importsEndingBackToBackEachEndTheirSheet_data()
    {
        QTest::addColumn<bool>("firstPageClosed");
        QTest::newRow("the first page closed") << true;
        QTest::newRow("the first page hidden") << false;
    }
    void importsEndingBackToBackEachEndTheirSheet()
    {
        QFETCH(bool, firstPageClosed);
        loadFiveAccounts();
        const QString path = m_folder->filePath(QStringLiteral("both.varnelocodes"));
        exportTo(path);
        const QString allThere = QStringLiteral("Imported 0 · 5 already in Varnelo");
        const QString wrongPassword = QStringLiteral("That password doesn't match this backup");
        auto first = std::make_unique<CodesSettings>();
        first->setServices(m_fixture->services.get());
        importFile(path);
        QCoro::waitFor(first->importFlow());
        QCOMPARE(first->sheetMode(), QStringLiteral("import"));
        QCOMPARE(m_codes->sheetMode(), QStringLiteral("import"));

        // Both backups are opened one after the other, and both ends reach this thread
        // before either is heard: the first import's (nothing new to save) comes first.
        PoolHold pool;
        pool.hold();
        first->submitPassword(kPassword, QString());
        first->setSeen(false);
        m_codes->submitPassword(QStringLiteral("not the password"), QString());
        if (firstPageClosed)
            first.reset();
        QCoreApplication::processEvents();
        pool.letGo();
        PoolHold::drain();

        QTRY_VERIFY(!m_codes->sheetWorking());
        QCOMPARE(m_codes->sheetMode(), QStringLiteral("import"));
        QCOMPARE(m_codes->sheetError(), wrongPassword);
        QCOMPARE(m_codes->resultMessage(), allThere);
        if (first) {
            QTRY_VERIFY(!first->sheetWorking());
            QCOMPARE(first->sheetMode(), QString());
            QCOMPARE(first->resultMessage(), allThere);
        }
        // Cancel works again.
        m_codes->cancelSheet();
        QCOMPARE(m_codes->sheetMode(), QString());
    }

    // The sheet's count shows whole at four digits, with each of the desktops' usual fonts.
    void anImportsCountShowsWholeAtFourDigits_data()
    {
        QTest::addColumn<QString>("family");
        for (const QString &family : DesktopFonts::families())
            QTest::newRow(qPrintable(family)) << family;
    }
    void anImportsCountShowsWholeAtFourDigits()
    {
        QFETCH(QString, family);
        USE_DESKTOP_FONT(family);
        QCoro::waitFor(m_fixture->codes->unlock());
        QList<OTPAccount> accounts;
        for (int number = 1; number <= 1100; ++number) {
            OTPAccount made = account(1);
            made.id = QUuid::createUuid();
            made.issuer = QStringLiteral("Issuer %1").arg(number);
            made.secret = QByteArrayLiteral("SECRET-KEY-") + QByteArray::number(number);
            accounts.append(made);
        }
        const QString path = m_folder->filePath(QStringLiteral("many.varnelocodes"));
        BackupFile::write(path, QCoro::waitFor(BackupCrypto::sealInBackground(accounts, kPassword, kFewRounds)));
        QVERIFY(m_fixture->load(kHarness));
        auto *page = m_fixture->find(QStringLiteral("tab"))->property("codes").value<CodesSettings *>();
        QVERIFY(page);
        m_fixture->journal.openPath = path;
        QCoro::waitFor(page->importFlow());
        QCOMPARE(page->sheetMode(), QStringLiteral("import"));
        QQuickItem *count = m_fixture->find(QStringLiteral("sheetProgress"));
        QVERIFY(count);

        // Every count, measured as laid out: the saves may follow each other without a
        // turn of the event loop, so each change is measured at once, its line polished.
        QStringList cut;
        QString widest;
        QObject measuring; // the measuring ends with this function, however it returns
        connect(page, &CodesSettings::sheetChanged, &measuring, [&] {
            const QString text = count->property("text").toString();
            if (text.isEmpty())
                return;
            count->parentItem()->ensurePolished();
            // Whole: not elided, as wide as the text needs, and within its line.
            if (count->property("truncated").toBool() || count->width() + 0.5 < count->implicitWidth() ||
                count->x() + count->implicitWidth() > count->parentItem()->width())
                cut.append(text);
            if (text.size() > widest.size())
                widest = text;
        });
        page->submitPassword(kPassword, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!page->sheetWorking(), 60000);

        QCOMPARE(page->resultMessage(), QStringLiteral("Imported 1100"));
        // Four digits of four were measured ("Importing 1024 of 1100…").
        QVERIFY2(widest.size() == 23 && widest.startsWith(QLatin1String("Importing 1")), qPrintable(widest));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void importSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("reachesTheSheet");
        QTest::newRow("10 MiB") << qint64(10485760) << true;
        QTest::newRow("10 MiB and a byte") << qint64(10485761) << false;
    }
    void importSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, reachesTheSheet);
        QCoro::waitFor(m_fixture->codes->unlock());
        const QString path = m_folder->filePath(QStringLiteral("big.varnelocodes"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(size));
        file.close();

        importFile(path);
        if (reachesTheSheet) {
            QCOMPARE(m_codes->sheetMode(), QStringLiteral("import"));
            QCOMPARE(m_codes->resultKind(), QString());
            // The contents are no backup; that is the password step's to say.
            submitAndWait(kPassword, QString());
            QCOMPARE(m_codes->sheetError(), QStringLiteral("That file isn't a Varnelo backup"));
        } else {
            QCOMPARE(m_codes->sheetMode(), QString());
            QCOMPARE(m_codes->resultKind(), QStringLiteral("failure"));
            QCOMPARE(m_codes->resultMessage(), QStringLiteral("That file isn't a Varnelo backup"));
        }
        QFile::remove(path);
    }

    void importRefusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("device") << QStringLiteral("device");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void importRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QCoro::waitFor(m_fixture->codes->unlock());
        QString path = m_folder->filePath(QStringLiteral("special.varnelocodes"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            path = QStringLiteral("/dev/zero");
        else
            QVERIFY(QDir().mkpath(path));

        // A FIFO nobody writes to would block a plain open; this must come back.
        importFile(path);
        QCOMPARE(m_codes->sheetMode(), QString());
        QCOMPARE(m_codes->resultMessage(), QStringLiteral("That file isn't a Varnelo backup"));
        if (kind == QLatin1String("fifo"))
            QFile::remove(path);
        else if (kind == QLatin1String("folder"))
            QDir(path).removeRecursively();
    }

    void backupFileIsOwnerOnlyBeforeTheFirstByte()
    {
        UmaskScope umask(0);
        BackupFile::WriteSteps steps = BackupFile::systemWriteSteps();
        QList<mode_t> modesAtWrite;
        const auto write = steps.write;
        steps.write = [&modesAtWrite, write](int fd, const void *bytes, size_t count) {
            struct stat status {
            };
            ::fstat(fd, &status);
            modesAtWrite.append(status.st_mode & 07777);
            return write(fd, bytes, count);
        };
        const QString path = m_folder->filePath(QStringLiteral("steps.varnelocodes"));
        BackupFile::write(path, QByteArray(1000, 'x'), steps);
        QVERIFY(!modesAtWrite.isEmpty());
        for (mode_t mode : modesAtWrite)
            QCOMPARE(mode, mode_t(0600));
        QCOMPARE(modeOf(path), mode_t(0600));
        QFile::remove(path);
    }

    void aModeThatCannotBeSetIsAnError()
    {
        BackupFile::WriteSteps steps = BackupFile::systemWriteSteps();
        steps.setMode = [](int, mode_t) {
            errno = EPERM;
            return -1;
        };
        const QString path = m_folder->filePath(QStringLiteral("mode.varnelocodes"));
        QVERIFY_THROWS_EXCEPTION(BackupSaveError, BackupFile::write(path, QByteArrayLiteral("sealed"), steps));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void aFailedWriteKeepsTheOldFile()
    {
        const QString path = m_folder->filePath(QStringLiteral("old.varnelocodes"));
        BackupFile::write(path, QByteArrayLiteral("old backup"));
        BackupFile::WriteSteps steps = BackupFile::systemWriteSteps();
        steps.write = [](int, const void *, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        QVERIFY_THROWS_EXCEPTION(BackupSaveError, BackupFile::write(path, QByteArrayLiteral("new backup"), steps));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("old backup"));
        file.close();
        QFile::remove(path);
    }

    void anEarlierUnlockFailureIsNotShownOnALaterImport()
    {
        loadFiveAccounts();
        const QString path = m_folder->filePath(QStringLiteral("stale.varnelocodes"));
        exportTo(path);
        // A re-authorisation failed; the store stays loaded with its message.
        m_fixture->unlocker.results = {UnlockResult::failure(QStringLiteral("Authentication failed."))};
        QCoro::waitFor(m_codes->exportFlow());
        QCOMPARE(m_codes->resultMessage(), QStringLiteral("Authentication failed."));
        QCOMPARE(m_fixture->codes->unlockFailure(), QStringLiteral("Authentication failed."));

        importFile(path);
        QCOMPARE(m_codes->resultKind(), QString());
        submitAndWait(kPassword, QString());
        QCOMPARE(m_codes->resultMessage(), QStringLiteral("Imported 0 · 5 already in Varnelo"));
        QVERIFY2(m_codes->resultKind() == QLatin1String("success"), "the stale failure must never show");
    }

    // The right password, but the keyring cannot be read: the page says what happened
    // and what to do, in the outcome line and the accounts row, and goes no further.
    void aKeyringThatCannotBeReadIsSaid_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::newRow("export") << true;
        QTest::newRow("import") << false;
    }
    void aKeyringThatCannotBeReadIsSaid()
    {
        QFETCH(bool, exporting);
        auto &vault = dynamic_cast<InMemoryCodeVault &>(m_fixture->codes->vault());
        vault.failNextLoad(std::make_exception_ptr(
            KeychainError(QStringLiteral("list"), 3, QStringLiteral("There is no default keyring."))));
        if (exporting)
            QCoro::waitFor(m_codes->exportFlow());
        else
            QCoro::waitFor(m_codes->importFlow());
        QCOMPARE(m_fixture->codes->loadState(), CodesStore::LoadState::failed);
        QCOMPARE(m_codes->resultKind(), QStringLiteral("failure"));
        QCOMPARE(m_codes->resultMessage(),
                 QStringLiteral("Couldn't read your codes from the login keyring. Check that your login keyring exists "
                                "and is unlocked (your desktop's passwords app shows it), then try again."));
        QCOMPARE(m_codes->accountCountTitle(), QStringLiteral("Couldn't read your codes from the login keyring."));
        QCOMPARE(m_codes->sheetMode(), QString());
        QVERIFY(m_fixture->journal.entries.isEmpty());
    }

    // The accounts row says what to do about a keyring that cannot be read where the
    // failure first shows, before Export or Import is tried: the keyring's own sentence
    // when it knows the cause, else the general advice. Unlock reads again.
    void theFailedAccountsRowSaysWhatToDo_data()
    {
        QTest::addColumn<bool>("knownCause");
        QTest::addColumn<QString>("advice");
        QTest::newRow("the keyring knows the cause")
            << true
            << QStringLiteral("There is no login keyring. Create one in your desktop's passwords app (Passwords and "
                              "Keys on GNOME) and keep it unlocked.");
        QTest::newRow("the keyring does not say") << false << CodesStore::loadFailureAdviceText;
    }
    void theFailedAccountsRowSaysWhatToDo()
    {
        QFETCH(bool, knownCause);
        QFETCH(QString, advice);
        auto &vault = dynamic_cast<InMemoryCodeVault &>(m_fixture->codes->vault());
        vault.failNextLoad(std::make_exception_ptr(
            knownCause ? KeychainError(QStringLiteral("list"), 3, advice, advice)
                       : KeychainError(QStringLiteral("list"), 2, QStringLiteral("The default keyring is locked."))));
        QVERIFY(m_fixture->load(kHarness));
        QQuickItem *row = m_fixture->find(QStringLiteral("accountsRow"));
        QVERIFY(row);

        m_fixture->click(m_fixture->find(QStringLiteral("unlockButton")));

        QTRY_COMPARE(m_fixture->codes->loadState(), CodesStore::LoadState::failed);
        QCOMPARE(row->property("title").toString(), CodesStore::loadFailureText);
        QTRY_COMPARE(textsShowing(row, advice), QStringList{advice});
        QVERIFY(m_fixture->find(QStringLiteral("unlockButton"))->isVisible());
        QVERIFY(!m_fixture->find(QStringLiteral("resultLine"))->isVisible());

        m_fixture->click(m_fixture->find(QStringLiteral("unlockButton")));
        QTRY_COMPARE(m_fixture->codes->loadState(), CodesStore::LoadState::loaded);
        QTRY_COMPARE(textsShowing(row, advice), QStringList());
    }

    void theSheetChecksWhatItCanSee()
    {
        loadFiveAccounts();
        QCoro::waitFor(m_codes->exportFlow());
        m_codes->submitPassword(kPassword, kPassword + QLatin1Char('!'));
        QCOMPARE(m_codes->sheetError(), QStringLiteral("Passwords don't match"));
        QVERIFY(!m_codes->sheetWorking());
        // Canonically equivalent forms are the same password.
        const QString composed = QStringLiteral("caf\u00e9 au lait daily");
        const QString decomposed = QStringLiteral("cafe\u0301 au lait daily");
        m_fixture->journal.savePath = std::nullopt;
        submitAndWait(composed, decomposed);
        QCOMPARE(m_codes->sheetError(), QString());
        // Sealed: the save dialog comes up, and is cancelled.
        QTRY_VERIFY(m_fixture->journal.entries.contains(QStringLiteral("save dialog")));
        QCOMPARE(m_codes->resultKind(), QString());

        QCoro::waitFor(m_codes->exportFlow());
        submitAndWait(QStringLiteral("short"), QStringLiteral("short"));
        QCOMPARE(m_codes->sheetError(), QStringLiteral("Use at least 12 characters"));
        m_fixture->codes->lock();
        submitAndWait(kPassword, kPassword);
        QCOMPARE(m_codes->sheetError(), QStringLiteral("Your codes locked. Close this and export again."));
        m_codes->cancelSheet();
        QCOMPARE(m_codes->sheetMode(), QString());
    }

    // A backup is sealed with the whole password or not at all: one too long for a person
    // to mean is refused, never cut to what a field kept.
    void anExportPasswordIsTakenWholeOrRefused_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the longest") << BackupEnvelope::maximumPasswordLength << false;
        QTest::newRow("one over") << BackupEnvelope::maximumPasswordLength + 1 << true;
        QTest::newRow("40,000 characters") << 40000 << true;
    }

    void anExportPasswordIsTakenWholeOrRefused()
    {
        QFETCH(int, length);
        QFETCH(bool, refused);
        loadFiveAccounts();
        QCoro::waitFor(m_codes->exportFlow());
        m_fixture->journal.savePath = std::nullopt;
        const QString password(length, QLatin1Char('p'));
        submitAndWait(password, password);
        if (refused) {
            QCOMPARE(m_codes->sheetError(), QStringLiteral("Use at most 1024 characters"));
            QCOMPARE(m_codes->sheetMode(), QStringLiteral("export"));
            QVERIFY(!m_fixture->journal.entries.contains(QStringLiteral("save dialog")));
        } else {
            QCOMPARE(m_codes->sheetError(), QString());
            QTRY_VERIFY(m_fixture->journal.entries.contains(QStringLiteral("save dialog")));
        }
    }

    void aPastedExportPasswordIsRefusedNotCut()
    {
        loadFiveAccounts();
        QVERIFY(m_fixture->load(kHarness));
        m_fixture->click(m_fixture->find(QStringLiteral("exportButton")));
        QQuickItem *sheet = m_fixture->find(QStringLiteral("passwordSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QGuiApplication::clipboard()->setText(QString(40000, QLatin1Char('p')));
        for (const QString &field : {QStringLiteral("passwordField"), QStringLiteral("confirmField")}) {
            m_fixture->click(m_fixture->find(field));
            QTest::keySequence(m_fixture->window.get(), QKeySequence::Paste);
            QVERIFY(m_fixture->find(field)->property("length").toInt() > BackupEnvelope::maximumPasswordLength);
        }
        m_fixture->click(m_fixture->find(QStringLiteral("primaryButton")));
        QTRY_COMPARE(m_fixture->find(QStringLiteral("sheetError"))->property("text").toString(),
                     QStringLiteral("Use at most 1024 characters"));
        QVERIFY(!m_fixture->journal.entries.contains(QStringLiteral("save dialog")));
    }

    void exportOfAnEmptyStoreSaysSo()
    {
        QCoro::waitFor(m_codes->exportFlow());
        // Locked: the ordinary unlock prompt, not the export one.
        QCOMPARE(m_fixture->unlocker.reasons, QList<QString>{CodesStore::unlockReason});
        QCOMPARE(m_codes->resultMessage(), QStringLiteral("No accounts to export"));
        QCOMPARE(m_codes->sheetMode(), QString());
    }

    void pageShowsTheSheetAndTheOutcome()
    {
        loadFiveAccounts();
        QVERIFY(m_fixture->load(kHarness));
        QCOMPARE(m_fixture->find(QStringLiteral("accountsRow"))->property("title").toString(),
                 QStringLiteral("5 accounts"));
        QVERIFY(!m_fixture->find(QStringLiteral("unlockButton"))->isVisible());
        m_fixture->click(m_fixture->find(QStringLiteral("exportButton")));
        QQuickItem *sheet = m_fixture->find(QStringLiteral("passwordSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(m_fixture->find(QStringLiteral("sheetTitle"))->property("text").toString(),
                 QStringLiteral("Protect your backup"));
        QVERIFY(!m_fixture->find(QStringLiteral("primaryButton"))->isEnabled());
        m_fixture->click(m_fixture->find(QStringLiteral("passwordField")));
        typeText(QStringLiteral("twelve chars!"));
        m_fixture->click(m_fixture->find(QStringLiteral("confirmField")));
        typeText(QStringLiteral("twelve chars?"));
        m_fixture->click(m_fixture->find(QStringLiteral("primaryButton")));
        QTRY_COMPARE(m_fixture->find(QStringLiteral("sheetError"))->property("text").toString(),
                     QStringLiteral("Passwords don't match"));
        m_fixture->click(m_fixture->find(QStringLiteral("cancelButton")));
        QTRY_VERIFY(!sheet->isVisible());
        // A new presentation starts with empty fields.
        m_fixture->click(m_fixture->find(QStringLiteral("exportButton")));
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(m_fixture->find(QStringLiteral("passwordField"))->property("text").toString(), QString());
        QTest::keyClick(m_fixture->window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->isVisible());

        m_fixture->click(m_fixture->find(QStringLiteral("siteIconsToggle")));
        QCOMPARE(m_fixture->preferences.boolValue(QStringLiteral("codes.siteIcons")), std::optional(false));
    }

    // While the sheet is up, Tab and Shift+Tab go round its own fields and its enabled
    // buttons, never to the page or the sidebar behind it.
    void theKeyboardStaysOnTheSheet_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QStringList>("stops");
        const QStringList all{QStringLiteral("passwordField"), QStringLiteral("confirmField"),
                              QStringLiteral("cancelButton"), QStringLiteral("primaryButton")};
        QTest::newRow("Tab, nothing typed") << Qt::Key_Tab << false << all.mid(0, 3);
        QTest::newRow("Tab, a password typed") << Qt::Key_Tab << true << all;
        QTest::newRow("Shift+Tab, a password typed") << Qt::Key_Backtab << true << all;
    }
    void theKeyboardStaysOnTheSheet()
    {
        QFETCH(Qt::Key, key);
        QFETCH(bool, typed);
        QFETCH(QStringList, stops);
        QQuickItem *sheet = openExportSheetInWindow();
        QVERIFY(sheet);
        QQuickWindow *window = m_fixture->window.get();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(window->activeFocusItem()->objectName(), QStringLiteral("passwordField"));
        if (typed)
            QTest::keyClick(window, 'x');

        QStringList reached;
        for (int press = 0; press < 2 * int(stops.size()); ++press) {
            QTest::keyClick(window, key);
            QQuickItem *focused = window->activeFocusItem();
            QVERIFY2(focused && sheet->isAncestorOf(focused),
                     qPrintable(focused ? focused->objectName() : QStringLiteral("nothing")));
            if (!reached.contains(focused->objectName()))
                reached.append(focused->objectName());
        }
        reached.sort();
        stops.sort();
        QCOMPARE(reached, stops);
    }

    void theSheetCoversTheWholeWindow()
    {
        QQuickItem *sheet = openExportSheetInWindow();
        QVERIFY(sheet);
        QQuickItem *cover = m_fixture->find(QStringLiteral("sheetCover"));
        QVERIFY(cover && cover->isVisible());
        QCOMPARE(cover->mapRectToScene(QRectF(0, 0, cover->width(), cover->height())), QRectF(0, 0, 780, 540));
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window.get()));

        // The sidebar is under the sheet: a click there changes no page.
        m_fixture->click(m_fixture->find(QStringLiteral("sidebarRow_general")));
        QCoreApplication::processEvents();
        QCOMPARE(m_fixture->preferences.stringValue(SettingsTabs::preferenceKey),
                 std::optional(QStringLiteral("codes")));
        QVERIFY(sheet->isVisible());
        QTest::keyClick(m_fixture->window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->isVisible());
        m_fixture->click(m_fixture->find(QStringLiteral("sidebarRow_general")));
        QTRY_COMPARE(m_fixture->preferences.stringValue(SettingsTabs::preferenceKey),
                     std::optional(QStringLiteral("general")));
    }
};

VARNELO_TEST_MAIN(TestCodesSettings)
#include "tst_codessettings.moc"
