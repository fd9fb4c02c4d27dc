// The codes store over a real login keyring: a gnome-keyring daemon of the bench's own,
// on a private session bus of its own (a bus that knows none of the machine's
// services, so nothing of the user's can be started or reached), with a fresh login
// keyring unlocked by a known password in a temporary home.
//
// It fills the keyring through the store (an import into an empty keyring), then
// locks and times an unlock of all the accounts as the panel's Codes tab shows it: the
// real tab view, drawn offscreen (by the software renderer unless QT_QUICK_BACKEND or
// QSG_RHI_BACKEND says otherwise), from the unlock until a frame drawn with every
// account in the list, the read from the keyring and the list appearing both counted.
// It deletes a few accounts through the tab, one at a time, each timed until the tab is
// drawn without its row (and saved again afterwards). It then locks and unlocks the tab again and again, reading the
// memory the process keeps after the first of those cycles and after the last. It goes through the cycles again as the
// owner does in the panel: "Unlock" clicked on the locked screen, the password typed into the prompt that opens over
// the tab, the password checked, and the list back; there it reads the memory after every cycle. The check is a
// stand-in at the system check's interface that takes the bench's own password, or, with --owner-password-stdin, the
// system's (PAM) for the user running the bench, with that user's password read from
// standard input. Then it imports more accounts into them, the store alone. Meanwhile a 1 ms timer measures the longest
// time the event loop stood still; last, the memory the import left once it ended.
//
// Targets: the unlock of 1,000 accounts, until they are listed, takes at most 1500 ms
// and never stalls the event loop for more than 50 ms, nor does a delete among them; the
// import of 300 into them never stalls it for more than 50 ms either, and leaves at most 15 MiB; 20 lock and
// unlock cycles keep at most 1 MiB more than the first did, and the last 10 of 20 through
// the prompt less than 100 KiB more than the 10th did. A stall counts
// whatever kept the loop from turning, the machine's other work included; the figure
// beside it says how much of the longest was the main thread's own work.
//
// Usage: varnelo_bench_codes_keyring [--accounts N] [--import N] [--cycles N] [--deletes N]
//                                    [--owner-password-stdin]

#include "bench/CodesTabHarness.h"
#include "bench/ProcessMemory.h"
#include "bench/QuickItems.h"
#include "codes/store/CodesStore.h"
#include "codes/store/CodesStoreFakes.h"
#include "codes/vault/KeychainCodeVault.h"
#include "codes/views/CodesTabState.h"
#include "codes/views/CodesViewContext.h"
#include "codes/views/LAUnlocker.h"
#include "codes/views/OwnerPasswordDialog.h"
#include "codes/views/PasswordAuthContext.h"
#include "core/AppPreferences.h"
#include "core/PanelPresence.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "platform/HeapArenas.h"
#include "platform/OwnerPasswordCheck.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "platform/SystemClock.h"

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <malloc.h>
#include <time.h>

Q_IMPORT_QML_PLUGIN(Varnelo_CodesPlugin)

namespace {

const QString kPassword = QStringLiteral("varnelo-bench-keyring");
const QString kService = QStringLiteral("com.quorvanel.varnelo.codes.bench");

// A session bus with the usual generous limits and no service folders: nothing on
// it can be activated, the machine's keyring daemon included.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_replies_per_connection">50000</limit>
  <limit name="reply_timeout">300000</limit>
</busconfig>
)";

const char *const kIssuers[] = {"GitHub", "GitLab", "Google", "Stripe",    "AWS",     "Azure",   "Cloudflare",
                                "Slack",  "npm",    "PyPI",   "Heroku",    "Netlify", "Vercel",  "Hetzner",
                                "Proton", "Figma",  "Zoom",   "Okta",      "Sentry",  "Datadog", "Docker Hub",
                                "Twilio", "Notion", "Fastly", "Tailscale", "Discord", "Reddit",  "Backblaze"};

