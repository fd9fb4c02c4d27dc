#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

// Keeps one Varnelo per user session. The first instance listens on a local
// socket; a later launch hands over to it (the running instance opens its panel)
// and exits, so a second tray icon never appears.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's path in the user's runtime folder, named for the login session and
    // the display, so each user, session and display gets its own app. Where that path is
    // too long for a socket even with the short name, the path in this user's own folder
    // in the temporary folder. Empty (and logged) when no folder only this user can reach
    // gives a path that fits: the app then runs without hand-over rather than listen where
    // another user could have been first.
    [[nodiscard]] static QString defaultName();
    // The same for a process on the Qt platform plugin `platform`.
    [[nodiscard]] static QString defaultName(const QString &platform);

    // The display the app shows on, as one name for every way of writing it: on X11
    // (xcb) the normalised X display, whatever WAYLAND_DISPLAY says; on Wayland the
    // absolute path of the compositor's socket (WAYLAND_DISPLAY, relative to
    // `runtimeFolder` unless absolute, "wayland-0" when unset); on any other plugin the
    // X display where there is one, else the Wayland socket's path.
    [[nodiscard]] static QString displayInUse(const QString &platform, const QString &display,
                                              const QString &waylandDisplay, const QString &runtimeFolder);

    // The display as one name for every way of writing it: an X11 display without its
    // screen number and with the local host spelt one way (":72", ":72.0" and
    // "unix:72.1" name one display); any other name as it is.
    [[nodiscard]] static QString normalizedDisplay(const QString &display);
    // The text with every character outside letters, digits, ".", "_" and "-" (ASCII)
    // written as "_", so it can be a part of a file name.
    [[nodiscard]] static QString safeInName(const QString &text);

    // The socket's path in `folder` for the session and display `key`: "varnelo-<key>.socket"
    // with the key kept to the file-name set, or, where that path is too long for a
    // socket, a short digest of the key in its place.
    [[nodiscard]] static QString socketIn(const QString &folder, const QString &key);
    // Whether the path (in the file-name encoding) fits a local socket's address.
    [[nodiscard]] static bool fitsASocket(const QString &path);

    // The folder for the socket: the user's runtime folder, or where there is none (or
    // Qt refuses it) a folder of this user's own in the temporary folder, made with mode
    // 0700. Either is used only when it is a real folder (not a link), owned by this
    // user, that no other user can enter; empty otherwise.
    [[nodiscard]] static QString privateFolder();

    // How a launch's claim ended.
    enum class Claim {
        // This process is the running instance, or runs without hand-over (no name).
        Running,
        // The running instance took the request to open its panel: this process exits.
        HandedOver,
        // An instance holds the name but did not take the request within the limit (its
        // event loop stuck, or the process stopped): this process exits and says so.
        NotHandedOver,
    };

    // Launches that meet take turns under a lock file beside the socket, so of any number
    // claiming at once exactly one becomes the running instance and the rest hand over.
    // A launch waits for a busy instance without spinning, up to the hand-over limit.
    Claim claim();

    // How long claim() waits, in all, for its turn, for a busy instance's queue and for
    // the running instance to confirm it took the request. 10 s unless set.
    void setHandOverLimit(std::chrono::milliseconds limit) { m_handOverLimit = limit; }

Q_SIGNALS:
    // A later launch asked the running instance to show itself.
    void reopenRequested();

private:
    void acceptConnections();

    QString m_name;
    QLocalServer *m_server = nullptr;
    std::chrono::milliseconds m_handOverLimit{10000};
};
