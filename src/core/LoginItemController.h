#pragma once

#include <QObject>
#include <QString>

// "Start at Login": registers the application in the user's XDG autostart folder and
// publishes the result for the settings and onboarding views. The state lives in the
// autostart folder, so the values are only current after refresh(), and two instances
// agree once each has refreshed.
class LoginItemController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool requiresApproval READ requiresApproval NOTIFY requiresApprovalChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    static inline const QString entryFileName = QStringLiteral("varnelo.desktop");

    // Uses defaultAutostartFolder() and the running executable.
    explicit LoginItemController(QObject *parent = nullptr);
    LoginItemController(const QString &autostartFolder, const QString &executablePath, QObject *parent = nullptr);

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    [[nodiscard]] static QString defaultAutostartFolder();
    // The Exec value that runs exactly `executablePath`, quoted and escaped for a
    // desktop entry file.
    [[nodiscard]] static QString desktopExecValue(const QString &executablePath);

    [[nodiscard]] bool isEnabled() const { return m_isEnabled; }
    // Autostart entries need no approval; kept so the views read one shape everywhere.
    [[nodiscard]] bool requiresApproval() const { return m_requiresApproval; }
    // The sentence describing the last failed change; empty when there is none.
    [[nodiscard]] QString lastError() const { return m_lastError; }

    [[nodiscard]] QString entryPath() const;

    // Reads whether the autostart entry exists and is not switched off.
    Q_INVOKABLE void refresh();
    // Writes or removes the entry. A failure is not thrown: it becomes lastError, and
    // the real state is published either way.
    Q_INVOKABLE void set(bool enabled);

Q_SIGNALS:
    void isEnabledChanged();
    void requiresApprovalChanged();
    void lastErrorChanged();

private:
    void writeEntry() const;
    void removeEntry() const;
    [[nodiscard]] bool readIsEnabled() const;
    void setIsEnabled(bool value);
    void setRequiresApproval(bool value);
    void setLastError(const QString &value);

    QString m_autostartFolder;
    QString m_executablePath;
    bool m_isEnabled = false;
    bool m_requiresApproval = false;
    QString m_lastError;
};