QList<OTPAccount> makeAccounts(int first, int count)
{
    QList<OTPAccount> accounts;
    accounts.reserve(count);
    const int issuers = int(std::size(kIssuers));
    for (int i = first; i < first + count; ++i) {
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.secret = QByteArray::number(i).rightJustified(20, 'k');
        account.issuer = QString::fromLatin1(kIssuers[i % issuers]);
        account.accountName = QStringLiteral("user%1@example.com").arg(i);
        account.website = QStringLiteral("https://example.com/%1").arg(i);
        account.createdAt = OTPAccount::newCreationDate();
        accounts.append(account);
    }
    return accounts;
}

// The longest time between two turns of the event loop while it runs: a 1 ms timer
// notes every gap between its ticks.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpuNow = threadCpuTime();
            m_longest = std::max(m_longest, now - m_last);
            m_longestBusy = std::max(m_longestBusy, cpuNow - m_cpuLast);
            m_last = now;
            m_cpuLast = cpuNow;
        });
    }
    void start()
    {
        m_longest = 0;
        m_longestBusy = 0;
        m_clock.start();
        m_last = 0;
        m_cpuLast = threadCpuTime();
        m_timer.start();
    }
    // The longest gap in ms, the last stretch up to now included.
    double stop()
    {
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        m_longestBusy = std::max(m_longestBusy, threadCpuTime() - m_cpuLast);
        m_timer.stop();
        return double(m_longest) / 1e6;
    }
    // The most processor time the main thread spent within one gap, in ms: what of a
    // stall was its own work. A gap with little of it is the thread waiting to be run
    // again, as on a machine busy with other work.
    [[nodiscard]] double longestBusy() const { return double(m_longestBusy) / 1e6; }

private:
    static qint64 threadCpuTime()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return qint64(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_cpuLast = 0;
    qint64 m_longestBusy = 0;
};

// Runs the event loop until `done` holds, or the limit passes. The loop sleeps between
// events, as the app's does: a loop that spins would compete with the work it waits for.
template <typename Done> bool waitFor(Done done, int limitMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

// A started process that is ended (by its pid) when this goes.
struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Child()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
};

struct Figures {
    double ms = 0;
    double stallMs = 0;
    double busyMs = 0;
    // For an unlock shown in the tab: when the store had read the accounts.
    double readMs = 0;
};

// The Codes tab as the panel shows it, over the store: the views' process-wide
// objects, and a window with the tab on screen.
class CodesTab
{
public:
    CodesTab(CodesStore &store, Clock &clock)
        : m_context(store, clock, m_preferences)
    {
        AppPreferences::provide(&m_viewPreferences);
        ReduceMotionSetting::provide(&m_reduceMotion);
        Symbols::provide(&m_symbols);
        CodesViewContext::provide(&m_context);
        m_preferences.setBool(CodesTabState::firstRunSeenKey, true);
        m_presence.setVisible(true);
    }
    ~CodesTab()
    {
        m_window.reset();
        CodesViewContext::provide(nullptr);
        Symbols::provide(nullptr);
        ReduceMotionSetting::provide(nullptr);
        AppPreferences::provide(nullptr);
    }
    CodesTab(const CodesTab &) = delete;
    CodesTab &operator=(const CodesTab &) = delete;

