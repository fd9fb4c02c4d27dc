#pragma once

#include "settings/CodesImports.h"
#include "settings/SettingsServices.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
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
class CodesSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsServices *services READ services WRITE setServices NOTIFY servicesChanged)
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

public:
    static inline const QString exportReason = QStringLiteral("Export your 2FA codes");
    static inline const QString suggestedFileName = QStringLiteral("Varnelo Codes.varnelocodes");
    static constexpr int exportIterations = 600000;
    static inline const QString saveFailedText = QStringLiteral("Couldn't save the imported accounts");

    explicit CodesSettings(QObject *parent = nullptr);
    ~CodesSettings() override;

    [[nodiscard]] SettingsServices *services() const { return m_services; }
    void setServices(SettingsServices *services);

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
    void showOutcome(const CodesImports::Outcome &outcome);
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
    // The import this page's sheet is waiting for; 0 for none.
    quint64 m_importId = 0;
    // Outcomes of imports shown together in the outcome line since it was last set.
    int m_shownOutcomes = 0;
};
