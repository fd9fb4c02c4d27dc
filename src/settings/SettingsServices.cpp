/*
 * Serves the settings window's QML: the app's figures, version and update-check state, badge dots,
 * support contact, and global shortcuts. Reads go to the switch store, its preferences, the
 * shortcut registry and the update service. Outward actions (open a URL, quit, compose mail) go
 * through the Actions callbacks, and an empty callback makes its action do nothing. The
 * constructor forwards the store's, preferences' and update service's signals into figuresChanged,
 * automaticallyChecksForUpdatesChanged and lastCheckedCaptionChanged.
 */
#include "settings/SettingsServices.h"

#include "core/AppLinks.h"
#include "core/AppVersion.h"
#include "core/MenuBarIcon.h"
#include "core/ShortcutBinder.h"
#include "core/SwitchStore.h"
#include "core/UpdateService.h"
#include "platform/Clock.h"
#include "platform/GlobalShortcuts.h"
#include "platform/Preferences.h"
#include "settings/CodesImports.h"
#include "settings/RelativeDate.h"

#include <algorithm>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLocale>
#include <QPointer>
#include <QVariantMap>

SettingsServices::SettingsServices(SwitchStore &store, CodesStore *codes, GlobalShortcuts &shortcuts,
                                   UpdateService &updates, Clock &clock, Actions actions, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_codes(codes)
    , m_codesImports(new CodesImports(this))
    , m_shortcuts(shortcuts)
    , m_updates(updates)
    , m_clock(clock)
    , m_actions(std::move(actions))
{
    // Enabled, available and shortcut counts all derive from the available configs.
    connect(&store, &SwitchStore::availableConfigsChanged, this, &SettingsServices::figuresChanged);
    // Of all preference changes, only the flip count moves a figure.
    connect(&store.defaults(), &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == SwitchStore::flipCountKey)
            Q_EMIT figuresChanged();
    });
    // shortcutCount() is a figure, so a shortcut edit refreshes the figures as well.
    connect(this, &SettingsServices::shortcutsChanged, this, &SettingsServices::figuresChanged);
    connect(&updates, &UpdateService::automaticallyChecksForUpdatesChanged, this,
            &SettingsServices::automaticallyChecksForUpdatesChanged);
    connect(&updates, &UpdateService::lastUpdateCheckDateChanged, this, &SettingsServices::lastCheckedCaptionChanged);
}

SettingsServices::~SettingsServices() = default;

Preferences &SettingsServices::preferences() const
{
    return m_store.defaults();
}

QString SettingsServices::shortVersion()
{
    return AppVersion::shortVersion();
}

QString SettingsServices::versionText()
{
    // A short version of 1.2 with build 34 gives "1.2 (34)".
    return AppVersion::shortVersion() + QStringLiteral(" (") + AppVersion::build() + QLatin1Char(')');
}

QVariantList SettingsServices::menuBarIcons()
{
    QVariantList icons;
    // One map per icon, in allCases order, each with value, title and symbol keys.
    for (MenuBarIcon icon : MenuBarIcons::allCases) {
        icons.append(QVariantMap{{QStringLiteral("value"), MenuBarIcons::rawValue(icon)},
                                 {QStringLiteral("title"), MenuBarIcons::title(icon)},
                                 {QStringLiteral("symbol"), MenuBarIcons::symbolName(icon)}});
    }
    return icons;
}

QString SettingsServices::menuBarIconKey()
{
    return MenuBarIcons::preferenceKey;
}

QString SettingsServices::flipCountText() const
{
    // A flip count never stored counts as 0; the locale adds group separators, so 12345 reads
    // "12,345" in English.
    const qint64 flips = m_store.defaults().integerValue(SwitchStore::flipCountKey).value_or(0);
    return QLocale().toString(flips);
}

int SettingsServices::enabledCount() const
{
    const QList<SwitchConfig> available = m_store.availableConfigs();
    return int(std::count_if(available.cbegin(), available.cend(),
                             [](const SwitchConfig &config) { return config.isEnabled; }));
}

int SettingsServices::availableCount() const
{
    return int(m_store.availableConfigs().size());
}

QString SettingsServices::availableCountText() const
{
    return QLocale().toString(availableCount());
}

QString SettingsServices::switchesOnText() const
{
    // Plain integers: these two never carry separators.
    return QString::number(enabledCount()) + QLatin1Char('/') + QString::number(availableCount());
}

int SettingsServices::shortcutCount() const
{
    int count = 0;
    // Only available switches count; a shortcut stored for a switch this machine lacks is left
    // out.
    for (const SwitchConfig &config : m_store.availableConfigs()) {
        if (m_shortcuts.shortcut(ShortcutBinder::shortcutName(config.id)))
            ++count;
    }
    return count;
}

bool SettingsServices::hasUpdateSource() const
{
    return m_updates.hasUpdateSource();
}

bool SettingsServices::automaticallyChecksForUpdates() const
{
    // Without an update source this reads false, whatever setting is stored.
    return m_updates.hasUpdateSource() && m_updates.automaticallyChecksForUpdates();
}

void SettingsServices::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_updates.setAutomaticallyChecksForUpdates(enabled);
}

QString SettingsServices::lastCheckedCaption() const
{
    if (!m_updates.hasUpdateSource())
        return UpdateCheckResult::noUpdateSource().message();
    const QDateTime last = m_updates.lastUpdateCheckDate();
    if (!last.isValid())
        return QStringLiteral("Never checked");
    // For example "Last checked 5 minutes ago", measured against the injected clock rather than
    // the system time.
    return QStringLiteral("Last checked ") + RelativeDate::named(last, m_clock.now());
}

