#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT into QCoreApplication::quit(), so a logout, a
// closed terminal or a service manager's stop ends the process through its event
// loop and aboutToQuit's steps (wiping a copied code, saving preferences) still run.
// The handler only writes a byte to a pipe; everything else happens in the loop.
// One per process, built after the application object; destroying it restores the
// default dispositions.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe could not be made: the signals then keep their defaults.
    [[nodiscard]] bool isActive() const noexcept { return m_readEnd >= 0; }

private:
    void drain();

    int m_readEnd = -1;
    int m_writeEnd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
