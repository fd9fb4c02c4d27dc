#pragma once

#include "settings/CodesImport.h"
#include "settings/SettingsServices.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <exception>
#include <optional>

class CodesStore;

// The Codes page's state: what the codes store holds and where, the backup export and
// import flows with their password sheet, and the outcome line under the Backup group.
// The store is the app's one codes store; this only reads and calls it.
//
// Export: authorise ("Export your 2FA codes"), ask for a password, seal off the GUI
// thread, then ask where to save and write the file for its owner only. Import: make
// sure the store is loaded, ask for a file, read it off the GUI thread (regular files
// of at most 10 MiB), ask for its password, open it off the GUI thread and add what it
// holds. The sheet's state is kept here: its mode, its message and whether it works.
//
// An import goes on when its page is closed, and the page the user sees next tells how
// it ended: a page shows the imports it did not start (how far they are, then their
// outcome) from when it is built and whenever it can be seen again, and an outcome
// counts as told only once a page that could be seen has shown it.
class CodesSettings : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(SettingsServices *services READ services WRITE setServices NOTIFY servicesChanged)
    // Whether the user can see the page (its window is on screen); the view binds it. A
    // page without a view counts as seen.
    Q_PROPERTY(bool seen READ seen WRITE setSeen NOTIFY seenChanged)
    // The account count; "Unlock to see your codes" while locked; the load failure after one.
    Q_PROPERTY(QString accountCountTitle READ accountCountTitle NOTIFY storeChanged)
    Q_PROPERTY(QString syncCaption READ syncCaption NOTIFY storeChanged)
    // What to do about the load failure, shown with it; empty unless the load failed.
    Q_PROPERTY(QString failureAdvice READ failureAdvice NOTIFY storeChanged)
    // The store is locked, loading or failed: the Unlock button shows.
    Q_PROPERTY(bool needsUnlock READ needsUnlock NOTIFY storeChanged)
    Q_PROPERTY(bool isUnlocking READ isUnlocking NOTIFY storeChanged)
    // "" while there is no outcome line, else "success" or "failure".
    Q_PROPERTY(QString resultKind READ resultKind NOTIFY resultChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultChanged)
    // "" while no sheet is shown, else "export" or "import".
    Q_PROPERTY(QString sheetMode READ sheetMode NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetFileName READ sheetFileName NOTIFY sheetChanged)
    Q_PROPERTY(bool sheetWorking READ sheetWorking NOTIFY sheetChanged)
    // The sheet's message line; empty for none.
    Q_PROPERTY(QString sheetError READ sheetError NOTIFY sheetChanged)
    // How far an import's saving is ("Importing 120 of 300…"); empty before and after.
    Q_PROPERTY(QString sheetProgress READ sheetProgress NOTIFY sheetChanged)
    // How far the running imports this page did not start are, a line each ("Importing
    // 120 of 300…"); empty while none runs.
    Q_PROPERTY(QString importsProgress READ importsProgress NOTIFY importsProgressChanged)

