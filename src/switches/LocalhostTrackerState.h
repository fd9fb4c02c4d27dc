#pragma once

#include "platform/Cancellation.h"
#include "platform/ProvidedSingleton.h"
#include "switches/LocalhostServer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The development servers listening on this machine, found with lsof and kept to
// a fixed list of well-known development ports. One process-wide instance, built by
// its owner, backs the tracker tile, the Development card and its server rows; all
// members run on the main thread.
class LocalhostTrackerState : public QObject, public ProvidedSingleton<LocalhostTrackerState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QList<LocalhostServer> servers READ servers NOTIFY serversChanged)
    // Empty when the last scan succeeded.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    // The Development card's line for the servers, and whether there are any (its dot).
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool hasServers READ hasServers NOTIFY summaryChanged)

public:
    // `available`: isAvailable() in the app, or given by tests.
    explicit LocalhostTrackerState(bool available, QObject *parent = nullptr);

    // Whether the lsof tool exists; checked once per process.
    [[nodiscard]] static bool isAvailable();
    // The nineteen ports a scan keeps.
    [[nodiscard]] static const QSet<qint64> &trackedPorts();
    // Database and model-server ports, whose servers deserve a warning before stopping.
    [[nodiscard]] static bool isDatabasePort(qint64 port);
    // Reads `lsof -nP -iTCP -sTCP:LISTEN` output: one server per pid and port on an
    // allowed port, sorted by port then pid. Lines that do not fit are skipped.
    [[nodiscard]] static QList<LocalhostServer> parseLsofOutput(const QString &output,
                                                                const QSet<qint64> &allowedPorts);
    // "http://localhost:<port>"
    [[nodiscard]] static QString urlText(const LocalhostServer &server);

    [[nodiscard]] bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] const QList<LocalhostServer> &servers() const { return m_servers; }
    [[nodiscard]] const std::optional<QString> &lastError() const { return m_lastError; }
    [[nodiscard]] QString lastErrorText() const { return m_lastError.value_or(QString()); }
    [[nodiscard]] QString subtitle() const;
    // "Scanning…" while a scan runs with none listed yet, else the count of local servers.
    [[nodiscard]] QString summary() const;
    [[nodiscard]] bool hasServers() const { return !m_servers.isEmpty(); }

    // Hides a shown tracker; shows a hidden one and scans.
    QCoro::Task<> toggle();
    // Scans again. Asked while a scan runs, it returns at once and that scan, however it
    // ends, is followed by another under this call's `cancellation`, whose list is the
    // one shown.
    QCoro::Task<> refresh(CancellationToken cancellation = {});
    // Opens the server's address in the default browser.
    Q_INVOKABLE void open(const LocalhostServer &server) const;
    // Puts the server's address on the clipboard as plain text.
    Q_INVOKABLE void copyURL(const LocalhostServer &server) const;
    // Sends SIGTERM to the server's process, then rescans. Signals only a pid that
    // still listens on that port right now, so a pid reused since the scan is safe.
    QCoro::Task<> kill(LocalhostServer server);
    // For the views: a scan, and a stop that is not waited for.
    Q_INVOKABLE void scan();
    Q_INVOKABLE void stop(const LocalhostServer &server);
    // Whether stopping the server should be confirmed first (a database or model server).
    Q_INVOKABLE [[nodiscard]] bool asksBeforeStopping(const LocalhostServer &server) const;

Q_SIGNALS:
    void isPresentedChanged();
    void isLoadingChanged();
    void serversChanged();
    void lastErrorChanged();
    void subtitleChanged();
    void summaryChanged();

private:
    // One lsof run and its list; false when it failed or was cancelled.
    QCoro::Task<bool> scanOnce(CancellationToken cancellation);
    QCoro::Task<bool> stillListens(LocalhostServer server);
    void setLoading(bool loading);
    void setServers(QList<LocalhostServer> servers);
    void setLastError(std::optional<QString> error);
    // Runs `change` and announces the subtitle and the summary when they read differently
    // afterwards.
    template <typename Change> void changingSubtitle(Change &&change);

    const bool m_available;
    bool m_isPresented = false;
    bool m_isLoading = false;
    // The token of the latest caller that asked for a scan while one ran; none when
    // nobody did.
    std::optional<CancellationToken> m_followUp;
    QList<LocalhostServer> m_servers;
    std::optional<QString> m_lastError;
};
