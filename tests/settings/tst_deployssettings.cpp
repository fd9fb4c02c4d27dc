/*
 * Drives the Deploys settings page, loaded from an inline QML window, against a fresh
 * SettingsFixture and a LocalHttpServer made in init. Checks cover what lands in preferences and
 * the in-memory token store, what is sent to the server, and the status texts, captions, dots and
 * badges shown. Tests pick a platform and set values through DeploysSettings and press
 * saveAndTestButton. They then read a refusal straight away, or wait in statusAfterTest for the
 * running connection test to end. Coolify tests point the page at the local server, whose empty
 * canned answers give a status of 0 deploys running. cleanup destroys the fixture before the
 * server and fails on any QML warning.
 */
#include "settings/DeploysSettings.h"
#include "settings/SettingsFixture.h"
#include "support/KeyboardReach.h"
#include "support/LocalHttpServer.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

namespace {

// The tab fills the window and is found by its objectName "tab"; its settings property exposes the
// page's DeploysSettings.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Settings

Window {
    width: 565
    height: 512
    visible: true

    DeploysSettingsTab {
        objectName: "tab"
        anchors.fill: parent
    }
}
)";

// The token that tests type, pad or paste, then compare with what the token store and the
// Authorization header hold.
const QString kToken = QStringLiteral("cf-secret-token-1234");

} // namespace

// The Deploys page against the real deploy state, the platforms' real clients talking
// to a local server, and the in-memory secret store.
class TestDeploysSettings : public QObject
{
    Q_OBJECT

private:
    // Both are rebuilt for each test function and data row. One test destroys m_server early to
    // leave its address unanswered.
    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<LocalHttpServer> m_server;

