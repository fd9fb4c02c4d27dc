/*
 * Drives the Usage settings tab through a SettingsFixture that gives each test a temporary home
 * folder, a usage monitor, fake CLI queries and fake sign-in starters, and shows the tab in a
 * small QML window. Each test first lays out login folders or attaches accounts, then loads the
 * page, then acts by clicking, typing or calling UsageSettings directly. It then checks three
 * things: the items that are visible, the monitor's accounts and store, and what the fakes were
 * asked. init builds a fresh fixture for every test. cleanup destroys it and fails the test if any
 * QML warning was collected since initTestCase installed the capture. Helpers look items up by
 * objectName and keep only the visible ones, so the counts match what a user sees.
 */
#include "settings/SettingsFixture.h"
#include "settings/UsageSettings.h"
#include "support/KeyboardReach.h"
#include "support/LocalHttpServer.h"
#include "support/ShownText.h"
#include "support/TestMain.h"
#include "usage/UsageAccountStore.h"
#include "usage/UsageProfiles.h"
#include "usage/UsageTabState.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/stat.h>

// The static plugin import lets the harness's `import Varnelo.Settings` resolve, and the metatype
// declaration below is what lets UsageAccountState be a QTest data column in
// captionJoinsWhatIsKnown_data.
Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)
Q_DECLARE_METATYPE(UsageAccountState)

namespace {

// A fixed 565 by 700 window, so every test lays the tab out at the same size; settings() finds the
// tab by the objectName "tab".
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Settings

Window {
    width: 565
    height: 700
    visible: true

    UsageSettingsTab {
        objectName: "tab"
        anchors.fill: parent
    }
}
)";

// Gives the permission bits of `path`, setuid, setgid and sticky included by the 07777 mask, or 0
// when stat fails. A missing folder therefore never equals 0700, and a drwx------ folder gives
// exactly 0700.
mode_t modeOf(const QString &path)
{
    // Zero-initialised, so no field is left undefined when stat fails.
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// Sets the process's umask for one test, so a folder made without an explicit mode shows it.
class UmaskScope
{
public:
    // umask returns the mask it replaces, which is kept so the destructor can restore it. With 022
    // in place, a folder made with the default 0777 comes out 0755, so only an explicit 0700
    // passes the mode check in newProfileFolder.
    explicit UmaskScope(mode_t mask)
        : m_previous(::umask(mask))
    {}
    ~UmaskScope() { ::umask(m_previous); }

private:
    // The mask before this scope, restored on destruction even when a QVERIFY returns early.
    mode_t m_previous;
};

} // namespace

// The Usage page against the real usage monitor and discovery in a temporary home
// folder, with the CLI queries and sign-ins answered by fakes.
class TestUsageSettings : public QObject
{
    Q_OBJECT

private:
    // Built anew in init and reset in cleanup, so no state crosses tests; every helper reads
    // through it.
    std::unique_ptr<SettingsFixture> m_fixture;