    // Shows the tab; the error's text when it cannot be made.
    QString show()
    {
        QQmlComponent component(&m_engine);
        component.setData(kCodesTabHarness, QUrl(QStringLiteral("qrc:/bench/Harness.qml")));
        m_window.reset(component.createWithInitialProperties(
            {{QStringLiteral("presence"), QVariant::fromValue<QObject *>(&m_presence)}}));
        auto *window = qobject_cast<QQuickWindow *>(m_window.get());
        if (!window)
            return component.errorString();
        window->show();
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            if (m_onFrame)
                m_onFrame();
        });
        return {};
    }
    // Called after each frame the window draws.
    void onFrame(std::function<void()> action) { m_onFrame = std::move(action); }

    [[nodiscard]] QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(m_window.get()); }

    // The locked screen's "Unlock", when it shows.
    [[nodiscard]] QQuickItem *unlockButton() const
    {
        auto *window = qobject_cast<QQuickWindow *>(m_window.get());
        QQuickItem *button = window ? findItem(window->contentItem(), QStringLiteral("messageButton")) : nullptr;
        return button && button->isVisible() && button->property("text").toString() == QStringLiteral("Unlock")
                   ? button
                   : nullptr;
    }

    // The tab's state, through which its screens change the accounts.
    [[nodiscard]] CodesTabState *state() const
    {
        auto *window = qobject_cast<QQuickWindow *>(m_window.get());
        QObject *tab = window ? window->findChild<QObject *>(QStringLiteral("tab")) : nullptr;
        return tab ? qvariant_cast<CodesTabState *>(tab->property("tabState")) : nullptr;
    }

    // The list shows `count` rows, with its rows made.
    [[nodiscard]] bool lists(int count) const
    {
        auto *window = qobject_cast<QQuickWindow *>(m_window.get());
        QQuickItem *list = window ? findItem(window->contentItem(), QStringLiteral("rowScroller")) : nullptr;
        return list && list->isVisible() && list->property("count").toInt() == count &&
               findItem(list, QStringLiteral("codeRow")) != nullptr;
    }

private:
    Preferences m_preferences;
    CodesViewContext m_context;
    AppPreferences m_viewPreferences{m_preferences};
    ReduceMotionSetting m_reduceMotion{false};
    Symbols m_symbols{nullptr};
    PanelPresence m_presence;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_window;
    std::function<void()> m_onFrame;
};

