// Renders the Codes tab in its main states to PNG files, over the real store with an
// in-memory vault, so the look can be checked by eye. Fails when a state cannot be
// rendered or the views warn.

#include "CodesViewsFixture.h"
#include "codes/icons/Favicon.h"
#include "codes/icons/FaviconStore.h"
#include "codes/model/ImportReviewModel.h"
#include "codes/model/ProtobufWriter.h"
#include "codes/views/CodesTabState.h"
#include "codes/views/SiteIconSource.h"
#include "platform/TestEnvironment.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

// Links the statically built Codes QML module into this program, so the harness's "import
// Varnelo.Codes" resolves with no plugin on disk.
Q_IMPORT_QML_PLUGIN(Varnelo_CodesPlugin)

using namespace std::chrono_literals;

namespace {

// The QML that each scene loads. The window is fixed at 360 wide, and its height follows the tab's
// implicit height, never less than 80, so each PNG is as tall as the state it shows. presence is a
// required property, so render must pass it at creation or creation fails.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Core
import Varnelo.Codes

Window {
    id: window

    required property PanelPresence presence

    width: 360
    height: Math.max(80, Math.round(tab.implicitHeight))
    visible: true
    color: "#121212"

    CodesTabView {
        id: tab

        objectName: "tab"
        width: 360
        presence: window.presence
    }
}
)";

// Collected across every scene. main turns a non-empty list into a failing exit status, but only
// after every PNG has been written.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

// Keeps only warnings that look as if QML printed them: those naming a qrc:/ URL or a .qml file,
// or containing "loop". Every message, kept or not, still goes on to the handler that was
// installed before, so the console output is unchanged.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String("loop")) ||
                                 message.contains(QLatin1String(".qml"))))
        g_warnings.append(message);
    // main sets g_previousHandler from qInstallMessageHandler before any engine exists, so it is
    // in place by the time QML can print anything.
    g_previousHandler(type, context, message);
}