public:
    static inline const QString exportReason = QStringLiteral("Export your 2FA codes");
    static inline const QString suggestedFileName = QStringLiteral("Varnelo Codes.varnelocodes");
    static constexpr int exportIterations = 600000;
    static inline const QString saveFailedText = QStringLiteral("Couldn't save the imported accounts");

    explicit CodesSettings(QObject *parent = nullptr);
    ~CodesSettings() override;

    [[nodiscard]] SettingsServices *services() const { return m_services; }
    void setServices(SettingsServices *services);
    [[nodiscard]] bool seen() const { return m_seen; }
    void setSeen(bool seen);

    void classBegin() override;
    void componentComplete() override;

    [[nodiscard]] QString accountCountTitle() const;
    [[nodiscard]] QString syncCaption() const;
    [[nodiscard]] QString failureAdvice() const;
    [[nodiscard]] bool needsUnlock() const;
    [[nodiscard]] bool isUnlocking() const;
    [[nodiscard]] QString resultKind() const { return m_resultKind; }
    [[nodiscard]] QString resultMessage() const { return m_resultMessage; }
    [[nodiscard]] QString sheetMode() const { return m_sheetMode; }
    [[nodiscard]] QString sheetFileName() const { return m_sheetFileName; }
    [[nodiscard]] bool sheetWorking() const { return m_sheetWorking; }
    [[nodiscard]] QString sheetError() const { return m_sheetError; }
    [[nodiscard]] QString sheetProgress() const;
    [[nodiscard]] QString importsProgress() const;

    // The sentence shown for a failure of sealing, opening or adding: for an import that
    // stopped midway, with how many were saved and why the rest were not.
    [[nodiscard]] static QString message(const std::exception &error);

    Q_INVOKABLE void unlock();
    Q_INVOKABLE void startExport();
    Q_INVOKABLE void startImport();
    // The sheet's primary button or Return: checks what the sheet can see itself, then
    // hands the password on. `confirm` is only read for an export.
    Q_INVOKABLE void submitPassword(const QString &password, const QString &confirm);
    // The sheet's Cancel or Escape; nothing while it works.
    Q_INVOKABLE void cancelSheet();

    // Lowers the key-derivation rounds of later exports, for tests that are not about
    // them. Only in a test executable (TestEnvironment): a real launch always seals with
    // exportIterations. The file records its count and is opened with it either way.
    void setExportIterationsForTests(int iterations);

    // The running flows, for tests that wait for them.
    QCoro::Task<> exportFlow();
    QCoro::Task<> importFlow();

Q_SIGNALS:
    void servicesChanged();
    void seenChanged();
    void importsProgressChanged();
    void storeChanged();
    void resultChanged();
    void sheetChanged();
    // A flow ran to its end (or stopped); for tests.
    void flowFinished();

private:
    QCoro::Task<> submitFlow(QString password);
    QCoro::Task<std::optional<QString>> handleExport(QString password);
    QCoro::Task<std::optional<QString>> handleImport(QString password);
    QCoro::Task<bool> ensureLoaded();
    void finishSheet();
    void saveSealedExport();
    void setResult(const QString &kind, const QString &message);
    // An import's end in the outcome line, after any other outcome shown with it.
    void showOutcome(const CodesImport::Outcome &outcome);
    // Shows the imports no page has shown yet that this page does not show already.
    void followImports();
    void follow(CodesImport *import);
    // While the page can be seen, the outcomes it shows count as told.
    void tellShownOutcomes();
    // The store's load failure and what to do about it; only while the store has one.
    [[nodiscard]] QString loadFailureResult() const;
    void setSheet(const QString &mode, const QString &fileName = {});
    void setSheetState(bool working, const QString &error);

    QPointer<SettingsServices> m_services;
    QPointer<CodesStore> m_codes;
    QString m_resultKind;
    QString m_resultMessage;
    QString m_sheetMode;
    QString m_sheetFileName;
    bool m_sheetWorking = false;
    QString m_sheetError;
    // A sealed backup waiting for the save dialog; offered once.
    std::optional<QByteArray> m_sealedExport;
    // The chosen file's contents, waiting for their password.
    std::optional<QByteArray> m_importData;
    int m_exportIterations = exportIterations;
    bool m_seen = true;
    // Between classBegin() and componentComplete(): the view's bindings are not all set.
    bool m_building = false;
    // While this page starts an import: it is the sheet's, not the outcome line's.
    bool m_starting = false;
    // The import this page's sheet is waiting for; null for none.
    QPointer<CodesImport> m_ownImport;
    // Every import this page shows, in its sheet or in the outcome line.
    QList<QPointer<CodesImport>> m_imports;
    // Outcomes of imports shown together in the outcome line since it was last set.
    int m_shownOutcomes = 0;
};
