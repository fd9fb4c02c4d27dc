// The Codes tab over a long list, as the panel shows it: the real tab view, drawn
// offscreen (by the software renderer, as on a machine without a GPU, unless
// QT_QUICK_BACKEND or QSG_RHI_BACKEND says otherwise), over accounts held in an
// in-memory vault. It times opening the tab, then search keystrokes: each one is a key
// press in the search field, timed until the window has polished its items (laid the
// list out) and, for information, until the frame is drawn. Every keystroke is drawn at
// once rather than at the display's next frame, so idle waits are not counted.
//
// Then it scrolls the whole list down step by step, 7 pt at a time, drawing every step,
// and counts the pixels outside the list that any step changed: a row cut at the list's
// edge must draw nothing outside it. The software renderer repaints only what changed,
// so a stray pixel stays on screen until something else is drawn over it.
//
// Targets: the tab opens in at most 150 ms, a keystroke takes at most 16 ms (one frame)
// in the median and 50 ms at worst, 100 searches grow the memory by at most 10 MiB, and
// no pixel outside the list changes while it scrolls.
//
// Usage: varnelo_bench_codes_view [--accounts N] [--searches N] [--scroll-steps N]

#include "bench/CodesTabHarness.h"
#include "bench/ProcessMemory.h"
#include "bench/QuickItems.h"
#include "codes/store/CodesStore.h"
#include "codes/store/CodesStoreFakes.h"
#include "codes/vault/InMemoryCodeVault.h"
#include "codes/views/CodesTabState.h"
#include "codes/views/CodesViewContext.h"
#include "core/AppPreferences.h"
#include "core/PanelPresence.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "platform/Preferences.h"
#include "platform/SystemClock.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Varnelo_CodesPlugin)

namespace {

const QByteArray kWarmUp = R"(
import QtQuick
import Varnelo.Look

Window {
    width: 360
    height: 100

    Text {
        font.family: Theme.fontFamily
        font.pixelSize: 14
        text: "Varnelo 123 456"
    }
}
)";

// Sites as people have them, so a search narrows the list as it would for a user.
const char *const kIssuers[] = {
    "GitHub",    "GitLab",    "Google",     "Gandi",     "Stripe",    "AWS",       "Azure",     "Cloudflare",
    "Dropbox",   "Discord",   "Slack",      "Reddit",    "npm",       "PyPI",      "Heroku",    "Netlify",
    "Vercel",    "Fastly",    "Linode",     "Hetzner",   "Proton",    "Fastmail",  "Figma",     "Notion",
    "Zoom",      "Okta",      "Sentry",     "Datadog",   "Twilio",    "Mailgun",   "Shopify",   "DigitalOcean",
    "Bitbucket", "Atlassian", "Docker Hub", "PagerDuty", "Backblaze", "Namecheap", "Tailscale", "Mastodon",
};

// Typed and then deleted one key at a time; each passes through many and few matches.
const char *const kWords[] = {"github", "stripe", "cloud", "mail", "docker", "zoom", "fast", "hub"};

