#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

class CodesAddProgress;
class CodesStore;

// The backup imports the Codes page started, kept beyond the page. Closing the settings
// window rebuilds the page, while an import goes on opening its file and saving; its
// outcome, a failure too, must still reach the user. Each import ends in an Outcome: the
// page that started it claims it when `ended` comes; one that no page claimed waits for
// the next page to take it.
class CodesImports : public QObject
{
    Q_OBJECT

public:
    struct Outcome {
        quint64 id = 0;
        bool succeeded = false;
        // The summary ("Imported 3 · 1 already in Varnelo"), or what went wrong.
        QString message;
        // The accounts were added (some may be saved after a failure midway); false when
        // the backup could not be opened, so another password may be tried.
        bool opened = false;
    };

    using QObject::QObject;
    ~CodesImports() override;

    // Starts opening the backup `bytes` with `password` and adding its accounts to
    // `codes`, both off the main thread; the import's id. It begins on the next turn of
    // the event loop, so `ended` never comes before the caller knows the id.
    quint64 start(CodesStore &codes, QByteArray bytes, QString password);
    // The running import's own count; null once it has ended.
    [[nodiscard]] CodesAddProgress *progress(quint64 id) const { return m_running.value(id); }
    [[nodiscard]] bool isRunning(quint64 id) const { return m_running.contains(id); }
    // Marks an ended import's outcome as shown, from a handler of `ended`.
    void claim(quint64 id);
    // The outcomes no page has shown yet, oldest first; they are shown from now on.
    [[nodiscard]] QList<Outcome> takeUnclaimed();

Q_SIGNALS:
    // An import ended; its outcome stays unclaimed unless a handler claims it.
    void ended(const CodesImports::Outcome &outcome);

private:
    QCoro::Task<> run(quint64 id, QPointer<CodesStore> codes, QByteArray bytes, QString password);

    quint64 m_nextId = 1;
    QHash<quint64, CodesAddProgress *> m_running;
    QList<Outcome> m_unclaimed;
};
