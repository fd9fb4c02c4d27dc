#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class CodesAddProgress;
class CodesStore;

// One backup import: it opens the file and adds the accounts it holds, both off the main
// thread, and then has ended with an outcome, a failure too. Each import has its own end,
// so whoever waits for one import hears of that one only, and can ask at any time whether
// it has ended. It outlives the page that started it: closing the settings window only
// hides that page, and reopening the window may build another; the import stays until a
// page the user could see has shown its outcome.
class CodesImport : public QObject
{
    Q_OBJECT

public:
    struct Outcome {
        bool succeeded = false;
        // The summary ("Imported 3 · 1 already in Varnelo"), or what went wrong.
        QString message;
        // The accounts were added (some may be saved after a failure midway); false when
        // the backup could not be opened, so another password may be tried.
        bool opened = false;
    };

    explicit CodesImport(QObject *parent = nullptr);
    ~CodesImport() override;

    // Opens `bytes` with `password` and adds what they hold to `codes`; started once.
    QCoro::Task<> run(QPointer<CodesStore> codes, QByteArray bytes, QString password);

    [[nodiscard]] bool isRunning() const { return !m_outcome; }
    // None while it runs.
    [[nodiscard]] const std::optional<Outcome> &outcome() const { return m_outcome; }
    // How far its saving is; its text is empty while the file is being opened and after the end.
    [[nodiscard]] CodesAddProgress &progress() const { return *m_progress; }
    // "Importing 120 of 300…", or "Importing…" before the saving starts; empty once ended.
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] bool wasShown() const { return m_shown; }
    // A page the user could see shows the outcome: the import is done with, and goes on
    // the next turn of the event loop. Nothing while it runs.
    void markShown();

Q_SIGNALS:
    void ended(const CodesImport::Outcome &outcome);

private:
    CodesAddProgress *m_progress;
    std::optional<Outcome> m_outcome;
    bool m_shown = false;
};