    QString home() const { return m_fixture->home.path(); }
    // A login the tool left: the default folder, or a named one with a marker entry.
    void makeLogin(const QString &folder)
    {
        // mkpath also creates any missing parents and succeeds when the folder already exists.
        QVERIFY(QDir(home()).mkpath(folder));
        // A dash marks a named profile, which gets a marker entry; the default folders `.claude`
        // and `.codex` get none. For example `.claude-work` gets settings.json, `.codex-work` gets
        // auth.json, and a `.claude-` folder with markup in its name also gets settings.json.
        if (folder.contains(QLatin1Char('-'))) {
            const QString marker = folder.startsWith(QLatin1String(".claude")) ? QStringLiteral("settings.json")
                                                                               : QStringLiteral("auth.json");
            QFile file(home() + QLatin1Char('/') + folder + QLatin1Char('/') + marker);
            // Opening for writing is enough to create the empty marker; nothing is written to it.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    // True only when the harness loaded and the tab exposes a UsageSettings object, so a test can
    // use settings() right after.
    bool loadPage() { return m_fixture->load(kHarness) && settings(); }
    UsageSettings *settings() const
    {
        QQuickItem *tab = m_fixture->find(QStringLiteral("tab"));
        // nullptr when the tab is missing or its `settings` property does not hold a UsageSettings
        // pointer.
        return tab ? tab->property("settings").value<UsageSettings *>() : nullptr;
    }
    QList<QQuickItem *> visibleItems(const QString &name) const
    {
        QList<QQuickItem *> shown;
        // Items with the name that are hidden are dropped, so a hidden group's rows never count
        // toward sizes or titles.
        for (QQuickItem *item : SettingsFixture::findAll(m_fixture->window->contentItem(), name)) {
            if (item->isVisible())
                shown.append(item);
        }
        return shown;
    }
    QStringList titles(const QString &rowName) const
    {
        QStringList titles;
        // Titles come in the order findAll returns the rows, which the tests compare against the
        // expected order.
        for (QQuickItem *row : visibleItems(rowName))
            titles.append(row->property("title").toString());
        return titles;
    }
    QStringList connectedLabels() const
    {
        QStringList labels;
        // Reads the monitor's accounts, not the page, so a check through this helper tests what
        // was connected rather than what is drawn.
        for (const UsageAccount &account : m_fixture->usage->accounts())
            labels.append(account.label);
        return labels;
    }
    void commitLabel(QQuickItem *field, const QString &text)
    {
        field->setProperty("text", text);
        // Setting the text and then emitting `accepted` stands in for pressing Return; QVERIFY
        // fails if the field has no such signal.
        QVERIFY(QMetaObject::invokeMethod(field, "accepted"));
    }

private Q_SLOTS:
    // Installed once, so QML warnings from every test are collected for cleanup to check.
    void initTestCase() { QmlWarnings::install(); }

    void init() { m_fixture = std::make_unique<SettingsFixture>(); }

    void cleanup()
    {
        m_fixture.reset();
        // The fixture is destroyed first, so warnings raised while the window is torn down also
        // fail the test.
        QVERIFY2(QmlWarnings::take().isEmpty(), "QML warnings");
    }

    void foundLoginsAreListed_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QString>("connectAll");
        // A Connect all row is expected only with two or more logins. The single-login row expects
        // none, and in the three-login row `.claude-work` is titled by its suffix, "work".
        QTest::newRow("nothing") << QStringList() << QStringList() << QString();
        QTest::newRow("one login") << QStringList{QStringLiteral(".claude")} << QStringList{QStringLiteral("Claude")}
                                   << QString();
        QTest::newRow("two logins") << QStringList{QStringLiteral(".claude"), QStringLiteral(".codex")}
                                    << QStringList{QStringLiteral("Claude"), QStringLiteral("Codex")}
                                    << QStringLiteral("Connect all 2");
        QTest::newRow("three logins") << QStringList{QStringLiteral(".claude"), QStringLiteral(".claude-work"),
                                                     QStringLiteral(".codex")}
                                      << QStringList{QStringLiteral("Claude"), QStringLiteral("work"),
                                                     QStringLiteral("Codex")}
                                      << QStringLiteral("Connect all 3");
    }
    void foundLoginsAreListed()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, found);
        QFETCH(QString, connectAll);
        for (const QString &folder : folders)
            makeLogin(folder);
        QVERIFY(loadPage());