// Runs the event loop in slices of at most 20 ms until done() holds. It returns false once the
// deadline passes first (5 s by default). done() is checked before each slice, so a condition that
// is already true returns at once without processing any events.
bool waitFor(const std::function<bool()> &done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets the springs settle: the picture is taken once the window's height has held for 0.6 s.
void settle(QQuickWindow &window)
{
    // -1 never equals a real height, so the first check records the height and restarts the
    // stillness timer.
    int last = -1;
    QElapsedTimer still;
    still.start();
    waitFor([&] {
        if (window.height() != last) {
            last = window.height();
            still.restart();
        }
        // Returns once the height has stayed the same for 600 ms. settle ignores waitFor's result,
        // so a window that keeps resizing is still grabbed after waitFor's default 5 s cap.
        return still.elapsed() >= 600;
    });
}

OTPAccount account(const QString &issuer, const QString &name, const QString &nickname = {}, bool pinned = false)
{
    OTPAccount made;
    made.id = QUuid::createUuid();
    made.secret = (issuer + name).toUtf8() + "-secret-key";
    made.issuer = issuer;
    made.accountName = name;
    made.nickname = nickname;
    made.isPinned = pinned;
    made.createdAt = OTPAccount::newCreationDate();
    return made;
}

// Builds a migration link. It holds one entry per label, each keyed by the label plus "-key" and
// with field 6 set to 2. One more fixed entry, labelled "Old:counter", has field 6 set to 1. Three
// varint fields on the outer payload come last, and migrationUri wraps the bytes into the link
// text.
QString exportOf(const QStringList &labels)
{
    ProtobufWriter payload;
    for (const QString &label : labels) {
        payload.bytesField(
            1, ProtobufWriter().bytesField(1, label.toUtf8() + "-key").textField(2, label).varintField(6, 2).bytes());
    }
    payload.bytesField(
        1, ProtobufWriter().bytesField(1, "hotp-key").textField(2, "Old:counter").varintField(6, 1).bytes());
    payload.varintField(3, 1).varintField(4, 0).varintField(5, 3);
    return payload.migrationUri();
}

// Every site's /favicon.ico: a round mark in a colour of its own, so the tiles that show
// site icons can be told from the letter tiles.
QCoro::Task<QByteArray> fetchIcon(QUrl url, qint64)
{
    // Any other path, such as the site's page, gets a page that names no icon.
    if (url.path() != QLatin1String("/favicon.ico"))
        co_return QByteArray("<html></html>");
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hue is the host's hash mod 360, so one host keeps one colour and different hosts usually
    // differ.
    painter.setBrush(QColor::fromHsv(int(qHash(url.host()) % 360), 200, 220));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    co_return png;
}

// One picture to take: the PNG's file name, whether the codes are unlocked first, the accounts
// added after unlocking, and an optional step run before the window settles.
struct Scene {
    QString name;
    bool unlocked = true;
    QList<OTPAccount> accounts;
    std::function<void(CodesViewsFixture &, CodesTabState &, QQuickItem &tab)> act;
};

// Builds a fresh fixture, icon store, engine and window for one scene. It drives them into the
// scene's state, waits for the window to settle and saves the grab as <name>.png in folder. It
// prints why and returns false when the harness does not compile, the window, tab or tabState
// cannot be found, the unlock never finishes, or the image cannot be written. All of these objects
// are local, so no state carries from one scene to the next.
bool render(const Scene &scene, const QDir &folder)
{
    // Declared first so that it is destroyed last, after the engine and window below that read its
    // singletons, because locals are destroyed in reverse order.
    CodesViewsFixture fixture;
    // 24 s into a period, so the rings show a good part of their arc.
    fixture.clock.setNow(QDateTime::fromSecsSinceEpoch(1'800'000'010LL - 1'800'000'010LL % 30 + 8, Qt::UTC));
    fixture.presence.setVisible(true);
    // A temporary cache per scene, so icons fetched for one scene are never reused by the next.
    QTemporaryDir iconCache;
    Preferences &preferences = fixture.preferences;
    FaviconStore icons(
        iconCache.path(), fetchIcon, [&preferences] { return Favicon::siteIconsEnabled(preferences); }, fixture.clock);
    // Provided before the engine exists, so SiteIconSource items made by the harness find the
    // store. The guard runs on every return path and, being declared after icons, withdraws it
    // before icons and the fixture are destroyed.
    SiteIconSource::provide(&icons, &fixture.store, &fixture.preferences);
    auto withdraw = qScopeGuard([] { SiteIconSource::provide(nullptr, nullptr, nullptr); });
    QQmlEngine engine;
    // The engine takes ownership of the image provider.
    engine.addImageProvider(SiteIconSource::providerName, new FaviconImageProvider(icons));
    QQmlComponent component(&engine);
    // The qrc: URL only names the component in messages, which also makes QML warnings from the
    // harness match collectWarnings' filter. The content comes from kHarness.
    component.setData(kHarness, QUrl(QStringLiteral("qrc:/codesscreenshots/Harness.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(scene.name), qPrintable(component.errorString()));
        return false;
    }
    // presence is a required property, so it has to be given here rather than set after creation.
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("presence"), QVariant::fromValue<QObject *>(&fixture.presence)}}));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    auto *tab = window ? window->findChild<QQuickItem *>(QStringLiteral("tab")) : nullptr;
    // Each lookup runs only if the one before it succeeded, so a missing window, tab or tabState
    // all end in the same "not built" message.
    auto *state = tab ? tab->property("tabState").value<CodesTabState *>() : nullptr;
    if (!state || !waitFor([&] { return window->isExposed(); })) {
        std::fprintf(stderr, "%s: the tab was not built\n", qPrintable(scene.name));
        return false;
    }
    if (scene.unlocked) {
        // Marking the first run as seen keeps unlocked scenes off the first-run screen. The
        // "first-run" scene leaves the key unset and stays locked, so that screen appears there.
        fixture.preferences.setBool(CodesTabState::firstRunSeenKey, true);
        state->unlock();
        // Accounts are added only once the store reports it has loaded.
        if (!waitFor([&] { return fixture.store.loadState() == CodesStore::LoadState::loaded; })) {
            std::fprintf(stderr, "%s: the codes never unlocked\n", qPrintable(scene.name));
            return false;
        }
        if (!scene.accounts.isEmpty())
            fixture.store.add(scene.accounts);
    }
    // act runs after unlocking and adding, so it sees the scene's accounts. It also runs for
    // locked scenes, which is how "locked" and "failed" drive their own unlock.
    if (scene.act)
        scene.act(fixture, *state, *tab);
    settle(*window);

    // A null grab counts as a failure, just as a failed save does.
    const QImage image = window->grabWindow();
    const QString path = folder.filePath(scene.name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "%s: could not write %s\n", qPrintable(scene.name), qPrintable(path));
        return false;
    }
    std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    return true;
}

} // namespace