    // Fails when the QML does not load or the tab exposes no settings object, so tests can stop
    // with a single QVERIFY.
    bool loadPage()
    {
        if (!m_fixture->load(kHarness))
            return false;
        return settings() != nullptr;
    }
    DeploysSettings *settings() const
    {
        QQuickItem *tab = m_fixture->find(QStringLiteral("tab"));
        return tab ? tab->property("settings").value<DeploysSettings *>() : nullptr;
    }
    QQuickItem *item(const QString &name) const { return m_fixture->find(name); }
    // A platform counts as shown connected when the first connectedDot inside its chip is visible.
    // A missing chip reads as not connected.
    bool dotShown(const QString &platform) const
    {
        QQuickItem *chip = item(QStringLiteral("chip_") + platform);
        return chip && SettingsFixture::findAll(chip, QStringLiteral("connectedDot")).first()->isVisible();
    }
    // Reads the platform's token account under the keychain service name from the fixture's
    // in-memory store; nullopt means nothing is saved.
    std::optional<QString> storedToken(DeployPlatform platform) const
    {
        return m_fixture->secrets.read(QString(KeychainStore::service), DeployPlatforms::tokenAccount(platform));
    }
    // The status line once a running test has ended.
    QString statusAfterTest() const
    {
        // Polls isTesting for up to 20000 ms. On timeout the returned text names the state, so the
        // caller's QCOMPARE shows why it failed.
        DeploysSettings *page = settings();
        if (!QTest::qWaitFor([page] { return !page->isTesting(); }, 20000))
            return QStringLiteral("(still testing)");
        return item(QStringLiteral("statusText"))->property("text").toString();
    }
    // A Coolify server with no deployment running, on the local server.
    void serveEmptyCoolify()
    {
        // Both endpoints answer with an empty JSON array, which the page reports as 0 deploys
        // running.
        m_server->respondJson("GET", QStringLiteral("/api/v1/deployments"), "[]");
        m_server->respondJson("GET", QStringLiteral("/api/v1/applications"), "[]");
    }
    void saveCoolify()
    {
        serveEmptyCoolify();
        DeploysSettings *page = settings();
        page->select(QStringLiteral("coolify"));
        page->setField(m_server->url(QStringLiteral("/")));
        // The token is padded with spaces and a line break to show the save trims it, and the
        // address ends in "/" to show it is stored without it. A failed connection test records a
        // failure in the calling test.
        page->setToken(QStringLiteral("  ") + kToken + QStringLiteral("\n"));
        m_fixture->click(item(QStringLiteral("saveAndTestButton")));
        QCOMPARE(statusAfterTest(), QStringLiteral("Connected · 0 deploys running"));
    }

private Q_SLOTS:
    void initTestCase() { QmlWarnings::install(); }

    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_server = std::make_unique<LocalHttpServer>();
        // A server that did not start listening would make every Coolify request fail, so the test
        // stops here.
        QVERIFY(m_server->isListening());
    }

    // The fixture, and with it the page, goes before the server. Warnings are taken afterwards so
    // that ones raised at teardown count.
    void cleanup()
    {
        m_fixture.reset();
        m_server.reset();
        QVERIFY2(QmlWarnings::take().isEmpty(), "QML warnings");
    }

    void pageOpensOnTheFirstConnectedPlatform_data()
    {
        // Every row saves a Coolify address and caches tokens for the listed platforms, and
        // Cloudflare Pages also needs its account id to count. With nothing connected the page
        // opens on vercel, and a Cloudflare token without its id leaves it there with no dots.
        // With the id, cloudflarePages opens and heroku shows its dot as well.
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("accountId");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("dots");
        QTest::newRow("nothing connected") << QStringList() << QString() << QStringLiteral("vercel") << QStringList();
        QTest::newRow("only Coolify") << QStringList{QStringLiteral("coolify")} << QString()
                                      << QStringLiteral("coolify") << QStringList{QStringLiteral("coolify")};
        QTest::newRow("Cloudflare without its account id")
            << QStringList{QStringLiteral("cloudflarePages")} << QString() << QStringLiteral("vercel") << QStringList();
        QTest::newRow("Cloudflare with its account id")
            << QStringList{QStringLiteral("cloudflarePages"), QStringLiteral("heroku")} << QStringLiteral("abc123")
            << QStringLiteral("cloudflarePages")
            << QStringList{QStringLiteral("cloudflarePages"), QStringLiteral("heroku")};
    }
    void pageOpensOnTheFirstConnectedPlatform()
    {
        QFETCH(QStringList, tokens);
        QFETCH(QString, accountId);
        QFETCH(QString, selected);
        QFETCH(QStringList, dots);
        m_fixture->preferences.setString(QStringLiteral("coolify.baseURL"), QStringLiteral("https://coolify.test"));
        if (!accountId.isEmpty())
            m_fixture->preferences.setString(QStringLiteral("cloudflarePages.accountID"), accountId);
        // Tokens are put straight into the deploy state before load, so the page must pick them up
        // on its first load.
        for (const QString &platform : tokens)
            m_fixture->deploys->setCachedToken(QStringLiteral("token"), *DeployPlatforms::fromStoredValue(platform));
        QVERIFY(loadPage());

        QCOMPARE(settings()->selected(), selected);
        for (DeployPlatform platform : DeployPlatforms::all()) {
            const QString value = DeployPlatforms::storedValue(platform);
            QCOMPARE(dotShown(value), dots.contains(value));
        }
        // The tab's badge dot shows exactly when at least one platform shows its dot.
        QCOMPARE(m_fixture->services->showsBadgeDot(SettingsTab::deploys), !dots.isEmpty());
    }

    void requiredFieldIsCheckedAsItIsStored_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        const QString accountId = QStringLiteral("Account ID is required.");
        // A required field made only of spaces, tabs or line breaks is refused with that field's
        // required message, just as an empty one is.
        QTest::newRow("Cloudflare, empty") << QStringLiteral("cloudflarePages") << QString() << accountId;
        QTest::newRow("Cloudflare, spaces and tabs")
            << QStringLiteral("cloudflarePages") << QStringLiteral(" \t ") << accountId;
        // Stored trimmed of line breaks too, so it would have been stored as absent.
        QTest::newRow("Cloudflare, a line break")
            << QStringLiteral("cloudflarePages") << QStringLiteral("\n") << accountId;
        QTest::newRow("Coolify, line breaks and a tab")
            << QStringLiteral("coolify") << QStringLiteral("\r\n\t") << QStringLiteral("Coolify URL is required.");
    }
    void requiredFieldIsCheckedAsItIsStored()
    {
        QFETCH(QString, platform);
        QFETCH(QString, field);
        QFETCH(QString, message);
        QVERIFY(loadPage());
        DeploysSettings *page = settings();
        page->select(platform);
        page->setField(field);
        page->setToken(kToken);
        // The spy starts before the click so that any deploysDidChange from the save would be
        // counted.
        QSignalSpy changes(&m_fixture->changes, &ChangeNotifications::deploysDidChange);
        m_fixture->click(item(QStringLiteral("saveAndTestButton")));

        // The refusal comes straight from the click, with no connection test started, and the
        // typed token stays in the page.
        QCOMPARE(item(QStringLiteral("statusText"))->property("text").toString(), message);
        QCOMPARE(page->statusKind(), QStringLiteral("failure"));
        QVERIFY(!page->isTesting());
        // Nothing stored, nothing tested.
        const DeployPlatform chosen = *DeployPlatforms::fromStoredValue(platform);
        QCOMPARE(storedToken(chosen), std::nullopt);
        QCOMPARE(m_fixture->preferences.stringValue(*DeployPlatforms::fieldDefaultsKey(chosen)), std::nullopt);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(page->token(), kToken);
    }

    void coolifyAddressTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("saveMessage");
        const QString warning = QStringLiteral("\u26A0\uFE0E Your token is sent unencrypted on this network.");
        const QString insecure = QStringLiteral(
            "Use https for Coolify. Plain http is only allowed for localhost, .local and private network addresses.");
        // https gets no caption and saves. Plain http to a public host, in any letter case, or to
        // the rows marked public or octal, is refused on save and shows no caption. Private
        // addresses and .local hosts get the unencrypted warning and save. The last row cannot be
        // read as an address.
        QTest::newRow("https") << QStringLiteral("https://coolify.example.com") << QString() << QString();
        // A plain-http address the save refuses sends no token, so nothing warns of one.
        QTest::newRow("plain http, public host")
            << QStringLiteral("http://coolify.example.com") << QString() << insecure;
        QTest::newRow("plain http in capitals, public host")
            << QStringLiteral("HTTP://coolify.example.com") << QString() << insecure;
        QTest::newRow("plain http, public address") << QStringLiteral("http://203.0.113.7") << QString() << insecure;
        QTest::newRow("plain http, private address in octal")
            << QStringLiteral("http://010.0.0.1") << QString() << insecure;
        QTest::newRow("plain http, private address")
            << QStringLiteral("http://192.168.1.20:8000") << warning << QString();
        QTest::newRow("plain http, .local host") << QStringLiteral("http://coolify.local") << warning << QString();
        QTest::newRow("no address") << QStringLiteral("https://exa mple:port") << QString()
                                    << QStringLiteral("That doesn't look like a Coolify URL — try "
                                                      "https://coolify.example.com.");
    }
    void coolifyAddressTexts()
    {
        QFETCH(QString, field);
        QFETCH(QString, caption);
        QFETCH(QString, saveMessage);
        QVERIFY(loadPage());
        DeploysSettings *page = settings();
        page->select(QStringLiteral("coolify"));
        // The caption starts empty once Coolify is picked and follows each setField at once,
        // before any save.
        QCOMPARE(page->fieldCaption(), QString());
        page->setField(field);
        QCOMPARE(page->fieldCaption(), caption);
        m_fixture->click(item(QStringLiteral("saveAndTestButton")));
        // An empty saveMessage means the address is stored and a test runs. With no token saved,
        // that test ends with the add-your-token sentence.
        if (saveMessage.isEmpty()) {
            // Stored; the test then finds no token.
            QCOMPARE(statusAfterTest(), QStringLiteral("Add your Coolify token in Settings."));
            QVERIFY(m_fixture->preferences.stringValue(QStringLiteral("coolify.baseURL")).has_value());
        } else {
            // When refused, the status shows the sentence, coolify.baseURL stays unset and the
            // field keeps what was typed.
            QCOMPARE(item(QStringLiteral("statusText"))->property("text").toString(), saveMessage);
            QCOMPARE(m_fixture->preferences.stringValue(QStringLiteral("coolify.baseURL")), std::nullopt);
            QCOMPARE(page->field(), field);
        }
    }

    // A token or a field pasted in is stored and sent whole, or refused with a sentence
    // that says why, storing and sending nothing; it is never cut to fit. "length" is the
    // pasted value's length; the Coolify rows paste the token, the others the field.
    void aPastedValueIsKeptWholeOrRefused_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("refusal");
        const QString coolify = QStringLiteral("coolify");
        const QString vercel = QStringLiteral("vercel");
        const QString cloudflare = QStringLiteral("cloudflarePages");
        // Rows at a limit are accepted, and rows one over it or far past it are refused. Tokens
        // and fields have separate limits, each named in its refusal.
        QTest::newRow("token, the longest") << coolify << int(DeployPlatforms::tokenLimit) << QString();
        QTest::newRow("token, one over") << coolify << int(DeployPlatforms::tokenLimit) + 1
                                         << QStringLiteral("The token is too long (over 16384 characters).");
        QTest::newRow("token, 40,000") << coolify << 40000
                                       << QStringLiteral("The token is too long (over 16384 characters).");
        QTest::newRow("team ID, the longest") << vercel << int(DeployPlatforms::fieldLimit) << QString();
        QTest::newRow("team ID, one over") << vercel << int(DeployPlatforms::fieldLimit) + 1
                                           << QStringLiteral("Team ID is too long (over 4096 characters).");
        QTest::newRow("account ID, 40,000")
            << cloudflare << 40000 << QStringLiteral("Account ID is too long (over 4096 characters).");
    }
    void aPastedValueIsKeptWholeOrRefused()
    {
        QFETCH(QString, platform);
        QFETCH(int, length);
        QFETCH(QString, refusal);
        QVERIFY(loadPage());
        DeploysSettings *page = settings();
        page->select(platform);
        // Coolify rows paste the token and point the field at the local server so the accepted
        // case can connect. The other rows set kToken so that only the field's length decides.
        const bool pastesToken = platform == QLatin1String("coolify");
        const QString value(length, QLatin1Char('t'));
        if (pastesToken) {
            serveEmptyCoolify();
            page->setField(m_server->url(QStringLiteral("/")));
        } else {
            page->setToken(kToken);
        }
        QQuickItem *input = item(pastesToken ? QStringLiteral("tokenInput") : QStringLiteral("fieldInput"));
        QVERIFY(input);
        // The input must hold focus before the Paste shortcut goes to the window, so the clipboard
        // text enters that field as a user's paste would.
        QMetaObject::invokeMethod(input, "forceActiveFocus");
        QTRY_VERIFY(input->hasActiveFocus());
        QGuiApplication::clipboard()->setText(value);
        QTest::keySequence(m_fixture->window.get(), QKeySequence::Paste);
        // Created after the paste, so only notifications from the save are counted.
        QSignalSpy changes(&m_fixture->changes, &ChangeNotifications::deploysDidChange);
        m_fixture->click(item(QStringLiteral("saveAndTestButton")));

        const DeployPlatform chosen = *DeployPlatforms::fromStoredValue(platform);
        // A refusal stores nothing, sends no request to the server and emits no deploysDidChange.
        if (!refusal.isEmpty()) {
            QCOMPARE(item(QStringLiteral("statusText"))->property("text").toString(), refusal);
            QCOMPARE(page->statusKind(), QStringLiteral("failure"));
            QVERIFY(!page->isTesting());
            QCOMPARE(storedToken(chosen), std::nullopt);
            QCOMPARE(m_fixture->preferences.stringValue(*DeployPlatforms::fieldDefaultsKey(chosen)), std::nullopt);
            QCOMPARE(changes.count(), 0);
            QCOMPARE(m_server->requestCount(), 0);
            return;
        }
        // When accepted, a Coolify token arrives whole in the store and after "Bearer " in the
        // Authorization header. A field is stored whole under its defaults key beside kToken.
        if (pastesToken) {
            QCOMPARE(statusAfterTest(), QStringLiteral("Connected · 0 deploys running"));
            QCOMPARE(storedToken(chosen), std::optional(value));
            QCOMPARE(m_server->lastRequest().header("Authorization"), QByteArray("Bearer ") + value.toUtf8());
        } else {
            QCOMPARE(storedToken(chosen), std::optional(kToken));
            QCOMPARE(m_fixture->preferences.stringValue(*DeployPlatforms::fieldDefaultsKey(chosen)),
                     std::optional(value));
        }
    }

    // The warning that plain http brings comes and goes under the address without moving
    // the fields: the token field the pointer is heading for stays where it was.
    void theHttpWarningMovesNoField()
    {
        QVERIFY(loadPage());
        DeploysSettings *page = settings();
        page->select(QStringLiteral("coolify"));
        QQuickItem *address = item(QStringLiteral("fieldInput"));
        QQuickItem *token = item(QStringLiteral("tokenInput"));
        QVERIFY(address && token);
        // Layout is allowed to settle before scene positions are recorded, and again after each
        // change, so a caption that pushed the fields would show up as moved coordinates.
        QVERIFY(QQuickTest::qWaitForPolish(m_fixture->window.get()));
        const QPointF addressAt = address->mapToScene(QPointF(0, 0));
        const QPointF tokenAt = token->mapToScene(QPointF(0, 0));

        m_fixture->click(address);
        QTRY_VERIFY(address->hasActiveFocus());
        // Sent key by key to the window, so the text goes through the focused address input.
        for (const char key : QByteArrayLiteral("http://coolify.local"))
            QTest::keyClick(m_fixture->window.get(), key);
        QCOMPARE(page->field(), QStringLiteral("http://coolify.local"));
        QVERIFY(page->fieldCaption().contains(QStringLiteral("unencrypted")));
        QVERIFY(QQuickTest::qWaitForPolish(m_fixture->window.get()));
        QCOMPARE(address->mapToScene(QPointF(0, 0)), addressAt);
        QCOMPARE(token->mapToScene(QPointF(0, 0)), tokenAt);

        // Back to https: the warning goes, and still nothing moves.
        page->setField(QStringLiteral("https://coolify.example.com"));
        // Setting an https address from code clears the caption, and the token field must still
        // sit where it first was.
        QCOMPARE(page->fieldCaption(), QString());
        QVERIFY(QQuickTest::qWaitForPolish(m_fixture->window.get()));
        QCOMPARE(token->mapToScene(QPointF(0, 0)), tokenAt);
    }

    void saveAndTestAgainstTheServer()
    {
        QVERIFY(loadPage());
        // No badge dot before anything is saved.
        QVERIFY(!m_fixture->services->showsBadgeDot(SettingsTab::deploys));
        saveCoolify();

        DeploysSettings *page = settings();
        // The token went to the secret store trimmed, and to the server as typed there.
        QCOMPARE(storedToken(DeployPlatform::coolify), std::optional(kToken));
        // The header carries the trimmed token, not the padded text that saveCoolify typed.
        QCOMPARE(m_server->lastRequest().header("Authorization"), QByteArray("Bearer ") + kToken.toUtf8());
        QVERIFY(m_server->requestCount() >= 1);
        // The field shows the address as stored, without the trailing "/".
        QCOMPARE(page->field(), m_server->url(QString()));
        // The field reads url(QString()), the address without the "/" that was typed. After
        // saving, the token input is cleared and hidden and replaced by the saved badge and a
        // remove button. The chip dot may appear later, hence QTRY.
        QCOMPARE(page->token(), QString());
        QVERIFY(item(QStringLiteral("savedTokenBadge"))->isVisible());
        QVERIFY(item(QStringLiteral("removeTokenButton"))->isVisible());
        QVERIFY(!item(QStringLiteral("tokenInput"))->isVisible());
        QTRY_VERIFY(dotShown(QStringLiteral("coolify")));
        QVERIFY(m_fixture->services->showsBadgeDot(SettingsTab::deploys));
    }

    // Offline, the test says which platform it could not reach and why, in a sentence.
    void saveAndTestWithoutAnAnswerNamesThePlatform()
    {
        QVERIFY(loadPage());
        const QString address = m_server->url(QStringLiteral("/"));
        // Destroying the server after taking its address leaves nothing listening there, so the
        // connection is refused and the status names Coolify and the reason.
        m_server.reset(); // nothing listens there any more
        DeploysSettings *page = settings();
        page->select(QStringLiteral("coolify"));
        page->setField(address);
        page->setToken(kToken);
        m_fixture->click(item(QStringLiteral("saveAndTestButton")));
        QCOMPARE(statusAfterTest(), QStringLiteral("Couldn't reach Coolify: the server refused the connection."));
    }

    void replaceThenCancelKeepsTheSavedToken()
    {
        QVERIFY(loadPage());
        saveCoolify();
        DeploysSettings *page = settings();
        m_fixture->click(item(QStringLiteral("replaceButton")));
        QVERIFY(item(QStringLiteral("tokenInput"))->isVisible());
        QVERIFY(item(QStringLiteral("cancelReplaceButton"))->isVisible());
        // Text typed while replacing is dropped by cancel, and the saved token and its badge
        // remain.
        page->setToken(QStringLiteral("half typed"));
        m_fixture->click(item(QStringLiteral("cancelReplaceButton")));
        QVERIFY(item(QStringLiteral("savedTokenBadge"))->isVisible());
        QCOMPARE(page->token(), QString());
        QCOMPARE(storedToken(DeployPlatform::coolify), std::optional(kToken));
    }

    void removeTokenReportsTheDelete_data()
    {
        // With inStore false, the token is deleted from the in-memory store before the click. With
        // deleteFails true, the store's removal fails.
        QTest::addColumn<bool>("inStore");
        QTest::addColumn<bool>("deleteFails");
        QTest::newRow("saved") << true << false;
        // Already gone from the keychain: removed all the same.
        QTest::newRow("not found") << false << false;
        QTest::newRow("the keychain refuses") << true << true;
    }
    void removeTokenReportsTheDelete()
    {
        QFETCH(bool, inStore);
        QFETCH(bool, deleteFails);
        QVERIFY(loadPage());
        saveCoolify();
        // The qualified call runs InMemorySecretStore's own remove without virtual dispatch, so
        // the page's later removal finds nothing saved.
        if (!inStore)
            m_fixture->secrets.InMemorySecretStore::remove(QString(KeychainStore::service),
                                                           DeployPlatforms::tokenAccount(DeployPlatform::coolify));
        m_fixture->secrets.removeFails = deleteFails;
        // Kept so that the address can be checked to survive removal of the token.
        const QString address = *m_fixture->preferences.stringValue(QStringLiteral("coolify.baseURL"));
        DeploysSettings *page = settings();
        m_fixture->click(item(QStringLiteral("removeTokenButton")));

        // A failed delete reports failure with a sentence that starts with the fixed text. The
        // token stays in the store and in the deploy state, along with its badge and dot.
        if (deleteFails) {
            QCOMPARE(page->statusKind(), QStringLiteral("failure"));
            QVERIFY2(page->statusMessage().startsWith(QStringLiteral("The token could not be removed.")),
                     qPrintable(page->statusMessage()));
            QCOMPARE(storedToken(DeployPlatform::coolify), std::optional(kToken));
            QCOMPARE(m_fixture->deploys->token(DeployPlatform::coolify), std::optional(kToken));
            QVERIFY(item(QStringLiteral("savedTokenBadge"))->isVisible());
            QVERIFY(dotShown(QStringLiteral("coolify")));
            return;
        }
        // A token that was already missing is handled like a successful delete: no status, an
        // empty account list, the token input back, and the dot and badge gone.
        QCOMPARE(page->statusKind(), QString());
        QVERIFY(!item(QStringLiteral("statusLine"))->isVisible());
        // Nothing left in the keychain layer, and the page shows the empty entry.
        QCOMPARE(storedToken(DeployPlatform::coolify), std::nullopt);
        QVERIFY(m_fixture->secrets.accounts(QString(KeychainStore::service)).isEmpty());
        QCOMPARE(m_fixture->deploys->token(DeployPlatform::coolify), std::nullopt);
        QVERIFY(item(QStringLiteral("tokenInput"))->isVisible());
        QVERIFY(!item(QStringLiteral("removeTokenButton"))->isVisible());
        QTRY_VERIFY(!dotShown(QStringLiteral("coolify")));
        QVERIFY(!m_fixture->services->showsBadgeDot(SettingsTab::deploys));
        // The address stays.
        QCOMPARE(m_fixture->preferences.stringValue(QStringLiteral("coolify.baseURL")), std::optional(address));
    }

    void anotherChipDropsWhatWasTyped()
    {
        // vercel's team id is saved before load, so the page opens showing it, captioned Optional.
        m_fixture->preferences.setString(QStringLiteral("vercel.teamID"), QStringLiteral("team_stored"));
        QVERIFY(loadPage());
        DeploysSettings *page = settings();
        QCOMPARE(page->field(), QStringLiteral("team_stored"));
        QCOMPARE(page->fieldCaption(), QStringLiteral("Optional"));
        page->setField(QStringLiteral("team_typed"));
        page->setToken(QStringLiteral("typed"));
        // Switching chips discards the typed field and token. netlify has no field, and back on
        // vercel the saved team id shows again, not the typed one.
        m_fixture->click(item(QStringLiteral("chip_netlify")));
        QCOMPARE(page->selected(), QStringLiteral("netlify"));
        QVERIFY(!page->hasField());
        QCOMPARE(page->token(), QString());
        m_fixture->click(item(QStringLiteral("chip_vercel")));
        QCOMPARE(page->field(), QStringLiteral("team_stored"));
        QCOMPARE(page->token(), QString());
    }

    // Tab reaches every platform chip and "Replace"; each shows its ring, and Space,
    // Return or Enter does what a click does.
    void theKeyboardPicksChipsAndReplaces_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("a chip by Space") << QStringLiteral("chip_netlify") << Qt::Key_Space << QStringLiteral("netlify")
                                         << false;
        QTest::newRow("a chip by Return")
            << QStringLiteral("chip_heroku") << Qt::Key_Return << QStringLiteral("heroku") << false;
        QTest::newRow("a chip by Enter") << QStringLiteral("chip_vercel") << Qt::Key_Enter << QStringLiteral("vercel")
                                         << false;
        QTest::newRow("Replace by Space")
            << QStringLiteral("replaceButton") << Qt::Key_Space << QStringLiteral("coolify") << true;
        QTest::newRow("Replace by Return")
            << QStringLiteral("replaceButton") << Qt::Key_Return << QStringLiteral("coolify") << true;
    }
    void theKeyboardPicksChipsAndReplaces()
    {
        QFETCH(QString, control);
        QFETCH(Qt::Key, key);
        QFETCH(QString, selected);
        QFETCH(bool, replacing);
        // Coolify connected: the page opens on it with its saved token's badge.
        m_fixture->preferences.setString(QStringLiteral("coolify.baseURL"), QStringLiteral("https://coolify.test"));
        // A Coolify address and a cached token make Coolify connected, so the page opens on it
        // with the saved badge and replaceButton. cancelReplaceButton stays hidden until Replace
        // is used.
        m_fixture->deploys->setCachedToken(QStringLiteral("token"), DeployPlatform::coolify);
        QVERIFY(loadPage());
        QCOMPARE(settings()->selected(), QStringLiteral("coolify"));
        QVERIFY(!item(QStringLiteral("cancelReplaceButton"))->isVisible());
        QQuickItem *target = item(control);
        QVERIFY(!focusRingShown(target));
        QVERIFY(tabTo(m_fixture->window.get(), target));
        QVERIFY(focusRingShown(target));

        // A key on a chip selects that platform. On Replace it keeps Coolify selected and shows
        // cancelReplaceButton.
        QTest::keyClick(m_fixture->window.get(), key);
        QCOMPARE(settings()->selected(), selected);
        QCOMPARE(item(QStringLiteral("cancelReplaceButton"))->isVisible(), replacing);
    }
};

VARNELO_TEST_MAIN(TestDeploysSettings)
#include "tst_deployssettings.moc"