std::optional<Figures> unlock(CodesStore &store, StallMeter &meter)
{
    QElapsedTimer timer;
    timer.start();
    meter.start();
    auto task = store.unlock();
    if (!waitFor([&] { return !store.isUnlocking() && store.loadState() != CodesStore::LoadState::loading; }, 120'000))
        return std::nullopt;
    Figures figures{double(timer.nsecsElapsed()) / 1e6, meter.stop(), meter.longestBusy()};
    if (store.loadState() != CodesStore::LoadState::loaded)
        return std::nullopt;
    return figures;
}

// An unlock as the tab shows it: timed until a frame is drawn with all `count`
// accounts listed.
std::optional<Figures> unlockIntoTab(CodesStore &store, CodesTab &tab, int count, StallMeter &meter)
{
    QElapsedTimer timer;
    timer.start();
    std::optional<double> readMs;
    std::optional<double> listedMs;
    QObject watch;
    // The store has read and grouped the accounts when it takes them, before the tab
    // learns that they are loaded.
    QObject::connect(&store, &CodesStore::accountsChanged, &watch, [&] {
        if (!readMs)
            readMs = double(timer.nsecsElapsed()) / 1e6;
    });
    QObject::connect(&store, &CodesStore::loadStateChanged, &watch, [&] {
        if (!readMs && store.loadState() == CodesStore::LoadState::failed)
            readMs = double(timer.nsecsElapsed()) / 1e6;
    });
    tab.onFrame([&] {
        if (!listedMs && tab.lists(count))
            listedMs = double(timer.nsecsElapsed()) / 1e6;
    });
    meter.start();
    auto task = store.unlock();
    const bool listed =
        waitFor([&] { return listedMs.has_value() || store.loadState() == CodesStore::LoadState::failed; }, 120'000);
    const double stall = meter.stop();
    tab.onFrame({});
    if (!listed || !listedMs || !readMs)
        return std::nullopt;
    return Figures{*listedMs, stall, meter.longestBusy(), *readMs};
}

// Deletes as the tab makes them once the confirmation is answered, each among `count`
// listed accounts: timed until a frame is drawn without the account, with the longest
// stall of the event loop meanwhile. Each deleted account is saved again afterwards (not
// timed), so the keyring holds `count` accounts again.
struct DeleteFigures {
    double worstMs = 0;
    double stallMs = 0;
    double busyMs = 0;
};

std::optional<DeleteFigures> deleteAccounts(CodesStore &store, CodesTab &tab, int count, int deletes, StallMeter &meter,
                                            QTextStream &out)
{
    CodesTabState *state = tab.state();
    if (!state) {
        out << "the tab has no state to delete through\n";
        return std::nullopt;
    }
    DeleteFigures figures;
    for (int round = 0; round < deletes; ++round) {
        // Spread over the list; a copy with a secret buffer of its own, as a lock wipes the
        // listed ones.
        OTPAccount account = store.accounts().at((round * 197 + 3) % store.accounts().size());
        account.secret.detach();
        const QUuid id = account.id;
        const auto listsIt = [&] {
            return std::any_of(store.accounts().cbegin(), store.accounts().cend(),
                               [&id](const OTPAccount &listed) { return listed.id == id; });
        };
        bool gone = false;
        QElapsedTimer timer;
        tab.onFrame([&] {
            if (!gone && !listsIt() && tab.lists(count - 1))
                gone = true;
        });
        // Whatever the last round left running settles first.
        waitFor([] { return false; }, 300);
        timer.start();
        meter.start();
        state->deleteAccount(id.toString(), account.displayName());
        const bool deleted = waitFor([&] { return gone || !state->actionError().isEmpty(); }, 120'000);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double stall = meter.stop();
        tab.onFrame({});
        if (!deleted || !gone) {
            out << "delete " << round + 1 << " failed: " << state->actionError() << '\n';
            return std::nullopt;
        }
        figures.worstMs = std::max(figures.worstMs, ms);
        figures.stallMs = std::max(figures.stallMs, stall);
        figures.busyMs = std::max(figures.busyMs, meter.longestBusy());
        try {
            store.add({account});
        } catch (const std::exception &error) {
            out << "saving the deleted account again failed: " << error.what() << '\n';
            return std::nullopt;
        }
        account.wipeSecret();
        if (!waitFor([&] { return tab.lists(count); }, 30'000))
            return std::nullopt;
    }
    return figures;
}

// Memory kept across lock and unlock cycles, each unlock listing every account in the
// tab: the process's anonymous memory after the first cycle and after the last.
struct CycleFigures {
    double firstMiB = 0;
    double lastMiB = 0;
};

std::optional<CycleFigures> cycleLocks(CodesStore &store, CodesTab &tab, int count, int cycles, StallMeter &meter)
{
    CycleFigures figures;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        store.lock();
        // The locked screen comes in, as it does when the screen sleeps.
        waitFor([&] { return !tab.lists(count); }, 10'000);
        waitFor([] { return false; }, 200);
        const auto unlocked = unlockIntoTab(store, tab, count, meter);
        if (!unlocked || store.accounts().size() != count)
            return std::nullopt;
        // What the unlock left to be deleted later goes before the memory is read.
        waitFor([] { return false; }, 300);
        if (cycle == 1)
            figures.firstMiB = keptAnonymousMiB();
    }
    figures.lastMiB = keptAnonymousMiB();
    return figures;
}

// The owner's password checked by a stand-in at the system check's interface, for a run
// that has no user whose password it knows: it takes the bench's own password.
class KnownPasswordCheck : public OwnerPasswordCheck
{
public:
    explicit KnownPasswordCheck(QByteArray password)
        : m_password(std::move(password))
    {}
    [[nodiscard]] std::optional<QString> unavailableReason() const override { return std::nullopt; }
    [[nodiscard]] Result check(const QByteArray &password) override
    {
        return {password == m_password ? Outcome::accepted : Outcome::rejected, {}};
    }

private:
    QByteArray m_password;
};

// The password prompt while it is up and its field has the keyboard.
QQuickView *shownPrompt()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        auto *view = qobject_cast<QQuickView *>(window);
        if (!view || !view->isVisible() || view->title() != OwnerPasswordDialog::title || !view->rootObject())
            continue;
        auto *field = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("passwordField"));
        if (field && field->hasActiveFocus())
            return view;
    }
    return nullptr;
}

// Memory kept across lock and unlock cycles as the owner goes through them: "Unlock"
// clicked on the locked screen, the password typed into the prompt and Return, the
// password checked, and every account listed again. The anonymous memory and the heap in
// use after each cycle, in MiB.
struct PromptCycleFigures {
    QList<double> anonymousMiB;
    QList<double> heapMiB;
};

double heapInUseMiB()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

std::optional<PromptCycleFigures> cycleThroughPrompt(CodesStore &store, CodesTab &tab, int count, int cycles,
                                                     const QString &password, QTextStream &out)
{
    PromptCycleFigures figures;
    QQuickWindow *window = tab.window();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        store.lock();
        QQuickItem *button = nullptr;
        if (!waitFor([&] { return (button = tab.unlockButton()) != nullptr; }, 10'000)) {
            out << "cycle " << cycle << ": the locked screen never showed \"Unlock\"\n";
            return std::nullopt;
        }
        waitFor([] { return false; }, 200);
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QQuickView *prompt = nullptr;
        if (!waitFor([&] { return (prompt = shownPrompt()) != nullptr; }, 10'000)) {
            out << "cycle " << cycle << ": no password prompt came\n";
            return std::nullopt;
        }
        for (const char key : password.toLatin1())
            QTest::keyClick(prompt, key);
        QTest::keyClick(prompt, Qt::Key_Return);
        if (!waitFor([&] { return tab.lists(count) || !store.unlockFailure().isEmpty(); }, 120'000) ||
            store.accounts().size() != count) {
            out << "cycle " << cycle << ": the unlock failed: " << store.unlockFailure() << store.loadFailureMessage()
                << '\n';
            return std::nullopt;
        }
        // What the unlock and the prompt left to be deleted later goes before the memory is
        // read, and so do the workers the unlock ran on, as they would before the next one.
        waitFor([] { return false; }, int(std::chrono::milliseconds(HeapArenas::idleWorkerLifetime).count()) + 500);
        figures.anonymousMiB.append(keptAnonymousMiB());
        figures.heapMiB.append(heapInUseMiB());
    }
    return figures;
}

std::optional<Figures> importAccounts(CodesStore &store, StallMeter &meter, QList<OTPAccount> accounts,
                                      QTextStream &out)
{
    const qsizetype count = accounts.size();
    bool finished = false;
    std::optional<CodesAddResult> result;
    QElapsedTimer timer;
    timer.start();
    meter.start();
    auto run = [](CodesStore &store, QList<OTPAccount> accounts, bool &finished, std::optional<CodesAddResult> &result,
                  QTextStream &out) -> QCoro::Task<> {
        try {
            auto adding = store.addInBackground(std::move(accounts));
            result = co_await adding;
        } catch (const std::exception &error) {
            out << "the import failed: " << error.what() << '\n';
        }
        finished = true;
    };
    auto task = run(store, std::move(accounts), finished, result, out);
    if (!waitFor([&] { return finished; }, 600'000))
        return std::nullopt;
    Figures figures{double(timer.nsecsElapsed()) / 1e6, meter.stop(), meter.longestBusy()};
    if (!result || result->added != count)
        return std::nullopt;
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the app does, before any thread exists.
    HeapArenas::shareOne();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    // As the app does.
    HeapArenas::endIdleWorkersAfter(HeapArenas::idleWorkerLifetime);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption accountsOption(QStringLiteral("accounts"), QStringLiteral("Accounts in the keyring."),
                                            QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption importOption(QStringLiteral("import"), QStringLiteral("Accounts imported into them."),
                                          QStringLiteral("N"), QStringLiteral("300"));
    const QCommandLineOption cyclesOption(QStringLiteral("cycles"), QStringLiteral("Lock and unlock cycles."),
                                          QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption ownerPasswordOption(
        QStringLiteral("owner-password-stdin"),
        QStringLiteral("Check the password prompt's answer, read from standard input, through the system's check "
                       "(PAM) for the user running the bench, rather than a stand-in at its interface."));
    const QCommandLineOption deletesOption(QStringLiteral("deletes"),
                                           QStringLiteral("Accounts deleted, one at a time, among the others."),
                                           QStringLiteral("N"), QStringLiteral("5"));
    parser.addOptions({accountsOption, importOption, cyclesOption, deletesOption, ownerPasswordOption});
    parser.process(app);
    const int accountCount = std::max(1, parser.value(accountsOption).toInt());
    const int importCount = std::max(1, parser.value(importOption).toInt());
    const int cycleCount = std::max(2, parser.value(cyclesOption).toInt());
    const int deleteCount = std::max(1, parser.value(deletesOption).toInt());
    QTextStream out(stdout);
    // The owner's password, checked as the app checks it; without it a stand-in check takes
    // the bench's own password.
    QString ownerPassword = kPassword;
    const bool systemCheck = parser.isSet(ownerPasswordOption);
    if (systemCheck) {
        QTextStream in(stdin);
        ownerPassword = in.readLine();
        if (ownerPassword.isEmpty()) {
            out << "no password on standard input\n";
            return 1;
        }
    }

    QTemporaryDir root;
    if (!root.isValid()) {
        out << "no temporary folder\n";
        return 1;
    }
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    for (const QString &folder : {home, runtime, root.filePath(QStringLiteral("bus"))}) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile config(root.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(QString::fromLatin1(kBusConfig).arg(root.filePath(QStringLiteral("bus"))).toUtf8()) < 0) {
        out << "cannot write the bus configuration\n";
        return 1;
    }
    config.close();

    Child bus;
    bus.process->start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
    QByteArray address;
    if (bus.process->waitForStarted(10'000)) {
        QElapsedTimer waited;
        waited.start();
        while (!bus.process->canReadLine() && waited.elapsed() < 10'000)
            bus.process->waitForReadyRead(200);
        address = bus.process->readLine().trimmed();
    }
    if (address.isEmpty()) {
        out << "dbus-daemon did not start: " << bus.process->readAllStandardError() << '\n';
        return 1;
    }
    // Every bus connection of this process, libsecret's among them, goes to the private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home/.local/share")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("home/.cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    Child keyring;
    keyring.process->setProcessEnvironment(environment);
    keyring.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keyring.process->start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring.process->waitForStarted(10'000)) {
        out << "gnome-keyring-daemon did not start (install the gnome-keyring package)\n";
        return 1;
    }
    keyring.process->write(kPassword.toUtf8());
    keyring.process->closeWriteChannel();
    {
        QDBusConnection connection =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("varnelo-bench"));
        const bool up = waitFor(
            [&] {
                return connection.isConnected() &&
                       connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
            },
            30'000);
        QDBusConnection::disconnectFromBus(QStringLiteral("varnelo-bench"));
        if (!up) {
            out << "the keyring daemon never took the Secret Service's name\n";
            return 1;
        }
    }

    SystemClock clock;
    FakeUnlocker unlocker;
    FakePasteboard pasteboard;
    CodesStore::Timing timing;
    timing.autoLockAfter.reset();
    auto vault = std::make_shared<KeychainCodeVault>(kService, std::shared_ptr<SecretStore>(makeSystemSecretStore()));
    auto store = std::make_unique<CodesStore>(vault, unlocker, pasteboard, clock, timing);
    StallMeter meter;

    if (!unlock(*store, meter)) {
        out << "the empty keyring never unlocked: " << store->loadFailureMessage() << '\n';
        return 1;
    }
    const auto fill = importAccounts(*store, meter, makeAccounts(0, accountCount), out);
    if (!fill) {
        out << "filling the keyring failed\n";
        return 1;
    }
    out << QStringLiteral("import %1 into an empty keyring: %2 ms, longest stall %3 ms (busy at most %4 ms)\n")
               .arg(accountCount)
               .arg(fill->ms, 0, 'f', 0)
               .arg(fill->stallMs, 0, 'f', 1)
               .arg(fill->busyMs, 0, 'f', 1);
    out.flush();

    // The panel is open on the Codes tab, with the list, when the codes lock; the tab
    // then shows the locked screen, and the unlock brings the list back.
    std::optional<Figures> unlocked;
    std::optional<CycleFigures> cycled;
    std::optional<DeleteFigures> deleted;
    {
        CodesTab tab(*store, clock);
        if (const QString error = tab.show(); !error.isEmpty()) {
            out << "the Codes tab cannot be made: " << error << '\n';
            return 1;
        }
        waitFor([&] { return tab.lists(accountCount); }, 30'000);
        store->lock();
        // The locked screen has come in before the unlock starts.
        waitFor([] { return false; }, 1000);
        unlocked = unlockIntoTab(*store, tab, accountCount, meter);
        if (!unlocked || store->accounts().size() != accountCount) {
            out << "the unlock failed: " << store->loadFailureMessage() << '\n';
            return 1;
        }
        deleted = deleteAccounts(*store, tab, accountCount, deleteCount, meter, out);
        if (!deleted)
            return 1;
        // Codes that lock whenever the screen sleeps are unlocked many times a day.
        cycled = cycleLocks(*store, tab, accountCount, cycleCount, meter);
        if (!cycled) {
            out << "an unlock of the cycles failed: " << store->loadFailureMessage() << '\n';
            return 1;
        }
    }
    out << QStringLiteral("unlock, %1 accounts, until listed in the Codes tab: %2 ms (read in %3 ms; "
                          "longest stall %4 ms, busy at most %5 ms)\n")
               .arg(accountCount)
               .arg(unlocked->ms, 0, 'f', 0)
               .arg(unlocked->readMs, 0, 'f', 0)
               .arg(unlocked->stallMs, 0, 'f', 1)
               .arg(unlocked->busyMs, 0, 'f', 1);
    out << QStringLiteral("delete among %1 accounts (%2 deletes), until the row is gone from the Codes tab: at most "
                          "%3 ms (longest stall %4 ms, busy at most %5 ms)\n")
               .arg(accountCount)
               .arg(deleteCount)
               .arg(deleted->worstMs, 0, 'f', 0)
               .arg(deleted->stallMs, 0, 'f', 1)
               .arg(deleted->busyMs, 0, 'f', 1);
    out << QStringLiteral("memory after %1 lock/unlock cycles of %2 accounts: %3%4 MiB over the first "
                          "(anonymous, after malloc_trim: %5 MiB after the first, %6 MiB after the last)\n")
               .arg(cycleCount)
               .arg(accountCount)
               .arg(cycled->lastMiB >= cycled->firstMiB ? QStringLiteral("+") : QString())
               .arg(cycled->lastMiB - cycled->firstMiB, 0, 'f', 2)
               .arg(cycled->firstMiB, 0, 'f', 1)
               .arg(cycled->lastMiB, 0, 'f', 1);
    out.flush();

    // The same cycles as the owner goes through them in the panel, with the password prompt
    // over the tab and the password checked, and a store that asks through them.
    std::optional<PromptCycleFigures> prompted;
    {
        std::shared_ptr<OwnerPasswordCheck> check;
        if (systemCheck)
            check = makeSystemOwnerPasswordCheck();
        else
            check = std::make_shared<KnownPasswordCheck>(kPassword.toUtf8());
        CodesTab *shownTab = nullptr;
        // On the panel the prompt keeps below the tab row; here below the window's first 40 pt.
        auto prompt = std::make_shared<OwnerPasswordDialog>(
            [&shownTab]() -> QWindow * { return shownTab ? shownTab->window() : nullptr; },
            [](const QWindow &over) { return QRect(over.x(), over.y() + 40, over.width(), over.height() - 40); });
        LAUnlocker ownerUnlocker([check, prompt] { return std::make_unique<PasswordAuthContext>(check, prompt); });
        auto promptVault =
            std::make_shared<KeychainCodeVault>(kService, std::shared_ptr<SecretStore>(makeSystemSecretStore()));
        CodesStore promptStore(promptVault, ownerUnlocker, pasteboard, clock, timing);
        CodesTab tab(promptStore, clock);
        if (const QString error = tab.show(); !error.isEmpty()) {
            out << "the Codes tab cannot be made: " << error << '\n';
            return 1;
        }
        shownTab = &tab;
        prompted = cycleThroughPrompt(promptStore, tab, accountCount, cycleCount, ownerPassword, out);
        ownerPassword.fill(QLatin1Char('\0'));
        shownTab = nullptr;
        if (!prompted)
            return 1;
    }
    const auto &anonymous = prompted->anonymousMiB;
    const auto &heap = prompted->heapMiB;
    const qsizetype half = anonymous.size() / 2 - 1;
    const double lastHalfKiB = (anonymous.constLast() - anonymous.at(half)) * 1024;
    out << QStringLiteral("memory after %1 lock/unlock cycles through the password prompt (%2), %3 accounts: "
                          "%4%5 MiB over the first, %6%7 KiB over the last %8 (heap in use %9%10 KiB over them; "
                          "anonymous, after malloc_trim: %11, %12 and %13 MiB after cycles 1, %14 and %1)\n")
               .arg(cycleCount)
               .arg(systemCheck ? QStringLiteral("checked through PAM") : QStringLiteral("a stand-in check"))
               .arg(accountCount)
               .arg(anonymous.constLast() >= anonymous.constFirst() ? QStringLiteral("+") : QString())
               .arg(anonymous.constLast() - anonymous.constFirst(), 0, 'f', 2)
               .arg(lastHalfKiB >= 0 ? QStringLiteral("+") : QString())
               .arg(lastHalfKiB, 0, 'f', 0)
               .arg(anonymous.size() - 1 - half)
               .arg(heap.constLast() >= heap.at(half) ? QStringLiteral("+") : QString())
               .arg((heap.constLast() - heap.at(half)) * 1024, 0, 'f', 0)
               .arg(anonymous.constFirst(), 0, 'f', 1)
               .arg(anonymous.at(half), 0, 'f', 1)
               .arg(anonymous.constLast(), 0, 'f', 1)
               .arg(half + 1);
    out.flush();

    // What the unlock and the first import left settles before the memory is read.
    waitFor([] { return false; }, 500);
    const double before = residentMiB();
    const auto imported = importAccounts(*store, meter, makeAccounts(accountCount, importCount), out);
    if (!imported || store->accounts().size() != accountCount + importCount) {
        out << "the import failed\n";
        return 1;
    }
    waitFor([] { return false; }, 500);
    const double after = residentMiB();
    out << QStringLiteral("import %1 into %2: %3 ms, longest stall %4 ms\n")
               .arg(importCount)
               .arg(accountCount)
               .arg(imported->ms, 0, 'f', 0)
               .arg(imported->stallMs, 0, 'f', 1);
    out << QStringLiteral("  (the main thread's own work within one stall: at most %1 ms)\n")
               .arg(imported->busyMs, 0, 'f', 1);
    out << QStringLiteral("memory after import: %1%2 MiB (resident and swapped %3 MiB before, %4 MiB after)\n")
               .arg(after >= before ? QStringLiteral("+") : QString())
               .arg(after - before, 0, 'f', 1)
               .arg(before, 0, 'f', 1)
               .arg(after, 0, 'f', 1);
    const bool hold = unlocked->ms <= 1500 && unlocked->stallMs <= 50 && imported->stallMs <= 50 &&
                      deleted->stallMs <= 50 && after - before <= 15 && cycled->lastMiB - cycled->firstMiB <= 1 &&
                      lastHalfKiB < 100;
    out << QStringLiteral("targets: unlock <= 1500 ms, longest stall (unlock, delete and import) <= 50 ms, "
                          "memory <= +15 MiB after the import, <= +1 MiB after the cycles, "
                          "< +100 KiB over the last half of the cycles through the prompt: %1\n")
               .arg(hold ? QStringLiteral("hold") : QStringLiteral("missed"));
    out.flush();

    store.reset();
    return 0;
}