// Takes an optional output folder as the first argument, defaulting to the working directory. It
// renders every scene there and exits with 1 if any scene failed or QML warned.
int main(int argc, char *argv[])
{
    TestEnvironment::markRunningTests();
    QGuiApplication app(argc, argv);
    // Fixed at 96 DPI, so the PNGs have the same pixel sizes whatever the screen reports.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Installed before the first engine is created, so warnings from every scene are collected.
    g_previousHandler = qInstallMessageHandler(collectWarnings);

    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }

    // One pinned account, one plain one, and one with a nickname, so the list scenes show each
    // kind of row.
    const QList<OTPAccount> few{account("GitHub", "ada@example.com", {}, true), account("Google", "ada@gmail.com"),
                                account("Cloudflare", "ops@example.com", "Work")};
    // Adds issuers that begin with a digit or carry non-ASCII letters to the short list.
    QList<OTPAccount> many = few;
    for (const char *issuer : {"Stripe", "AWS", "1Password", "Société Générale"})
        many.append(account(issuer, "ada"));

    // A long list, as people with hundreds of accounts have it.
    QList<OTPAccount> hundreds;
    // Issuers "Site 0" to "Site 204", each with its own user, so no two rows are alike.
    for (int i = 0; i < 205; ++i)
        hundreds.append(account(QStringLiteral("Site %1").arg(i), QStringLiteral("user%1@example.com").arg(i)));
    // Scrolled part of a row, so rows stand cut at both edges of the list's frame.
    const auto scrollPartWay = [](CodesViewsFixture &, CodesTabState &, QQuickItem &tab) {
        // A breadth-first walk over every item under the tab. It keeps going after a match, so
        // every item named rowScroller gets contentY 1037.
        QList<QQuickItem *> pending{&tab};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == QLatin1String("rowScroller"))
                item->setProperty("contentY", 1037);
            pending += item->childItems();
        }
    };

    // Scrolled down 7 pt at a time, each step drawn, after the window has settled: rows
    // stand cut at the frame's edges at every few points, and nothing of theirs may be
    // left drawn outside the list.
    const auto scrollInSteps = [](CodesViewsFixture &, CodesTabState &, QQuickItem &tab) {
        // Settles first, so the steps run on the final layout. Each of the 60 steps, from 7 to 420
        // pt, is grabbed so that it is actually drawn, and the scroller is left at 420 for the
        // scene's own picture.
        QQuickWindow *window = tab.window();
        settle(*window);
        QList<QQuickItem *> pending{&tab};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == QLatin1String("rowScroller")) {
                for (int step = 1; step <= 60; ++step) {
                    item->setProperty("contentY", step * 7);
                    window->grabWindow();
                }
            }
            pending += item->childItems();
        }
    };

    // Built once and shared by both import-review scenes through their reference captures. Its
    // input is a link with three labels, one of which ("Beta:") has an empty account name.
    ImportReviewModel review;
    review.ingest(exportOf({"Acme:alice@example.com", "Beta:", "Gamma:carol"}));

    // Rendered in this order, each in a fresh fixture. Each name becomes the PNG's file name.
    const QList<Scene> scenes{
        {"first-run", false, {}, {}},
        {"locked",
         false,
         {},
         [](CodesViewsFixture &fixture, CodesTabState &state, QQuickItem &) {
             fixture.preferences.setBool(CodesTabState::firstRunSeenKey, true);
             // The fake unlocker answers the next unlock with this failure, and the scene waits
             // until the store reports it.
             fixture.unlocker.results.append(UnlockResult::failure("Authentication failed"));
             state.unlock();
             waitFor([&] { return !fixture.store.unlockFailure().isEmpty(); });
         }},
        {"failed",
         false,
         {},
         [](CodesViewsFixture &fixture, CodesTabState &state, QQuickItem &) {
             fixture.preferences.setBool(CodesTabState::firstRunSeenKey, true);
             // The next vault load throws, so this unlock ends on the "failed" screen.
             fixture.vault->failNextLoad(std::make_exception_ptr(std::runtime_error("unreadable")));
             state.unlock();
             waitFor([&] { return state.screen() == QLatin1String("failed"); });
         }},
        {"empty", true, {}, {}},
        {"list", true, few, {}},
        {"list-copied", true, few,
         [](CodesViewsFixture &fixture, CodesTabState &, QQuickItem &) {
             fixture.store.copyCode(fixture.store.accounts().at(1).id, fixture.clock.now());
         }},
        {"list-unreadable", true, few,
         [](CodesViewsFixture &fixture, CodesTabState &state, QQuickItem &) {
             // After relocking and unlocking, the list is shown again from a load that sees the
             // vault report 2 unreadable items.
             fixture.vault->unreadable = 2;
             fixture.store.lock();
             state.unlock();
             waitFor([&] { return state.screen() == QLatin1String("list"); });
         }},
        {"list-expiring", true, few,
         [](CodesViewsFixture &fixture, CodesTabState &, QQuickItem &) { fixture.clock.advance(18s); }},
        {"list-search", true, many, {}},
        {"list-no-matches", true, many,
         [](CodesViewsFixture &fixture, CodesTabState &, QQuickItem &) { fixture.store.setSearchText("zzz"); }},
        {"list-long", true, hundreds, {}},
        {"list-long-scrolled", true, hundreds, scrollPartWay},
        {"list-long-scrolled-in-steps", true, hundreds, scrollInSteps},
        {"list-notice", true, few,
         [](CodesViewsFixture &, CodesTabState &state, QQuickItem &) {
             state.setNotice("Imported 3 · 1 already in Varnelo");
         }},
        {"edit", true, few,
         [](CodesViewsFixture &fixture, CodesTabState &state, QQuickItem &) {
             state.beginEditing(fixture.store.accounts().at(1).id.toString());
         }},
        {"import-review", true, few,
         [&review](CodesViewsFixture &, CodesTabState &state, QQuickItem &tab) {
             // The model is handed to the tab before the add screen switches, so the review screen
             // has its rows when it opens.
             tab.setProperty("importModel", QVariant::fromValue<QObject *>(&review));
             state.setAddScreen("importReview");
         }},
        {"import-review-importing", true, few,
         [&review](CodesViewsFixture &, CodesTabState &state, QQuickItem &tab) {
             tab.setProperty("importModel", QVariant::fromValue<QObject *>(&review));
             // The only difference from "import-review" is this progress text on the tab.
             tab.setProperty("importProgress", QStringLiteral("Importing 1024 of 1100\u2026"));
             state.setAddScreen("importReview");
         }},
    };

    bool ok = true;
    for (const Scene &scene : scenes)
        ok = render(scene, folder) && ok;
    // Warnings fail the run only after all scenes are written, so the PNGs are still there to
    // inspect.
    if (!g_warnings.isEmpty()) {
        std::fprintf(stderr, "QML warnings:\n%s\n", qPrintable(g_warnings.join('\n')));
        ok = false;
    }
    return ok ? 0 : 1;
}