QList<OTPAccount> makeAccounts(int count)
{
    QList<OTPAccount> accounts;
    accounts.reserve(count);
    const int issuers = int(std::size(kIssuers));
    for (int i = 0; i < count; ++i) {
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.secret = QByteArray::number(i).rightJustified(20, 'k');
        account.issuer = QString::fromLatin1(kIssuers[i % issuers]);
        account.accountName = QStringLiteral("user%1@example.com").arg(i);
        account.isPinned = i % 97 == 0;
        account.period = i % 11 == 0 ? 60 : 30;
        account.createdAt = OTPAccount::newCreationDate();
        accounts.append(account);
    }
    return accounts;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double milliseconds(const QElapsedTimer &timer, qint64 since = 0)
{
    return double(timer.nsecsElapsed() - since) / 1e6;
}

// The views' process-wide objects over an in-memory vault, unlocked, with the real clock.
struct Codes {
    Codes()
    {
        AppPreferences::provide(&viewPreferences);
        ReduceMotionSetting::provide(&reduceMotion);
        Symbols::provide(&symbols);
        CodesViewContext::provide(&context);
    }
    ~Codes()
    {
        CodesViewContext::provide(nullptr);
        Symbols::provide(nullptr);
        ReduceMotionSetting::provide(nullptr);
        AppPreferences::provide(nullptr);
    }
    Codes(const Codes &) = delete;
    Codes &operator=(const Codes &) = delete;

    SystemClock clock;
    FakeUnlocker unlocker;
    FakePasteboard pasteboard;
    Preferences preferences;
    CodesStore store{std::make_shared<InMemoryCodeVault>(), unlocker, pasteboard, clock, CodesStore::Timing{}};
    CodesViewContext context{store, clock, preferences};
    AppPreferences viewPreferences{preferences};
    ReduceMotionSetting reduceMotion{false};
    Symbols symbols{nullptr};
    PanelPresence presence;
};

// Scrolls `list` down `steps` times by `step` points, drawing the window after each, and
// counts the window's pixels outside the list that differ, at any step, from how they
// were drawn before the first.
int strayPixelsWhileScrolling(QQuickWindow &window, QQuickItem &list, int steps, qreal step)
{
    const QImage before = window.grabWindow();
    const qreal ratio = before.devicePixelRatio();
    const QRectF frame = list.mapRectToScene(QRectF(0, 0, list.width(), list.height()));
    const QRect inside = QRectF(frame.topLeft() * ratio, frame.size() * ratio).toAlignedRect();
    std::vector<bool> stray(std::size_t(before.width()) * std::size_t(before.height()), false);
    const qreal start = list.property("contentY").toReal();
    for (int i = 1; i <= steps; ++i) {
        list.setProperty("contentY", start + i * step);
        const QImage image = window.grabWindow();
        for (int y = 0; y < std::min(image.height(), before.height()); ++y) {
            for (int x = 0; x < std::min(image.width(), before.width()); ++x) {
                if (!inside.contains(x, y) && image.pixel(x, y) != before.pixel(x, y))
                    stray[std::size_t(y) * std::size_t(before.width()) + std::size_t(x)] = true;
            }
        }
    }
    list.setProperty("contentY", start);
    return int(std::count(stray.cbegin(), stray.cend(), true));
}

// Presses and releases a key in the window, as typing does.
void press(QQuickWindow &window, int key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &up);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption accountsOption(QStringLiteral("accounts"), QStringLiteral("Accounts in the list."),
                                            QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption searchesOption(QStringLiteral("searches"),
                                            QStringLiteral("Searches (a word typed and deleted) for the memory."),
                                            QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption stepsOption(QStringLiteral("scroll-steps"),
                                         QStringLiteral("Steps of 7 pt the list is scrolled for stray pixels."),
                                         QStringLiteral("N"), QStringLiteral("300"));
    parser.addOptions({accountsOption, searchesOption, stepsOption});
    parser.process(app);
    const int accountCount = std::max(1, parser.value(accountsOption).toInt());
    const int searches = std::max(1, parser.value(searchesOption).toInt());
    const int scrollSteps = std::max(1, parser.value(stepsOption).toInt());
    QTextStream out(stdout);

    Codes codes;
    codes.preferences.setBool(CodesTabState::firstRunSeenKey, true);
    codes.presence.setVisible(true);
    codes.context.unlock();
    QElapsedTimer waited;
    waited.start();
    while (codes.store.loadState() != CodesStore::LoadState::loaded && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (codes.store.loadState() != CodesStore::LoadState::loaded) {
        out << "the codes never unlocked\n";
        return 1;
    }
    codes.store.add(makeAccounts(accountCount));

    // The engine and the modules are loaded, and the panel has drawn its text, before
    // its tab opens: a first window draws the look's font before the timing starts.
    QQmlEngine engine;
    QQmlComponent warmUp(&engine);
    warmUp.setData(kWarmUp, QUrl(QStringLiteral("qrc:/bench/WarmUp.qml")));
    std::unique_ptr<QObject> warmUpWindow(warmUp.create());
    if (auto *window = qobject_cast<QQuickWindow *>(warmUpWindow.get())) {
        window->show();
        window->grabWindow();
    }
    warmUpWindow.reset();

    QQmlComponent component(&engine);
    component.setData(kCodesTabHarness, QUrl(QStringLiteral("qrc:/bench/Harness.qml")));
    if (!component.isReady()) {
        out << component.errorString() << '\n';
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("presence"), QVariant::fromValue<QObject *>(&codes.presence)}}));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window) {
        out << component.errorString() << '\n';
        return 1;
    }
    window->show();
    while (!window->isExposed() && timer.elapsed() < 10'000)
        QCoreApplication::processEvents();
    window->grabWindow();
    const double openTime = milliseconds(timer);

    auto *tab = window->findChild<QQuickItem *>(QStringLiteral("tab"));
    QQuickItem *input = findItem(window->contentItem(), QStringLiteral("searchInput"));
    if (!tab || !input) {
        out << "the search field is missing\n";
        return 1;
    }
    input->forceActiveFocus();

    // One keystroke: the time until the window has polished its items, and until drawn.
    qint64 started = 0;
    qint64 polishedAt = -1;
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window,
        [&] {
            if (polishedAt < 0)
                polishedAt = timer.nsecsElapsed();
        },
        Qt::DirectConnection);
    std::vector<double> polished;
    std::vector<double> drawn;
    auto keystroke = [&](int key, const QString &text) {
        polishedAt = -1;
        started = timer.nsecsElapsed();
        press(*window, key, text);
        window->grabWindow();
        const qint64 done = timer.nsecsElapsed();
        polished.push_back(double((polishedAt >= 0 ? polishedAt : done) - started) / 1e6);
        drawn.push_back(double(done - started) / 1e6);
    };
    auto search = [&](const QString &word) {
        for (QChar c : word)
            keystroke(c.toUpper().unicode(), QString(c));
        for (int i = 0; i < word.size(); ++i)
            keystroke(Qt::Key_Backspace, QString());
    };

    // The first word, timed; a few more settle the caches before the memory is read.
    search(QString::fromLatin1(kWords[0]));
    const double keyMedian = median(polished);
    const double keyWorst = *std::max_element(polished.cbegin(), polished.cend());
    const double drawnMedian = median(drawn);
    const double drawnWorst = *std::max_element(drawn.cbegin(), drawn.cend());
    const qsizetype timedKeys = polished.size();
    for (int i = 1; i < 4; ++i)
        search(QString::fromLatin1(kWords[i]));
    QCoreApplication::processEvents();

    const double before = residentMiB();
    polished.clear();
    drawn.clear();
    for (int i = 0; i < searches; ++i)
        search(QString::fromLatin1(kWords[i % std::size(kWords)]));
    QCoreApplication::processEvents();
    const double after = residentMiB();
    const double allMedian = median(polished);
    const double allWorst = *std::max_element(polished.cbegin(), polished.cend());

    // The search is empty again: the whole list, scrolled from the top.
    QQuickItem *list = findItem(window->contentItem(), QStringLiteral("rowScroller"));
    if (!list) {
        out << "the list is missing\n";
        return 1;
    }
    // Away from the search field, whose caret would blink outside the list.
    list->forceActiveFocus();
    const int strays = strayPixelsWhileScrolling(*window, *list, scrollSteps, 7);

    out << QStringLiteral("open Codes tab, %1 accounts: %2 ms\n").arg(accountCount).arg(openTime, 0, 'f', 1);
    out << QStringLiteral("search keystroke, %1 accounts: median %2 ms, worst %3 ms\n")
               .arg(accountCount)
               .arg(keyMedian, 0, 'f', 1)
               .arg(keyWorst, 0, 'f', 1);
    out << QStringLiteral("  (\"%1\" typed and deleted, %2 keys; until drawn: median %3 ms, worst %4 ms)\n")
               .arg(QString::fromLatin1(kWords[0]))
               .arg(timedKeys)
               .arg(drawnMedian, 0, 'f', 1)
               .arg(drawnWorst, 0, 'f', 1);
    out << QStringLiteral("  (all %1 keys of the searches below: median %2 ms, worst %3 ms)\n")
               .arg(polished.size())
               .arg(allMedian, 0, 'f', 1)
               .arg(allWorst, 0, 'f', 1);
    out << QStringLiteral("memory grew %1 MiB over %2 searches (resident and swapped %3 MiB before, %4 MiB after)\n")
               .arg(after - before, 0, 'f', 1)
               .arg(searches)
               .arg(before, 0, 'f', 1)
               .arg(after, 0, 'f', 1);
    out << QStringLiteral("stray pixels outside the list while scrolling: %1 (%2 steps of 7 pt, %3 renderer)\n")
               .arg(strays)
               .arg(scrollSteps)
               .arg(window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                        ? QStringLiteral("software")
                        : QStringLiteral("hardware"));
    out << QStringLiteral("targets: open <= 150 ms, keystroke median <= 16 ms and worst <= 50 ms, growth <= 10 MiB, "
                          "0 stray pixels: %1\n")
               .arg(openTime <= 150 && keyMedian <= 16 && keyWorst <= 50 && after - before <= 10 && strays == 0
                        ? QStringLiteral("hold")
                        : QStringLiteral("missed"));
    return 0;
}
