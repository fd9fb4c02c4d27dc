// Renders every settings page, the password sheet and the onboarding window to PNG
// files, over the real stores with fake switches, so the look can be checked by eye.
// Fails when a page cannot be rendered or a view warns.

#include "codes/backup/BackupCrypto.h"
#include "codes/backup/BackupEnvelope.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "platform/TestEnvironment.h"
#include "settings/BackupFile.h"
#include "settings/CodesSettings.h"
#include "settings/OnboardingWindowController.h"
#include "settings/SettingsFixture.h"
#include "switches/FakeCameraAccess.h"
#include "usage/UsageSignInCoordinator.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

// Drives a list of scenes through render(), which builds a fresh SettingsFixture for each one, so
// no preference, store or window state carries from one picture into the next. A scene names its
// PNG file and the tab to open, and has two optional steps: prepare runs on the fixture before the
// settings window is loaded, so it shapes what the views first show, and act runs once the window
// is exposed, to drive flows in the live view. Each grab waits for settle() first. The settings
// QML module is imported here as a static plugin so the window's Varnelo.Settings import resolves.
Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

namespace {

// Lets the page transitions and springs end.
void settle()
{
    // A fixed wait, not a condition: an animation longer than 900 ms would be captured midway.
    QTest::qWait(900);
}

bool save(QQuickWindow &window, const QDir &folder, const QString &name)
{
    // A null grab and a failed write both count as a failure; written paths go to stdout and
    // errors to stderr.
    const QImage image = window.grabWindow();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "Couldn't render %s\n", qPrintable(name));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

struct Scene {
    QString name;
    QString tab;
    std::function<void(SettingsFixture &)> prepare;
    std::function<void(SettingsFixture &)> act;
};

bool render(const Scene &scene, const QDir &folder)
{
    // These three switches are marked unavailable in every scene.
    SettingsFixture fixture({SwitchID::trueTone, SwitchID::hideDesktopIcons, SwitchID::stageManager});
    // The page is picked only through this stored tab key, set before load() together with a flip
    // count of 1234 and one shortcut, so every scene starts from the same preferences.
    fixture.preferences.setString(QStringLiteral("settings.selectedTab"), scene.tab);
    fixture.preferences.setInteger(SwitchStore::flipCountKey, 1234);
    fixture.shortcuts->setShortcut(QStringLiteral("switch.darkMode"), QStringLiteral("Ctrl+Alt+D"));
    if (scene.prepare)
        scene.prepare(fixture);
    // load() fails when the QML does not build or the window is never exposed; the act step then
    // never runs.
    if (!fixture.load(kSettingsWindow))
        return false;
    if (scene.act)
        scene.act(fixture);
    settle();
    return save(*fixture.window, folder, scene.name);
}

// `bare`: a machine without a camera or a screen-saver service, and without a tray.
bool renderOnboarding(const QDir &folder, bool bare)
{
    // Bare means mirror and keepAwake unavailable, the status item in the strip at top right, and
    // a camera status of noCamera.
    SettingsFixture fixture(bare ? std::set<SwitchID>{SwitchID::mirror, SwitchID::keepAwake} : std::set<SwitchID>{});
    if (bare)
        fixture.statusItemHome.setPlace(StatusItemHome::Place::stripAtTopRight);
    FakeCameraAccess camera;
    camera.status = bare ? CameraAccess::Authorization::noCamera : CameraAccess::Authorization::notDetermined;
    // The controller makes its own window outside load(), so fixture.window stays empty and the
    // picture is taken from controller.window().
    OnboardingWindowController controller(*fixture.store, camera, fixture.preferences, {});
    controller.showWindow();
    if (!QTest::qWaitForWindowExposed(controller.window()))
        return false;
    settle();
    return save(*controller.window(), folder, bare ? QStringLiteral("onboarding-bare") : QStringLiteral("onboarding"));
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::markRunningTests();
    QGuiApplication app(argc, argv);
    // Forcing 96 DPI keeps the pictures the same size whatever the screen's density.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // The first argument names the output folder, else "screenshots" under the working directory;
    // mkpath creates its parents and does nothing if it already exists.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    QDir().mkpath(folder.path());
    // Installed before the first fixture, so warnings from every scene and both onboarding windows
    // are collected, then taken once at the end.
    QmlWarnings::install();

    const auto unlockWithAccounts = [](SettingsFixture &fixture) {
        // The store is unlocked, and the wait finishes, before the three accounts are added.
        QCoro::waitFor(fixture.codes->unlock());
        QList<OTPAccount> accounts;
        for (int number = 1; number <= 3; ++number) {
            OTPAccount account;
            account.id = QUuid::createUuid();
            account.secret = QByteArrayLiteral("screenshot-secret-") + QByteArray::number(number);
            account.issuer = QStringLiteral("Service %1").arg(number);
            account.createdAt = QDateTime::currentDateTimeUtc();
            accounts.append(account);
        }
        fixture.codes->add(accounts);
    };
    const QList<Scene> scenes{
        {QStringLiteral("general"), QStringLiteral("general"), {}, {}},
        // Without a tray the pages name the status strip.
        {QStringLiteral("general-strip"),
         QStringLiteral("general"),
         [](SettingsFixture &fixture) { fixture.statusItemHome.setPlace(StatusItemHome::Place::stripAtTopRight); },
         {}},
        {QStringLiteral("switches"),
         QStringLiteral("customize"),
         [](SettingsFixture &fixture) {
             fixture.store->setEnabled(false, SwitchID::emptyTrash);
             fixture.store->setEnabled(true, SwitchID::deploys);
         },
         {}},
        {QStringLiteral("switches-all-hidden"),
         QStringLiteral("customize"),
         [](SettingsFixture &fixture) {
             for (SwitchID id : SwitchIDs::allCases)
                 fixture.store->setEnabled(false, id);
         },
         {}},
        {QStringLiteral("shortcuts"), QStringLiteral("shortcuts"), {}, {}},
        {QStringLiteral("codes-locked"), QStringLiteral("codes"), {}, {}},
        {QStringLiteral("codes-loaded"), QStringLiteral("codes"), unlockWithAccounts, {}},
        {QStringLiteral("codes-keyring-unreadable"),
         QStringLiteral("codes"),
         {},
         [](SettingsFixture &fixture) {
             auto &vault = dynamic_cast<InMemoryCodeVault &>(fixture.codes->vault());
             // The failure is armed only after the window has loaded, so just the load that the
             // export flow sets off meets the keyring error.
             vault.failNextLoad(std::make_exception_ptr(
                 KeychainError(QStringLiteral("list"), 3, QStringLiteral("There is no login keyring."))));
             // With no CodesSettings found, the flow is skipped and the picture is still saved,
             // without any failure being reported.
             auto *codes = fixture.window->findChild<CodesSettings *>();
             if (codes)
                 QCoro::waitFor(codes->exportFlow());
         }},
        {QStringLiteral("codes-export-sheet"), QStringLiteral("codes"), unlockWithAccounts,
         [](SettingsFixture &fixture) {
             auto *codes = fixture.window->findChild<CodesSettings *>();
             if (codes)
                 QCoro::waitFor(codes->exportFlow());
         }},
        // An import that stopped midway: how many went in, and the reason for the rest.
        {QStringLiteral("codes-import-failed"), QStringLiteral("codes"), unlockWithAccounts,
         [](SettingsFixture &fixture) {
             QList<OTPAccount> accounts;
             for (int number = 1; number <= 5; ++number) {
                 OTPAccount account;
                 account.id = QUuid::createUuid();
                 account.secret = QByteArrayLiteral("imported-secret-") + QByteArray::number(number);
                 account.issuer = QStringLiteral("Imported %1").arg(number);
                 account.accountName = QStringLiteral("ada@example.com");
                 account.createdAt = QDateTime::currentDateTimeUtc();
                 accounts.append(account);
             }
             QTemporaryDir folder;
             const QString path = folder.filePath(QStringLiteral("Varnelo Codes.varnelocodes"));
             // Sealing at the envelope's minimum iteration count keeps the background work short.
             BackupFile::write(
                 path, QCoro::waitFor(BackupCrypto::sealInBackground(accounts, QStringLiteral("screenshot password"),
                                                                     BackupEnvelope::minimumIterations)));
             // Saves fail after the second one, so the five-account import stops partway.
             dynamic_cast<InMemoryCodeVault &>(fixture.codes->vault()).setFailSaveAfter(2);
             auto *codes = fixture.window->findChild<CodesSettings *>();
             if (!codes)
                 return;
             // chooseOpenFile returns the journal's openPath, so importFlow gets this file without
             // a dialog.
             fixture.journal.openPath = path;
             QCoro::waitFor(codes->importFlow());
             // After the password is submitted, the wait allows up to 30 s for the sheet to stop
             // working; on timeout only a message is printed and the picture is taken anyway.
             codes->submitPassword(QStringLiteral("screenshot password"), {});
             if (!QTest::qWaitFor([codes] { return !codes->sheetWorking(); }, 30000))
                 std::fprintf(stderr, "codes-import-failed: the import never ended\n");
         }},
        {QStringLiteral("deploys"), QStringLiteral("deploys"), {}, {}},
        {QStringLiteral("deploys-connected"),
         QStringLiteral("deploys"),
         [](SettingsFixture &fixture) {
             fixture.preferences.setString(QStringLiteral("coolify.baseURL"), QStringLiteral("http://10.0.0.5:8000"));
             // Both platforms get a cached token, and Coolify also gets a base URL, so both rows
             // show as connected.
             fixture.deploys->setCachedToken(QStringLiteral("token"), DeployPlatform::coolify);
             fixture.deploys->setCachedToken(QStringLiteral("token"), DeployPlatform::netlify);
         },
         {}},
        {QStringLiteral("usage"), QStringLiteral("usage"),
         [](SettingsFixture &fixture) {
             // Two logins to find, and one connected that is signed out.
             QDir home(fixture.home.path());
             // HOME points at this temporary folder, so discovery finds these two logins there and
             // not the user's.
             home.mkpath(QStringLiteral(".claude"));
             home.mkpath(QStringLiteral(".codex-work"));
             // The temporary QFile creates an empty auth.json and closes it at the end of the
             // statement.
             QFile(home.filePath(QStringLiteral(".codex-work/auth.json"))).open(QIODevice::WriteOnly);
             UsageAccount account{UsageProvider::codex, std::nullopt, QStringLiteral("Codex"),
                                  QStringLiteral("me@example.com")};
             fixture.usage->attach({account});
         },
         [](SettingsFixture &fixture) {
             // The wait's result is ignored; if the row never appears, the picture is still taken.
             QTest::qWaitFor([&fixture] {
                 QQuickItem *row = fixture.find(QStringLiteral("connectAllRow"));
                 return row && row->isVisible();
             });
         }},
        // A profile whose tool is not installed: the row says so, with the setup page's link.
        {QStringLiteral("usage-tool-missing"), QStringLiteral("usage"),
         [](SettingsFixture &fixture) {
             fixture.statusItemHome.setPlace(StatusItemHome::Place::stripWindow);
             fixture.usage->attach({UsageAccount{UsageProvider::claude, std::nullopt, QStringLiteral("Work"), {}}});
             fixture.usage->signIn()->start(fixture.usage->accounts().first());
         },
         [](SettingsFixture &fixture) {
             // Waits until the sign-in started in prepare reaches the fake starter, and only then
             // fails it with the missing-CLI error.
             QTest::qWaitFor([&fixture] { return !fixture.claudeSignIn->gates.isEmpty(); });
             fixture.claudeSignIn->fail(std::make_exception_ptr(UsageError::cliMissing(UsageProvider::claude)));
             QTest::qWaitFor([&fixture] {
                 QQuickItem *notice = fixture.find(QStringLiteral("toolMissingText"));
                 return notice && notice->isVisible();
             });
         }},
        {QStringLiteral("about"), QStringLiteral("about"), {}, {}},
        {QStringLiteral("about-no-mail-app"), QStringLiteral("about"),
         [](SettingsFixture &fixture) { fixture.journal.hasMailClient = false; },
         [](SettingsFixture &fixture) { fixture.services->reportProblem(); }},
    };
    bool ok = true;
    for (const Scene &scene : scenes)
        ok = render(scene, folder) && ok;
    ok = renderOnboarding(folder, false) && ok;
    ok = renderOnboarding(folder, true) && ok;
    const QStringList warnings = QmlWarnings::take();
    for (const QString &warning : warnings)
        std::fprintf(stderr, "QML warning: %s\n", qPrintable(warning));
    // A single failed picture or any collected QML warning gives exit code 1.
    return ok && warnings.isEmpty() ? 0 : 1;
}
