#pragma once

#include "codes/store/CodesStore.h"
#include "codes/views/CodesForeignTypes.h"
#include "platform/ProvidedSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Clock;
class Preferences;

// What the Codes views share for the life of the process: the one codes store, the
// clock their ticks and timeouts run on, and the app's preferences. The app builds it
// over its own objects; a test builds one over the in-memory vault and a fake clock.
class CodesViewContext : public QObject, public ProvidedSingleton<CodesViewContext>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(CodesStore *store READ store CONSTANT)
    // The store's load state by name, for the panel that hosts the tab: "locked",
    // "loading", "loaded" or "failed".
    Q_PROPERTY(QString loadStateName READ loadStateName NOTIFY loadStateNameChanged)

public:
    // All three outlive this object.
    CodesViewContext(CodesStore &store, Clock &clock, Preferences &preferences, QObject *parent = nullptr);

    [[nodiscard]] CodesStore *store() const { return &m_store; }
    [[nodiscard]] Clock &clock() const { return m_clock; }
    [[nodiscard]] Preferences &preferences() const { return m_preferences; }
    [[nodiscard]] QString loadStateName() const { return nameOf(m_store.loadState()); }
    [[nodiscard]] static QString nameOf(CodesStore::LoadState state);

    // The panel's once-per-run unlock; the store ignores it while one runs.
    Q_INVOKABLE void unlock();
    // The footer's lock button.
    Q_INVOKABLE void lock();

Q_SIGNALS:
    void loadStateNameChanged();

private:
    CodesStore &m_store;
    Clock &m_clock;
    Preferences &m_preferences;
};
