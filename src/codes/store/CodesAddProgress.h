#pragma once

#include <QObject>
#include <QString>

// How far one background add has come: of the accounts it set out to save, how many it
// has dealt with (saved, or found stored by another add meanwhile). Each import has its
// own, so two imports at once each count only their own accounts.
class CodesAddProgress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(int done READ done NOTIFY changed)
    // "Importing N of M…" while running; empty before and after.
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] int total() const { return m_total; }
    [[nodiscard]] int done() const { return m_done; }
    [[nodiscard]] QString text() const;

    // The store's side.
    void start(qsizetype total);
    void advance();
    void finish();

Q_SIGNALS:
    void changed();

private:
    bool m_running = false;
    int m_total = 0;
    int m_done = 0;
};