void SettingsServices::setBadgeDot(SettingsTab tab, std::function<bool()> isShown)
{
    // A second registration for the same tab replaces the first.
    m_badgeDots[tab] = std::move(isShown);
    Q_EMIT badgeDotsChanged();
}

void SettingsServices::noteBadgeDotsChanged()
{
    Q_EMIT badgeDotsChanged();
}

bool SettingsServices::showsBadgeDot(SettingsTab tab) const
{
    const auto found = m_badgeDots.find(tab);
    // A tab with no entry, or with an empty function, shows no dot.
    return found != m_badgeDots.end() && found->second && found->second();
}

void SettingsServices::checkForUpdates()
{
    // The app is activated before the check is started.
    if (m_actions.activate)
        m_actions.activate();
    m_updates.checkForUpdates();
}

void SettingsServices::quit()
{
    if (m_actions.quit)
        m_actions.quit();
}

void SettingsServices::open(const QUrl &url) const
{
    if (m_actions.openUrl)
        m_actions.openUrl(url);
}

void SettingsServices::openLink(const QUrl &url) const
{
    open(url);
}

void SettingsServices::openWebsite()
{
    open(AppLinks::website());
}

void SettingsServices::openPrivacy()
{
    open(AppLinks::privacy());
}

void SettingsServices::openTerms()
{
    open(AppLinks::terms());
}

void SettingsServices::reportProblem()
{
    // The flag is cleared first so an earlier miss does not linger on a new attempt.
    setMailClientMissing(false);
    if (!m_actions.compose)
        return;
    QPointer<SettingsServices> self(this);
    // The second argument raises mailClientMissing when compose calls it; the QPointer skips that
    // if the services are already gone.
    m_actions.compose(SupportContact::problemDraft(versionText(), m_actions.systemVersion), [self] {
        if (self)
            self->setMailClientMissing(true);
    });
}

void SettingsServices::setMailClientMissing(bool missing)
{
    if (m_mailClientMissing == missing)
        return;
    m_mailClientMissing = missing;
    Q_EMIT mailClientMissingChanged();
}

QString SettingsServices::supportAddress()
{
    return SupportContact::address();
}

void SettingsServices::copySupportAddress()
{
    // clipboard() can return null, and then nothing is copied.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(supportAddress());
}

void SettingsServices::setPreferenceBool(const QString &key, bool value)
{
    preferences().setBool(key, value);
}

QString SettingsServices::shortcutReachNote() const
{
    switch (m_shortcuts.reach()) {
    case GlobalShortcuts::Reach::everywhere:
        // An empty note means the page shows no warning.
        return {};
    case GlobalShortcuts::Reach::varneloWindowsOnly:
        return QStringLiteral("On Wayland, shortcuts work only while a Varnelo window is active, never while "
                              "another app has focus.");
    case GlobalShortcuts::Reach::nowhere:
        break;
    }
    return QStringLiteral("On native Wayland, shortcuts are saved but never fire, not even while Varnelo has focus.");
}

QString SettingsServices::shortcutText(const QString &switchRawValue) const
{
    const std::optional<SwitchID> id = SwitchIDs::fromRawValue(switchRawValue);
    if (!id)
        return {};
    return m_shortcuts.shortcut(ShortcutBinder::shortcutName(*id)).value_or(QString());
}

void SettingsServices::recordShortcut(const QString &switchRawValue, const QString &keys)
{
    // An empty recording clears the shortcut rather than storing an empty one.
    setShortcut(switchRawValue, keys.isEmpty() ? std::nullopt : std::optional<QString>(keys));
}

void SettingsServices::clearShortcut(const QString &switchRawValue)
{
    setShortcut(switchRawValue, std::nullopt);
}

void SettingsServices::setShortcut(const QString &switchRawValue, const std::optional<QString> &keys)
{
    const std::optional<SwitchID> id = SwitchIDs::fromRawValue(switchRawValue);
    // An unknown raw value is ignored, and no shortcutsChanged is emitted.
    if (!id)
        return;
    m_shortcuts.setShortcut(ShortcutBinder::shortcutName(*id), keys);
    // Before the launch's binding there is nothing to rebuild; the stored shortcut is
    // picked up when it runs.
    if (ShortcutBinder::isBound())
        ShortcutBinder::bindAll(m_store, m_shortcuts);
    // Through the constructor's connection this also emits figuresChanged.
    Q_EMIT shortcutsChanged();
}

QString SettingsServices::shortcutKeys(int key, int modifiers)
{
    // A modifier or lock key alone is not a shortcut, so recording returns empty and keeps waiting
    // for a real key.
    switch (key) {
    case Qt::Key_unknown:
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return {};
    default:
        break;
    }
    // Only Ctrl, Alt, Meta and Shift are kept, so flags such as keypad never enter the text.
    const Qt::KeyboardModifiers held = Qt::KeyboardModifiers(modifiers) &
                                       (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F35;
    // Shift alone does not qualify: Shift+A gives empty, Ctrl+Shift+A gives "Ctrl+Shift+A", and F5
    // alone gives "F5".
    if (!functionKey && !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return {};
    return QKeySequence(QKeyCombination(held, Qt::Key(key))).toString(QKeySequence::PortableText);
}