        // With nothing to find there is no change to wait for, so one event-loop pass via qWait(0)
        // stands in for QTRY before the empty result is asserted.
        if (found.isEmpty()) {
            QTest::qWait(0);
            QCOMPARE(settings()->found().size(), 0);
            QVERIFY(!m_fixture->find(QStringLiteral("foundGroup"))->isVisible());
        } else {
            // Discovery finishes after the page loads, so the titles are polled rather than read
            // once.
            QTRY_COMPARE(titles(QStringLiteral("foundRow")), found);
        }
        // Nothing has been connected yet, so the connected group stays hidden in every row.
        QVERIFY(!m_fixture->find(QStringLiteral("connectedGroup"))->isVisible());
        const QStringList allRows = titles(QStringLiteral("connectAllRow"));
        // An empty expected string means no Connect all row at all, not one with an empty title.
        QCOMPARE(allRows, connectAll.isEmpty() ? QStringList() : QStringList{connectAll});
        if (!found.isEmpty()) {
            // Captions name where each login lives.
            QCOMPARE(visibleItems(QStringLiteral("foundRow")).first()->property("caption").toString(),
                     QStringLiteral("Claude Code · default profile"));
        }
    }

    void connectMovesALoginIntoConnected()
    {
        makeLogin(QStringLiteral(".claude"));
        makeLogin(QStringLiteral(".codex-work"));
        QVERIFY(loadPage());
        QTRY_COMPARE(visibleItems(QStringLiteral("foundRow")).size(), 2);
        // No badge dot yet; it appears once an account is connected, as checked after the click.
        QVERIFY(!m_fixture->services->showsBadgeDot(SettingsTab::usage));
        // The "Connect all" row comes with the second login and moves the rows: a click
        // aimed before it came could land on it.
        QTRY_COMPARE(visibleItems(QStringLiteral("connectAllRow")).size(), 1);

        // The first found row is the default `.claude` login, so that is the one connected.
        m_fixture->click(visibleItems(QStringLiteral("connectButton")).first());
        QTRY_COMPARE(connectedLabels(), QStringList{QStringLiteral("Claude")});
        // The connected login leaves the found list, leaving only the named `.codex-work` profile,
        // titled "work".
        QTRY_COMPARE(titles(QStringLiteral("foundRow")), QStringList{QStringLiteral("work")});
        QVERIFY(m_fixture->find(QStringLiteral("connectedGroup"))->isVisible());
        QVERIFY(visibleItems(QStringLiteral("connectAllRow")).isEmpty());
        QVERIFY(m_fixture->services->showsBadgeDot(SettingsTab::usage));
        // The row shows its location, then the login and plan its refresh reads.
        QCOMPARE(visibleItems(QStringLiteral("accountCaption")).first()->property("text").toString(),
                 QStringLiteral("Claude Code · default profile"));
        // Connecting starts one usage query on the claude fake. Answering it with a snapshot whose
        // plan is "pro" adds the login in front of the caption and the plan, capitalised, after
        // it.
        QTRY_COMPARE(m_fixture->claude->pending.size(), 1);
        QVERIFY(m_fixture->claude->answer(QStringLiteral("claude:default"),
                                          UsageSnapshot{QStringLiteral("pro"), {}, QDateTime::currentDateTimeUtc()}));
        QTRY_COMPARE(visibleItems(QStringLiteral("accountCaption")).first()->property("text").toString(),
                     QStringLiteral("someone@example.com · Claude Code · default profile · Pro"));
    }

    // Any markup must reach the screen as literal text. Two probes are set up: a folder name
    // holding markup, and a login name whose image points at a local server.
    void outsideTextShowsAsPlainText()
    {
        // A folder name holding markup (it cannot hold a slash, so no closing tag and an
        // image that points nowhere), and a CLI answer whose login name carries an image that would call a
        // local server the moment anything rendered it as rich text.
        LocalHttpServer beacon;
        QVERIFY(beacon.isListening());
        // The control path serves an image that a rich text shown afterwards loads, marking the
        // point up to which requests are counted.
        beacon.respond("GET", QStringLiteral("/control"), 200, probeImage(), {{"Content-Type", "image/png"}});
        const QString folderMarkup = QStringLiteral("<b>work<img src=x>");
        // If the login name were ever rendered as rich text, its image would request /x from the
        // local server.
        const QString loginMarkup = QStringLiteral("<b>me</b><img src=\"%1\">").arg(beacon.url(QStringLiteral("/x")));
        makeLogin(QStringLiteral(".claude"));
        makeLogin(QStringLiteral(".claude-") + folderMarkup);
        // The fake answers the default account's identity query with the markup login name.
        m_fixture->claude->identities.insert(QStringLiteral("claude:default"), UsageIdentity{loginMarkup, {}, {}});
        QVERIFY(loadPage());
        QTRY_COMPARE(titles(QStringLiteral("foundRow")), (QStringList{QStringLiteral("Claude"), folderMarkup}));
        // The folder markup must be found as a text that is shown, meaning the tag characters
        // appear on screen.
        QVERIFY(textsShowing(m_fixture->window->contentItem(), folderMarkup).contains(folderMarkup));

        // Connects through the settings object by the first found entry's id, so no row position
        // matters.
        settings()->connectFound(settings()->found().first().toMap().value(QStringLiteral("id")).toString());
        QTRY_COMPARE(m_fixture->claude->pending.size(), 1);
        QVERIFY(m_fixture->claude->answer(QStringLiteral("claude:default"),
                                          UsageSnapshot{QStringLiteral("pro"), {}, QDateTime::currentDateTimeUtc()}));
        QTRY_VERIFY(visibleItems(QStringLiteral("accountCaption"))
                        .first()
                        ->property("text")
                        .toString()
                        .startsWith(loginMarkup));
        // Lists every text item that reads the `<b>` it holds as markup; the names go into the
        // failure message.
        const QStringList readers = textItemsReadingMarkup(m_fixture->window->contentItem(), QStringLiteral("<b>"));
        QVERIFY2(readers.isEmpty(), qPrintable(readers.join(QLatin1Char('\n'))));

        // A rich text shown after them calls the server; once it has, nothing else did.
        QCOMPARE(pathsAskedUpToTheProbe(*m_fixture->engine, m_fixture->window->contentItem(), beacon),
                 QStringList{QStringLiteral("/control")});
    }

    void connectAllConnectsAFreshDiscovery()
    {
        makeLogin(QStringLiteral(".claude"));
        makeLogin(QStringLiteral(".codex"));
        QVERIFY(loadPage());
        QTRY_COMPARE(visibleItems(QStringLiteral("connectAllButton")).size(), 1);
        // Found after the list was shown: Connect all discovers again.
        makeLogin(QStringLiteral(".claude-spare"));
        m_fixture->click(visibleItems(QStringLiteral("connectAllButton")).first());

        // All three are connected in discovery order, with the named profile between the two
        // defaults.
        QTRY_COMPARE(connectedLabels(),
                     (QStringList{QStringLiteral("Claude"), QStringLiteral("spare"), QStringLiteral("Codex")}));
        QTRY_VERIFY(!m_fixture->find(QStringLiteral("foundGroup"))->isVisible());
        // One account row per connected login, and the found group is gone.
        QCOMPARE(visibleItems(QStringLiteral("accountRow")).size(), 3);
    }

    void newProfileFolder_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("storedLabel");
        // The folder is made from the trimmed label, lowercased, with a dash between words, while
        // the stored label is only trimmed. "  Work Laptop " gives `.claude-work-laptop` and "Work
        // Laptop"; "Café" gives `.claude-cafe` but keeps its accent as the label.
        QTest::newRow("blanks around two words")
            << QStringLiteral("claude") << QStringLiteral("  Work Laptop ") << QStringLiteral(".claude-work-laptop")
            << QStringLiteral("Work Laptop");
        QTest::newRow("an accented letter") << QStringLiteral("claude") << QStringLiteral("Café")
                                            << QStringLiteral(".claude-cafe") << QStringLiteral("Café");
        QTest::newRow("codex") << QStringLiteral("codex") << QStringLiteral("Work") << QStringLiteral(".codex-work")
                               << QStringLiteral("Work");
    }
    void newProfileFolder()
    {
        QFETCH(QString, service);
        QFETCH(QString, label);
        QFETCH(QString, folder);
        QFETCH(QString, storedLabel);
        // With umask 022, a folder made without an explicit mode would be 0755, so the 0700 check
        // below proves the mode is set on purpose.
        const UmaskScope umask(022);
        QVERIFY(loadPage());
        UsageSettings *page = settings();
        // The service buttons are named `service_` plus the service, so this selects the row's
        // service.
        m_fixture->click(m_fixture->find(QStringLiteral("service_") + service));
        QCOMPARE(page->provider(), service);
        QQuickItem *field = m_fixture->find(QStringLiteral("newLabelInput"));
        page->setLabel(label);
        // The caption previews the folder that will be made before anything is created.
        QCOMPARE(page->newAccountCaption(), QStringLiteral("Creates ~/") + folder +
                                                QStringLiteral(" and opens the official sign-in in your browser."));
        QVERIFY(m_fixture->find(QStringLiteral("createButton"))->isEnabled());
        m_fixture->click(m_fixture->find(QStringLiteral("createButton")));

        const QString path = home() + QLatin1Char('/') + folder;
        QVERIFY(QFileInfo(path).isDir());
        // Only the owner may read the new profile folder.
        QCOMPARE(modeOf(path), mode_t(0700));
        QCOMPARE(m_fixture->usage->accounts().size(), 1);
        const UsageAccount account = m_fixture->usage->accounts().first();
        QCOMPARE(account.label, storedLabel);
        // The account points at the folder it created, not the default location.
        QCOMPARE(account.homePath, std::optional(path));
        // The store holds the account too, not just the monitor's list.
        QCOMPARE(m_fixture->usage->store().accounts().size(), 1);
        // Its sign-in started, and the row offers Sign in while it runs.
        auto &starter = service == QLatin1String("claude") ? m_fixture->claudeSignIn : m_fixture->codexSignIn;
        QTRY_COMPARE(starter->gates.size(), 1);
        QTRY_COMPARE(visibleItems(QStringLiteral("signInButton")).size(), 1);
        // The group starts over, on the same service.
        QCOMPARE(page->label(), QString());
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(page->provider(), service);
        QVERIFY(
            page->newAccountCaption().startsWith(QStringLiteral("Creates ~/.") + service + QStringLiteral("-label ")));
    }

    void newProfileFailures()
    {
        QVERIFY(loadPage());
        UsageSettings *page = settings();
        // No letter or digit survives in this label, so Create is disabled and the caption still
        // shows the placeholder folder.
        page->setLabel(QStringLiteral("!!! ©"));
        QVERIFY(!m_fixture->find(QStringLiteral("createButton"))->isEnabled());
        QCOMPARE(page->newAccountCaption(),
                 QStringLiteral("Creates ~/.claude-label and opens the official sign-in in your browser."));
        // Return still tries.
        QMetaObject::invokeMethod(m_fixture->find(QStringLiteral("newLabelInput")), "accepted");
        // Pressing Return submits even while Create is disabled, and the refusal then replaces the
        // preview.
        QCOMPARE(page->newAccountCaption(), QStringLiteral("Use letters or numbers in the name."));

        // A folder already on disk where the profile would go; creating must refuse rather than
        // reuse it.
        QVERIFY(QDir(home()).mkdir(QStringLiteral(".claude-work")));
        page->setLabel(QStringLiteral("Work"));
        page->createAccount();
        QCOMPARE(page->newAccountCaption(), QStringLiteral("~/.claude-work already exists."));
        // A refused create connects nothing.
        QCOMPARE(m_fixture->usage->accounts().size(), 0);
        // The error stays while typing, until a profile is made.
        page->setLabel(QStringLiteral("Home"));
        // Typing a new label keeps the last error shown; only a successful create clears it.
        QCOMPARE(page->newAccountCaption(), QStringLiteral("~/.claude-work already exists."));
        page->createAccount();
        QCOMPARE(page->newAccountCaption(),
                 QStringLiteral("Creates ~/.claude-label and opens the official sign-in in your browser."));
        QCOMPARE(connectedLabels(), QStringList{QStringLiteral("Home")});
    }

    // A new profile for a tool that isn't installed: its row says so as the panel's card
    // does as soon as the sign-in finds the tool missing, not at the next poll, links to
    // the tool's setup page, and offers Sign in again, which says it again.
    void signInWithoutTheCLISaysSoAtOnce_data()
    {
        // The message the row shows when the sign-in reports that the service's tool is absent.
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("missing");
        QTest::newRow("claude") << QStringLiteral("claude") << QStringLiteral("Claude Code isn't installed.");
        QTest::newRow("codex") << QStringLiteral("codex") << QStringLiteral("Codex CLI isn't installed.");
    }
    void signInWithoutTheCLISaysSoAtOnce()
    {
        QFETCH(QString, service);
        QFETCH(QString, missing);
        QVERIFY(loadPage());
        UsageSettings *page = settings();
        m_fixture->click(m_fixture->find(QStringLiteral("service_") + service));
        page->setLabel(QStringLiteral("Work"));
        m_fixture->click(m_fixture->find(QStringLiteral("createButton")));
        auto &starter = service == QLatin1String("claude") ? m_fixture->claudeSignIn : m_fixture->codexSignIn;
        QTRY_COMPARE(starter->gates.size(), 1);
        // Before any reading, the caption is just the profile's folder.
        QCOMPARE(m_fixture->find(QStringLiteral("accountCaption"))->property("text").toString(),
                 QStringLiteral("~/.") + service + QStringLiteral("-work"));
        const UsageProvider provider =
            service == QLatin1String("claude") ? UsageProvider::claude : UsageProvider::codex;
        // The missing-tool line is absent until the sign-in fails.
        QVERIFY(visibleItems(QStringLiteral("toolMissingText")).isEmpty());
        // Failing the pending sign-in with cliMissing must show the line at once, without waiting
        // for a usage poll.
        starter->fail(std::make_exception_ptr(UsageError::cliMissing(provider)));
        QTRY_COMPARE(visibleItems(QStringLiteral("toolMissingText")).size(), 1);
        QCOMPARE(visibleItems(QStringLiteral("toolMissingText")).first()->property("text").toString(), missing);
        QCOMPARE(m_fixture->find(QStringLiteral("accountCaption"))->property("text").toString(),
                 QStringLiteral("~/.") + service + QStringLiteral("-work"));
        QCOMPARE(visibleItems(QStringLiteral("signInButton")).size(), 1);
        // The monitor records the missing tool in the account's state as well as on screen.
        QCOMPARE(m_fixture->usage->state(m_fixture->usage->accounts().first().id()).status,
                 UsageAccountState::Status::cliMissing);

        // Cleared so the comparison holds only what the link click recorded.
        m_fixture->journal.entries.clear();
        m_fixture->click(visibleItems(QStringLiteral("installLink")).value(0));
        // The link opens the service's install page through the recorded open action.
        QCOMPARE(m_fixture->journal.entries,
                 QStringList{QStringLiteral("open ") + UsageTabState::installURL(provider).toString()});

        // Signing in again while the tool is still missing keeps saying so.
        m_fixture->click(visibleItems(QStringLiteral("signInButton")).value(0));
        // Sign in starts a fresh sign-in, whose failure must show the same line again.
        QTRY_COMPARE(starter->gates.size(), 1);
        starter->fail(std::make_exception_ptr(UsageError::cliMissing(provider)));
        QTRY_COMPARE(visibleItems(QStringLiteral("toolMissingText")).size(), 1);
        QCOMPARE(visibleItems(QStringLiteral("toolMissingText")).first()->property("text").toString(), missing);
    }

    // The row shows the provider's mark the Usage tab shows: the one shared control.
    void accountRowShowsTheProviderMark_data()
    {
        // The provider is carried as an int for the data column and turned back into a
        // UsageProvider in the test.
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("claude") << int(UsageProvider::claude) << QStringLiteral("asterisk");
        QTest::newRow("codex") << int(UsageProvider::codex) << QStringLiteral("terminal");
    }
    void accountRowShowsTheProviderMark()
    {
        QFETCH(int, provider);
        QFETCH(QString, symbol);
        // An account with no home path, that is, the default profile.
        m_fixture->usage->attach({UsageAccount{UsageProvider(provider), std::nullopt, QStringLiteral("A"), {}}});
        QVERIFY(loadPage());
        QQuickItem *mark = m_fixture->find(QStringLiteral("accountMark"));
        QVERIFY(mark);
        // QML types get a suffixed class name, so a prefix check confirms the row uses the shared
        // ProviderMark type.
        QVERIFY(QString::fromLatin1(mark->metaObject()->className()).startsWith(QLatin1String("ProviderMark")));
        QCOMPARE(mark->width(), 24.0);
        QCOMPARE(mark->childItems().size(), 1);
        // The mark holds a single child whose `name` is the symbol for the provider.
        QCOMPARE(mark->childItems().first()->property("name").toString(), symbol);
    }

    // Tab reaches both services of a new account; each shows its ring, and Space, Return
    // or Enter chooses it as a click does.
    void theKeyboardChoosesTheService_data()
    {
        // Each row starts on the other service, so choosing by key must change the provider.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Codex by Space") << QStringLiteral("claude") << QStringLiteral("service_codex") << Qt::Key_Space;
        QTest::newRow("Codex by Return") << QStringLiteral("claude") << QStringLiteral("service_codex")
                                         << Qt::Key_Return;
        QTest::newRow("Claude by Enter") << QStringLiteral("codex") << QStringLiteral("service_claude")
                                         << Qt::Key_Enter;
    }
    void theKeyboardChoosesTheService()
    {
        QFETCH(QString, start);
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        QVERIFY(loadPage());
        settings()->setProvider(start);
        QQuickItem *target = m_fixture->find(control);
        // No ring before the control has keyboard focus, so the later check proves Tab brought it.
        QVERIFY(!focusRingShown(target));
        QVERIFY(tabTo(m_fixture->window.get(), target));
        QVERIFY(focusRingShown(target));

        QTest::keyClick(m_fixture->window.get(), key);
        // Stripping the eight-character `service_` prefix from `service_codex` gives "codex", the
        // provider the key must have chosen.
        QCOMPARE(settings()->provider(), control.mid(QStringLiteral("service_").size()));
    }

    void labelIsCommittedOnReturn()
    {
        // A connected default-profile account whose stored label is "Codex".
        UsageAccount account{UsageProvider::codex, std::nullopt, QStringLiteral("Codex"), std::nullopt};
        m_fixture->usage->attach({account});
        QVERIFY(loadPage());
        QQuickItem *field = m_fixture->find(QStringLiteral("accountLabelInput"));
        QVERIFY(field);
        // Counts usageDidChange posts, which only a saved label change should emit.
        QSignalSpy posts(&m_fixture->changes, &ChangeNotifications::usageDidChange);

        // Blanks around the unchanged label: nothing saved, the field shows the stored label.
        commitLabel(field, QStringLiteral("  Codex  "));
        // Trimmed, the text equals the stored label, so nothing is saved and the field is reset to
        // it.
        QCOMPARE(field->property("text").toString(), QStringLiteral("Codex"));
        // Cleared: restored.
        commitLabel(field, QString());
        QCOMPARE(field->property("text").toString(), QStringLiteral("Codex"));
        // Neither the blank-padded nor the cleared commit was saved.
        QCOMPARE(posts.count(), 0);

        commitLabel(field, QStringLiteral("Personal "));
        // A real change is saved once, with trailing blanks trimmed before storing.
        QCOMPARE(posts.count(), 1);
        QCOMPARE(m_fixture->usage->store().accounts().first().label, QStringLiteral("Personal"));
        QCOMPARE(connectedLabels(), QStringList{QStringLiteral("Personal")});
        // The field picks up the stored label after the change is posted, so it is polled.
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("Personal"));
    }

    // A label pasted in, for a new account or a connected one, is kept whole or refused
    // with a sentence that says why, keeping nothing; it is never cut to fit.
    void aPastedLabelIsKeptWholeOrRefused_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        // Rows probe exactly at the limit, one past it, and far past it, for both the new-account
        // field and a connected account's field.
        const int longest = int(UsageProfileFactory::labelLimit);
        QTest::newRow("new account, the longest") << true << longest << true;
        QTest::newRow("new account, one over") << true << longest + 1 << false;
        QTest::newRow("new account, 40,000") << true << 40000 << false;
        QTest::newRow("connected account, the longest") << false << longest << true;
        QTest::newRow("connected account, one over") << false << longest + 1 << false;
        QTest::newRow("connected account, 40,000") << false << 40000 << false;
    }
    void aPastedLabelIsKeptWholeOrRefused()
    {
        QFETCH(bool, isNew);
        QFETCH(int, length);
        QFETCH(bool, kept);
        // The sentence either field shows when a pasted label is refused.
        const QString refusal = QStringLiteral("The name is too long (over 200 characters).");
        if (!isNew)
            m_fixture->usage->attach({{UsageProvider::codex, std::nullopt, QStringLiteral("Codex"), std::nullopt}});
        QVERIFY(loadPage());
        QQuickItem *field =
            m_fixture->find(isNew ? QStringLiteral("newLabelInput") : QStringLiteral("accountLabelInput"));
        QVERIFY(field);
        QMetaObject::invokeMethod(field, "forceActiveFocus");
        QTRY_VERIFY(field->hasActiveFocus());
        // Selecting all first makes the paste replace any existing text instead of adding to it.
        QMetaObject::invokeMethod(field, "selectAll");
        const QString value(length, QLatin1Char('w'));
        QGuiApplication::clipboard()->setText(value);
        // Paste through the real key sequence and then Return, as a user would, so no part of the
        // value can be cut before it is committed.
        QTest::keySequence(m_fixture->window.get(), QKeySequence::Paste);
        QTest::keyClick(m_fixture->window.get(), Qt::Key_Return);

        if (isNew) {
            if (kept) {
                QCOMPARE(connectedLabels(), QStringList{value});
                // The new-account form starts on the claude service, so a kept label makes
                // `.claude-` plus the whole label.
                QVERIFY(QFileInfo(home() + QStringLiteral("/.claude-") + value).isDir());
            } else {
                QCOMPARE(settings()->newAccountCaption(), refusal);
                QCOMPARE(m_fixture->usage->accounts().size(), 0);
                // A refused label leaves no `.claude-` folder behind, hidden entries included.
                QCOMPARE(QDir(home()).entryList({QStringLiteral(".claude-*")}, QDir::AllEntries | QDir::Hidden),
                         QStringList());
            }
            return;
        }
        // A refused label leaves the connected account's label as it was, both in the monitor and
        // in the store.
        QCOMPARE(connectedLabels(), QStringList{kept ? value : QStringLiteral("Codex")});
        QCOMPARE(m_fixture->usage->store().accounts().first().label, kept ? value : QStringLiteral("Codex"));
        QQuickItem *caption = m_fixture->find(QStringLiteral("accountCaption"));
        QVERIFY(caption);
        if (kept)
            QVERIFY(caption->property("text").toString() != refusal);
        else
            QTRY_COMPARE(caption->property("text").toString(), refusal);
    }

    void captionJoinsWhatIsKnown_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("storedEmail");
        QTest::addColumn<UsageAccountState>("state");
        QTest::addColumn<QString>("caption");
        // A default-constructed state: the caption shows only the tool and the profile's location.
        UsageAccountState fresh;
        QTest::newRow("just connected") << int(UsageProvider::claude) << QString() << fresh
                                        << QStringLiteral("Claude Code · default profile");
        UsageAccountState signedOut;
        signedOut.status = UsageAccountState::Status::signedOut;
        // Signed out, the stored email leads the caption and the status ends it.
        QTest::newRow("signed out") << int(UsageProvider::codex) << QStringLiteral("me@example.com") << signedOut
                                    << QStringLiteral("me@example.com · Codex · default profile · Signed out");
        UsageAccountState ok;
        ok.status = UsageAccountState::Status::ok;
        ok.identity = UsageIdentity{QStringLiteral("new@example.com"), QStringLiteral("max"), {}};
        ok.snapshot = UsageSnapshot{QStringLiteral("pro"), {}, QDateTime::currentDateTimeUtc()};
        // The identity's email replaces the stored one, and the plan comes from the snapshot
        // ("pro", shown as "Pro"), not from the identity's "max".
        QTest::newRow("reading with a plan") << int(UsageProvider::claude) << QStringLiteral("old@example.com") << ok
                                             << QStringLiteral("new@example.com · Claude Code · default profile · Pro");
        UsageAccountState missing;
        missing.status = UsageAccountState::Status::cliMissing;
        // The row's own line says the tool is missing, with its install link.
        QTest::newRow("no CLI") << int(UsageProvider::claude) << QString() << missing
                                << QStringLiteral("Claude Code · default profile");
        // A failed reading appends its message in place of a plan.
        UsageAccountState failed;
        failed.status = UsageAccountState::Status::failed;
        failed.message = QStringLiteral("The CLI didn't answer in time.");
        QTest::newRow("failed") << int(UsageProvider::codex) << QString() << failed
                                << QStringLiteral("Codex · default profile · The CLI didn't answer in time.");
    }
    void captionJoinsWhatIsKnown()
    {
        QFETCH(int, provider);
        QFETCH(QString, storedEmail);
        QFETCH(UsageAccountState, state);
        QFETCH(QString, caption);
        UsageAccount account{UsageProvider(provider), std::nullopt, QStringLiteral("Label"),
                             storedEmail.isEmpty() ? std::nullopt : std::optional(storedEmail)};
        // The caption is built statically from the account, its state and the home folder, with no
        // page loaded.
        QCOMPARE(UsageSettings::caption(account, state, home()), caption);
    }

    void badgeSwitchIsStored()
    {
        QVERIFY(loadPage());
        // The badge switch starts on.
        QVERIFY(m_fixture->find(QStringLiteral("badgeToggle"))->property("isOn").toBool());
        m_fixture->click(m_fixture->find(QStringLiteral("badgeToggle")));
        QVERIFY(!m_fixture->usage->menuBarBadgeEnabled());
        // Turning the switch off sets the monitor's flag and stores false under the badge key in
        // preferences.
        QCOMPARE(m_fixture->preferences.boolValue(UsageMonitor::badgeEnabledKey), std::optional(false));
        QVERIFY(!m_fixture->find(QStringLiteral("badgeToggle"))->property("isOn").toBool());
    }
};

// Runs the test class through the project's own test main.
VARNELO_TEST_MAIN(TestUsageSettings)
#include "tst_usagesettings.moc"
