#pragma once

#include "core/SupportContact.h"
#include "platform/ProvidedSingleton.h"
#include "settings/SettingsTab.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>

class Clock;
class CodesImports;
class CodesStore;
class GlobalShortcuts;
class Preferences;
class SwitchStore;
class UpdateService;

// What the settings and onboarding pages reach of the rest of the app: the switch
// store and the codes store they edit, the shortcut service, the update service, and
// the shell's actions (quit, bring the app to the front, open an address, compose a
// mail, ask for a file). The app builds one and provides it before a settings view
// loads; tests build their own with recording actions.
//
// It also holds the switch figures the General and About pages and the sidebar show,
// worked out here once and republished whenever the store, the flip count or a shortcut
// changes.
class SettingsServices : public QObject, public ProvidedSingleton<SettingsServices>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString shortVersion READ shortVersion CONSTANT)
    // "1.2 (45)": the short version and the build.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // {"value", "title", "symbol"} per status-item icon, in picker order.
    Q_PROPERTY(QVariantList menuBarIcons READ menuBarIcons CONSTANT)
    Q_PROPERTY(QString menuBarIconKey READ menuBarIconKey CONSTANT)

    // The flip count in the locale's number format ("1,234").
    Q_PROPERTY(QString flipCountText READ flipCountText NOTIFY figuresChanged)
    // Shown on the panel / available, "9/14".
    Q_PROPERTY(QString switchesOnText READ switchesOnText NOTIFY figuresChanged)
    Q_PROPERTY(int enabledCount READ enabledCount NOTIFY figuresChanged)
    Q_PROPERTY(int availableCount READ availableCount NOTIFY figuresChanged)
    // The available count in the locale's number format.
    Q_PROPERTY(QString availableCountText READ availableCountText NOTIFY figuresChanged)
    // Available switches with a recorded shortcut, hidden ones included.
    Q_PROPERTY(int shortcutCount READ shortcutCount NOTIFY figuresChanged)

    // Whether updates can be checked at all: a build without an update source cannot, and
    // its automatic checks show off, whatever was chosen before.
    Q_PROPERTY(bool hasUpdateSource READ hasUpdateSource CONSTANT)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    // "Never checked", or "Last checked " and the last check relative to now; without an
    // update source, the sentence that says so.
    Q_PROPERTY(QString lastCheckedCaption READ lastCheckedCaption NOTIFY lastCheckedCaptionChanged)
    // One sentence on what the desktop lets global shortcuts do, where that is less than
    // firing from anywhere; empty where they do.
    Q_PROPERTY(QString shortcutReachNote READ shortcutReachNote CONSTANT)
    // Set when the last problem report found no mail client to open it in; cleared by the next.
    Q_PROPERTY(bool mailClientMissing READ mailClientMissing NOTIFY mailClientMissingChanged)
    // The address support mail goes to, for the user to write to by hand.
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)

