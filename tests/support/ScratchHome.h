#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <utility>

// A home of the test's own in a temporary folder, with its data, config, cache and
// runtime folders, for a daemon (a keyring, a bus) that must never reach the user's.
class ScratchHome
{
public:
    ScratchHome()
    {
        QDir scratch(m_folder.path());
        m_valid = m_folder.isValid();
        for (const char *folder : {"home", "data", "config", "cache", "runtime"})
            m_valid = m_valid && scratch.mkpath(QString::fromLatin1(folder));
        // The runtime folder is the user's alone, as the desktop makes it.
        m_valid =
            m_valid && QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                                             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Removed by remove(), which may have to wait for a daemon still writing there.
        m_folder.setAutoRemove(false);
    }
    ~ScratchHome() { QDir(m_folder.path()).removeRecursively(); }

    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] QString path() const { return m_folder.path(); }
    [[nodiscard]] QString filePath(const QString &name) const { return m_folder.filePath(name); }

    // This process's environment with the home and the XDG folders here, and without
    // the display, the keyring daemon's control folder and whatever else `without` names.
    [[nodiscard]] QProcessEnvironment environment(std::initializer_list<const char *> without = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const std::pair<const char *, const char *> folders[] = {{"HOME", "home"},
                                                                 {"XDG_DATA_HOME", "data"},
                                                                 {"XDG_CONFIG_HOME", "config"},
                                                                 {"XDG_CACHE_HOME", "cache"},
                                                                 {"XDG_RUNTIME_DIR", "runtime"}};
        for (const auto &[variable, folder] : folders)
            environment.insert(QString::fromLatin1(variable), filePath(QString::fromLatin1(folder)));
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"})
            environment.remove(QString::fromLatin1(name));
        for (const char *name : without)
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

    // Removes the whole folder; false while something (a daemon that has just gone may
    // still be writing its keyring) keeps a file in it, so call it under QTRY_VERIFY.
    [[nodiscard]] bool remove() const { return QDir(m_folder.path()).removeRecursively(); }

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};
