#pragma once

#include "platform/TrayHosts.h"

#include <QAbstractNativeEventFilter>
#include <QCoroTask>

#include <cstdint>
#include <functional>

class QDBusServiceWatcher;

// The trays of a Linux desktop: the StatusNotifier watcher on a D-Bus connection, with
// whether a host has registered with it, and the owner of the X screen's tray selection,
// with the MANAGER message a new owner sends to the root window and the X server's word
// that the selection has no owner any more (given up, its window destroyed, its client
// gone).
class DesktopTrayHosts : public TrayHosts, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Follows the X screen's tray where `embedding`; a bus is to follow where `bus`. Where
    // both trays are there, the embedding one takes the item where `preferEmbedding`.
    DesktopTrayHosts(bool embedding, bool bus, bool preferEmbedding = false, QObject *parent = nullptr);
    ~DesktopTrayHosts() override;

    // Starts following the watcher on `bus`; an unconnected bus has none.
    void watchBus(const QDBusConnection &bus);
    // Waits for the session bus, then follows the watcher on it.
    QCoro::Task<> watchSessionBusOnceReached();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // How long a question to the watcher may go unanswered before it counts as failed: the
    // bus's own default reply limit. Tests shorten it.
    static constexpr int watcherReplyMilliseconds = 25000;
    void setWatcherReplyLimit(int milliseconds) { m_watcherReplyLimit = milliseconds; }

    // For tests: runs right after each reading of the tray selection's owner, the moment
    // a tray that ends then would otherwise go unnoticed. Empty: nothing runs.
    static void setAfterOwnerRead(std::function<void()> hook);

private Q_SLOTS:
    void onHostsChanged();

private:
    void askWatcher();
    void askBusForWatcher();
    void readEmbeddingOwner();
    void followEmbeddingOwnerSoon();
    void update();

    bool m_busWatched = false;
    bool m_preferEmbedding = false;
    bool m_busAnswered = false;
    // Whether the session bus is still waited for after the launch.
    bool m_busAwaited = false;
    bool m_hasStatusNotifierHost = false;
    // Whether the bus says the watcher's name has an owner, and how often that changed.
    bool m_watcherOwned = false;
    quint64 m_ownerChanges = 0;
    // Whether the last question to the watcher went unanswered within its limit.
    bool m_watcherSilent = false;
    int m_watcherReplyLimit = watcherReplyMilliseconds;
    // Bumped by every question to the watcher; an answer to an older one is dropped.
    quint64 m_question = 0;
    QDBusServiceWatcher *m_watcherOwner = nullptr;

    bool m_embedding = false;
    // The connection is Qt's own; the ids are X's.
    void *m_connection = nullptr;
    uint32_t m_root = 0;
    uint32_t m_selection = 0;
    uint32_t m_manager = 0;
    uint32_t m_embeddingOwner = 0;
    // The number of the X server's selection-owner events on this connection; 0 where it
    // has none to tell.
    uint8_t m_selectionNotify = 0;
};