public:
    struct Actions {
        // Ends the application through its ordinary quit.
        std::function<void()> quit;
        // Brings the application to the front.
        std::function<void()> activate;
        std::function<void(const QUrl &)> openUrl;
        // Opens the draft in the mail client; the second argument is called when there is none.
        std::function<void(const SupportContact::Draft &, SupportContact::NoMailClient)> compose;
        // Modal file choosers; none when the user cancelled.
        std::function<std::optional<QString>(const QString &suggestedName)> chooseSaveFile;
        std::function<std::optional<QString>()> chooseOpenFile;
        // Where the login item's autostart entry is written.
        QString autostartFolder;
        // The operating system's human-readable name and version, for problem reports.
        QString systemVersion;
    };

    // Everything given outlives this object; `codes` may be null where no codes store exists.
    SettingsServices(SwitchStore &store, CodesStore *codes, GlobalShortcuts &shortcuts, UpdateService &updates,
                     Clock &clock, Actions actions, QObject *parent = nullptr);
    ~SettingsServices() override;

    [[nodiscard]] SwitchStore &store() const { return m_store; }
    [[nodiscard]] CodesStore *codes() const { return m_codes; }
    // The Codes page's backup imports, which outlive the page.
    [[nodiscard]] CodesImports &codesImports() const { return *m_codesImports; }
    [[nodiscard]] GlobalShortcuts &shortcuts() const { return m_shortcuts; }
    [[nodiscard]] Preferences &preferences() const;
    [[nodiscard]] const Actions &actions() const { return m_actions; }

    [[nodiscard]] static QString shortVersion();
    [[nodiscard]] static QString versionText();
    [[nodiscard]] static QVariantList menuBarIcons();
    [[nodiscard]] static QString menuBarIconKey();

    [[nodiscard]] QString flipCountText() const;
    [[nodiscard]] QString switchesOnText() const;
    [[nodiscard]] int enabledCount() const;
    [[nodiscard]] int availableCount() const;
    [[nodiscard]] QString availableCountText() const;
    [[nodiscard]] int shortcutCount() const;
    [[nodiscard]] QString shortcutReachNote() const;

    [[nodiscard]] bool mailClientMissing() const { return m_mailClientMissing; }
    [[nodiscard]] static QString supportAddress();

    [[nodiscard]] bool hasUpdateSource() const;
    [[nodiscard]] bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    [[nodiscard]] QString lastCheckedCaption() const;

    // The green dot of a tab's sidebar row: the page that owns the tab's state sets the
    // question, and calls noteBadgeDotsChanged() whenever its answer may have changed.
    // A tab without a question shows no dot.
    void setBadgeDot(SettingsTab tab, std::function<bool()> isShown);
    void noteBadgeDotsChanged();
    [[nodiscard]] bool showsBadgeDot(SettingsTab tab) const;

    // Brings the app to the front and starts a user-initiated update check.
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void openWebsite();
    // A link a page shows (a tool's setup page), in the browser.
    Q_INVOKABLE void openLink(const QUrl &url) const;
    Q_INVOKABLE void openPrivacy();
    Q_INVOKABLE void openTerms();
    // Drafts a problem report naming this version and system in the user's mail client.
    Q_INVOKABLE void reportProblem();
    // Puts the support address on the clipboard as plain text.
    Q_INVOKABLE void copySupportAddress();
    // Stores a Boolean preference a page's toggle writes.
    Q_INVOKABLE void setPreferenceBool(const QString &key, bool value);

    // The shortcut recorded for a switch (by stored value), as the desktop writes key
    // combinations ("Ctrl+Alt+D"); empty when none.
    Q_INVOKABLE QString shortcutText(const QString &switchRawValue) const;
    // Records or clears a switch's shortcut and binds every shortcut again, so the change
    // acts at once (once the app has bound them at launch).
    Q_INVOKABLE void recordShortcut(const QString &switchRawValue, const QString &keys);
    Q_INVOKABLE void clearShortcut(const QString &switchRawValue);
    // The portable text of a pressed key with its modifiers, when it can be a global
    // shortcut: a key other than a lone modifier, held with Ctrl, Alt or Meta (Shift
    // alone is not enough), or a function key. Empty otherwise.
    [[nodiscard]] Q_INVOKABLE static QString shortcutKeys(int key, int modifiers);

Q_SIGNALS:
    void figuresChanged();
    void automaticallyChecksForUpdatesChanged();
    void lastCheckedCaptionChanged();
    void badgeDotsChanged();
    // A shortcut was recorded or cleared here.
    void shortcutsChanged();
    void mailClientMissingChanged();

private:
    void setShortcut(const QString &switchRawValue, const std::optional<QString> &keys);
    void open(const QUrl &url) const;
    void setMailClientMissing(bool missing);

    SwitchStore &m_store;
    CodesStore *m_codes;
    CodesImports *m_codesImports;
    GlobalShortcuts &m_shortcuts;
    UpdateService &m_updates;
    Clock &m_clock;
    Actions m_actions;
    std::map<SettingsTab, std::function<bool()>> m_badgeDots;
    bool m_mailClientMissing = false;
};
