/*
 * Drives the NetworkDetailView QML item inside a small window harness, backed by a fake network
 * platform, a fake clock and a local HTTP server that answers the public-address request. init()
 * builds the server, platform, clock and NetworkState in that order. Each test may refresh the
 * state first, then calls makeDetail() to load the harness bound to that state. Tests read the
 * view back through objectName lookups in the visual tree, comparing segment selection and enabled
 * flags, where the highlight sits, and the text of the applying and error lines. The fake
 * platform's gate holds or releases work. cleanup() drops the window and engine, fails on any
 * collected QML warning, and then releases the state and the fakes.
 */
#include "panel/ViewSingletons.h"
#include "platform/NetworkError.h"
#include "platform/Preferences.h"
#include "support/FakeClock.h"
#include "support/FakeNetworkPlatform.h"
#include "support/LocalHttpServer.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/NetworkState.h"

#include <QColor>
#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <utility>

namespace {

// Upper bound in milliseconds for waits on asynchronous work such as refreshes and DNS changes; a
// wait that runs past it fails the test.
constexpr int hangLimitMs = 20000;

// When the fake platform reports this pair, the state ends up with the google provider, as the
// first table row expects.
const QStringList googleServers = {QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")};
const QStringList cloudflareServers = {QStringLiteral("1.1.1.1"), QStringLiteral("1.0.0.1")};

// The detail as the status strip places it under the cards.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Look
import Varnelo.Panel

Window {
    id: window

    required property QtObject network

    width: 360
    height: 400
    visible: true
    color: Theme.panelGround

    NetworkDetailView {
        objectName: "detail"
        x: 12
        y: 12
        width: 336
        network: window.network
    }
}
)";

} // namespace

// m_singletons lives as long as the test object, while everything else is rebuilt per slot. The
// endpoint preference written in init() is therefore removed in cleanup() to keep slots
// independent.
class TestNetworkDetailView : public QObject
{
    Q_OBJECT

private:
    // Before any engine: what the views' singletons hand out.
    ViewSingletons m_singletons;
    // Its url is stored under the state's endpoint key before the state is built, so the state's
    // public-address request reaches this server.
    std::unique_ptr<LocalHttpServer> m_server;
    // The same pointer is handed to NetworkState, so tests steer servers, failingStep, error and
    // the gate after the state exists.
    std::shared_ptr<FakeNetworkPlatform> m_platform;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<NetworkState> m_network;
    // The window's items come from this engine, so cleanup() resets m_window before m_engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Non-owning pointer into m_window's tree; cleanup() clears it when the window goes.
    QQuickItem *m_detail = nullptr;
    std::shared_ptr<TaskOutcome<void>> m_pending;
    // Filled by the engine's warnings handler installed in makeDetail(); cleanup() fails the test
    // if it is not empty.
    QStringList m_warnings;

    // Must run after init(), and after any refresh a test wants the view to see at load, because
    // m_network is passed as the window's required initial property. A failing QVERIFY here
    // returns only from this helper, leaving m_detail possibly null.
    void makeDetail()
    {
        m_engine = std::make_unique<QQmlEngine>();
        // Any warning of the harness or the view fails the test (checked in cleanup()).
        connect(m_engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                m_warnings.append(warning.toString());
        });
        QQmlComponent component(m_engine.get());
        // The URL only names the inline QML for error messages and relative resolution; nothing is
        // read from it.
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/tst_networkdetailview/Harness.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // network is a required property of the Window, so it has to be supplied at creation or
        // creation fails.
        QObject *created = component.createWithInitialProperties(
            {{QStringLiteral("network"), QVariant::fromValue<QObject *>(m_network.get())}});
        QVERIFY2(created, qPrintable(component.errorString()));
        // The harness root is a Window, so the cast yields the window, which m_window then owns.
        m_window.reset(qobject_cast<QQuickWindow *>(created));
        QVERIFY(m_window);
        // Waits until the window is exposed, so geometry and scene positions used for clicks and
        // highlight checks are settled.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_detail = m_window->findChild<QQuickItem *>(QStringLiteral("detail"));
        QVERIFY(m_detail);
    }

    // Blocks until the state's refresh task reports finished, or fails after hangLimitMs. Tests
    // call it before makeDetail() so the view loads with a known provider.
    void refresh()
    {
        const auto run = startTask(m_network->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
    }

    // Searched through the visual tree, which also holds the items a Repeater made.
    static QQuickItem *find(QQuickItem *under, const QString &name)
    {
        // Depth-first, so a child's whole subtree is searched before its later siblings, and the
        // first match in that order wins when names repeat.
        for (QQuickItem *child : under->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    // Every lookup starts at m_detail, so makeDetail() must have succeeded first.
    QQuickItem *item(const QString &name) const { return find(m_detail, name); }
    // Segment items are named "provider-" plus the provider key, e.g. provider-cloudflare.
    QQuickItem *segment(const QString &provider) const { return item(QStringLiteral("provider-") + provider); }
    QQuickItem *refreshButton() const { return item(QStringLiteral("refreshButton")); }

    // The visible text of a line under the header, or none while it is hidden.
    std::optional<QString> lineText(const QString &name) const
    {
        QQuickItem *line = item(name);
        // A line that does not exist also yields nullopt, the same as one whose isShown is false.
        if (!line || !line->property("isShown").toBool())
            return std::nullopt;
        return line->property("displayedText").toString();
    }

    // Where the selection highlight has settled: the provider under it, or "" when hidden.
    QString highlighted() const
    {
        QQuickItem *highlight = item(QStringLiteral("selectionHighlight"));
        // Below 0.99 opacity the highlight counts as hidden, so a fade still in progress reads as
        // "" and QTRY callers keep waiting.
        if (highlight->opacity() < 0.99)
            return QString();
        for (const QString &provider :
             {QStringLiteral("google"), QStringLiteral("cloudflare"), QStringLiteral("systemDefault")}) {
            QQuickItem *button = segment(provider);
            const QPointF buttonAt = button->mapToScene(QPointF(0, 0));
            const QPointF highlightAt = highlight->mapToScene(QPointF(0, 0));
            // A match needs both the scene x and the width within half a pixel of the segment's,
            // so a highlight still sliding between segments matches none.
            if (qAbs(buttonAt.x() - highlightAt.x()) < 0.5 && qAbs(button->width() - highlight->width()) < 0.5)
                return provider;
        }
        // Visible but over no segment, e.g. mid-slide; kept distinct from "" so it never equals an
        // expected provider or the hidden state.
        return QStringLiteral("?");
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        const QPointF centre(target->width() / 2, target->height() / 2);
        // The centre is mapped from the item's own coordinates into the window's scene and rounded
        // to whole pixels for the click.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
    }

    // Segment states as "provider:selected/enabled" for each provider in order.
    QStringList segmentStates() const
    {
        QStringList states;
        for (const QString &provider :
             {QStringLiteral("google"), QStringLiteral("cloudflare"), QStringLiteral("systemDefault")}) {
            QQuickItem *button = segment(provider);
            // Example: a selected but disabled google segment gives "google:selected/disabled",
            // and an unselected enabled one gives "google:-/enabled".
            states.append(QStringLiteral("%1:%2/%3")
                              .arg(provider, button->property("isSelected").toBool() ? "selected" : "-",
                                   button->isEnabled() ? "enabled" : "disabled"));
        }
        return states;
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets a new server on its own port, whose url then replaces the stored
        // endpoint.
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        m_singletons.preferences.setString(NetworkState::kPublicAddressEndpointKey, m_server->url());
        // Answers GET / with a plain-text address followed by a newline.
        m_server->respond("GET", QStringLiteral("/"), 200, "203.0.113.7\n", {{"Content-Type", "text/plain"}});
        m_platform = std::make_shared<FakeNetworkPlatform>();
        m_clock = std::make_unique<FakeClock>();
        // The state keeps the clock and preferences by reference, so both must outlive it;
        // cleanup() resets m_network before m_clock, and the preferences live in m_singletons.
        m_network = std::make_unique<NetworkState>(m_platform, *m_clock, m_singletons.preferences);
    }

    void cleanup()
    {
        if (m_pending) {
            m_platform->gate.open();
            QTRY_VERIFY_WITH_TIMEOUT(m_pending->finished, hangLimitMs);
            m_pending.reset();
        }
        // The window goes before its engine, and both go before the state the view is bound to.
        m_window.reset();
        m_engine.reset();
        m_detail = nullptr;
        // std::exchange empties the list before the check, so the next test starts without this
        // test's warnings.
        const QStringList warnings = std::exchange(m_warnings, {});
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        m_network.reset();
        m_clock.reset();
        m_platform.reset();
        m_server.reset();
        // Restores the long-lived preferences to their state before init().
        m_singletons.preferences.remove(NetworkState::kPublicAddressEndpointKey);
    }

    void highlightFollowsTheActiveProvider_data()
    {
        // Columns: whether to refresh before loading, what servers the platform reports, which
        // provider should be highlighted ("" when hidden), and the expected segment states. The
        // active segment is selected and disabled, so it cannot be chosen again.
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<QStringList>("servers");
        QTest::addColumn<QString>("highlighted");
        QTest::addColumn<QStringList>("states");

        QTest::newRow("google") << true << googleServers << "google"
                                << QStringList{"google:selected/disabled", "cloudflare:-/enabled",
                                               "systemDefault:-/enabled"};
        QTest::newRow("cloudflare") << true << cloudflareServers << "cloudflare"
                                    << QStringList{"google:-/enabled", "cloudflare:selected/disabled",
                                                   "systemDefault:-/enabled"};
        QTest::newRow("network's own") << true << QStringList() << "systemDefault"
                                       << QStringList{"google:-/enabled", "cloudflare:-/enabled",
                                                      "systemDefault:selected/disabled"};
        // An address matching no offered provider leaves every segment unselected and the
        // highlight hidden.
        QTest::newRow("custom is never offered")
            << true << QStringList{QStringLiteral("9.9.9.9")} << ""
            << QStringList{"google:-/enabled", "cloudflare:-/enabled", "systemDefault:-/enabled"};
        // Without a refresh the state knows no provider yet, so nothing is selected or
        // highlighted.
        QTest::newRow("not read yet") << false << QStringList() << ""
                                      << QStringList{"google:-/enabled", "cloudflare:-/enabled",
                                                     "systemDefault:-/enabled"};
    }
    void highlightFollowsTheActiveProvider()
    {
        QFETCH(bool, refreshed);
        QFETCH(QStringList, servers);
        QFETCH(QString, highlighted);
        QFETCH(QStringList, states);

        m_platform->servers = servers;
        // The refresh has to finish before makeDetail(), so the view's first binding already sees
        // the provider.
        if (refreshed)
            refresh();
        makeDetail();
        QCOMPARE(segmentStates(), states);
        // QTRY because the highlight may still be fading in or moving after load.
        QTRY_COMPARE(this->highlighted(), highlighted);
        // The selected segment's label is semibold and primary, the others regular.
        for (const QString &provider :
             {QStringLiteral("google"), QStringLiteral("cloudflare"), QStringLiteral("systemDefault")}) {
            QQuickItem *label = segment(provider)->property("contentItem").value<QQuickItem *>();
            QVERIFY(label);
            // When the expected highlight is "", every label must be Normal weight.
            QCOMPARE(label->property("font").value<QFont>().weight(),
                     provider == highlighted ? QFont::DemiBold : QFont::Normal);
        }
        // With no change in progress and no failure, neither the progress line nor the error line
        // shows.
        QVERIFY(!lineText(QStringLiteral("applyingLine")));
        QVERIFY(!lineText(QStringLiteral("errorLine")));
    }

    void labelsAndHelpTexts()
    {
        makeDetail();
        // Each tuple holds the provider key, the segment's visible label and its helpText.
        const QList<std::tuple<QString, QString, QString>> expected = {
            {QStringLiteral("google"), QStringLiteral("Google"), QStringLiteral("Use Google DNS")},
            {QStringLiteral("cloudflare"), QStringLiteral("Cloudflare"), QStringLiteral("Use Cloudflare DNS")},
            {QStringLiteral("systemDefault"), QStringLiteral("Default"),
             QStringLiteral("Restore DNS supplied by this network")},
        };
        for (const auto &[provider, label, help] : expected) {
            QQuickItem *text = segment(provider)->property("contentItem").value<QQuickItem *>();
            QCOMPARE(text->property("text").toString(), label);
            QCOMPARE(segment(provider)->property("helpText").toString(), help);
        }
        QCOMPARE(refreshButton()->property("helpText").toString(),
                 QStringLiteral("Refresh local and global IP addresses"));
    }

    // A change asks the state for the provider, shows its progress and locks every segment
    // but not the refresh; on success the highlight moves and the progress line goes.
    void choosingAProviderAppliesIt()
    {
        m_platform->servers = googleServers;
        refresh();
        makeDetail();
        QTRY_COMPARE(highlighted(), QStringLiteral("google"));
        // calls is cleared so the later check sees only the change's own calls.
        m_platform->calls.clear();
        // With the gate shut, the platform's work waits, so the in-progress state can be
        // inspected.
        m_platform->gate.isOpen = false;

        click(segment(QStringLiteral("cloudflare")));
        // The pending provider is recorded on the click itself, before any platform work runs.
        QCOMPARE(m_network->applyingProvider(), std::optional(DNSProvider::cloudflare));
        QTRY_COMPARE(lineText(QStringLiteral("applyingLine")), std::optional(QStringLiteral("Applying Cloudflare…")));
        // During the change the old provider stays selected, while every segment is disabled.
        QCOMPARE(segmentStates(),
                 (QStringList{"google:selected/disabled", "cloudflare:-/disabled", "systemDefault:-/disabled"}));
        QVERIFY(refreshButton()->isEnabled());
        QCOMPARE(highlighted(), QStringLiteral("google"));

        m_platform->gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(m_network->applyingProvider(), std::nullopt, hangLimitMs);
        QVERIFY(m_platform->calls.contains(QStringLiteral("set Wi-Fi [1.1.1.1 1.0.0.1]")));
        QTRY_COMPARE(highlighted(), QStringLiteral("cloudflare"));
        // Checks isVisible rather than lineText, so the line must actually have left the screen.
        QTRY_VERIFY(!item(QStringLiteral("applyingLine"))->isVisible());
        QCOMPARE(segmentStates(),
                 (QStringList{"google:-/enabled", "cloudflare:selected/disabled", "systemDefault:-/enabled"}));
    }

    void choosingDefaultRemovesTheServers()
    {
        m_platform->servers = cloudflareServers;
        refresh();
        makeDetail();
        m_platform->calls.clear();
        click(segment(QStringLiteral("systemDefault")));
        QTRY_COMPARE_WITH_TIMEOUT(m_network->activeProvider(), std::optional(DNSProvider::systemDefault), hangLimitMs);
        // Choosing the default writes an empty server list for the service.
        QVERIFY(m_platform->calls.contains(QStringLiteral("set Wi-Fi []")));
        QTRY_COMPARE(highlighted(), QStringLiteral("systemDefault"));
    }

    // A failed change shows its message verbatim in red, as plain text, and keeps the
    // old provider highlighted.
    void aFailedChangeShowsItsMessage_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("message");
        // A cancelled change has its own message, without the "Couldn't update DNS settings"
        // prefix.
        QTest::newRow("cancelled") << "cancel"
                                   << "DNS change cancelled.";
        // Markup must come back character for character inside the message; together with the
        // PlainText check below, this shows it is not rendered.
        QTest::newRow("markup stays text")
            << "<b>not</b> permitted <a href=\"x\">here</a>"
            << "Couldn't update DNS settings: <b>not</b> permitted <a href=\"x\">here</a>";
    }
    void aFailedChangeShowsItsMessage()
    {
        QFETCH(QString, detail);
        QFETCH(QString, message);

        m_platform->servers = googleServers;
        refresh();
        makeDetail();
        // failingStep names the platform step that throws error; "set" makes the server write
        // fail.
        m_platform->failingStep = QStringLiteral("set");
        m_platform->error = detail == QLatin1String("cancel")
                                ? std::make_exception_ptr(DNSChangeCancelled())
                                : std::make_exception_ptr(NetworkError::dnsUpdateFailed(detail));

        click(segment(QStringLiteral("cloudflare")));
        QTRY_COMPARE_WITH_TIMEOUT(lineText(QStringLiteral("errorLine")), std::optional(message), hangLimitMs);
        // value(0) gives null when the line has no children, which the next QVERIFY catches.
        QQuickItem *text = item(QStringLiteral("errorLine"))->childItems().value(0);
        QVERIFY(text);
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(text->property("color").value<QColor>(), QColor::fromRgbF(1, 69 / 255.f, 58 / 255.f));
        QTRY_VERIFY(!lineText(QStringLiteral("applyingLine")));
        // After the failure the old selection and highlight remain, and the segments other than
        // the selected one unlock.
        QCOMPARE(highlighted(), QStringLiteral("google"));
        QCOMPARE(segmentStates(),
                 (QStringList{"google:selected/disabled", "cloudflare:-/enabled", "systemDefault:-/enabled"}));
    }

    // A long message wraps onto more lines and the card grows to hold it.
    void aLongMessageWrapsAndTheCardGrows()
    {
        m_platform->servers = googleServers;
        refresh();
        makeDetail();
        // Height taken before any error line exists, so the growth can be measured.
        const qreal before = m_detail->implicitHeight();
        m_platform->failingStep = QStringLiteral("set");
        m_platform->error = std::make_exception_ptr(NetworkError::dnsUpdateFailed(
            QStringLiteral("the connection profile is managed by the system administrator and cannot be changed "
                           "from this account without further rights being granted first")));
        click(segment(QStringLiteral("cloudflare")));
        QTRY_VERIFY_WITH_TIMEOUT(lineText(QStringLiteral("errorLine")).has_value(), hangLimitMs);
        QQuickItem *text = item(QStringLiteral("errorLine"))->childItems().value(0);
        QVERIFY(text);
        QVERIFY(text->property("lineCount").toInt() > 1);
        QVERIFY(text->width() <= m_detail->width());
        // The expected growth is 6 plus the text's implicit height. For example, a 40-high message
        // takes a 200-high detail to 246.
        QTRY_COMPARE(m_detail->implicitHeight(), before + 6 + text->implicitHeight());
    }

    // The arrow turns while a refresh runs; segments and the button are locked meanwhile.
    void refreshSpinsOnlyWhileRefreshing()
    {
        m_platform->servers = googleServers;
        refresh();
        makeDetail();
        QQuickItem *button = refreshButton();
        // The refresh button exposes its icon item through the spinner property.
        QQuickItem *icon = button->property("spinner").value<QQuickItem *>();
        QVERIFY(icon);
        QVERIFY(!icon->property("isTurning").toBool());
        // Holding the gate keeps the refresh running, so the turning and locked state can be seen.
        m_platform->gate.isOpen = false;

        click(button);
        QVERIFY(m_network->isRefreshing());
        QVERIFY(icon->property("isTurning").toBool());
        QVERIFY(!button->isEnabled());
        QCOMPARE(segmentStates(),
                 (QStringList{"google:selected/disabled", "cloudflare:-/disabled", "systemDefault:-/disabled"}));
        // Rotation above zero shows the animation has actually started, not just the flag.
        QTRY_VERIFY(icon->rotation() > 0);

        m_platform->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!m_network->isRefreshing(), hangLimitMs);
        QTRY_VERIFY(!icon->property("isTurning").toBool());
        // The button unlocks once the refresh ends.
        QVERIFY(button->isEnabled());
        // The arrow finishes its turn and comes to rest upright.
        QTRY_COMPARE(std::fmod(icon->rotation(), 360.0), 0.0);
    }

    // A failed refresh shows its message and drops the highlight with the provider.
    void aFailedRefreshShowsItsMessage()
    {
        m_platform->servers = googleServers;
        refresh();
        makeDetail();
        QTRY_COMPARE(highlighted(), QStringLiteral("google"));
        // A failing "dns" step makes the DNS read throw dnsStatusUnavailable during the refresh.
        m_platform->failingStep = QStringLiteral("dns");
        m_platform->error = std::make_exception_ptr(NetworkError(NetworkError::Kind::dnsStatusUnavailable));

        click(refreshButton());
        QTRY_COMPARE_WITH_TIMEOUT(lineText(QStringLiteral("errorLine")),
                                  std::optional(QStringLiteral("Couldn't read the current DNS settings.")),
                                  hangLimitMs);
        // The provider is dropped with the failure, so the highlight hides and no segment stays
        // selected.
        QTRY_COMPARE(highlighted(), QString());
        QCOMPARE(segmentStates(), (QStringList{"google:-/enabled", "cloudflare:-/enabled", "systemDefault:-/enabled"}));

        // The next good refresh clears the line.
        m_platform->failingStep.clear();
        // With failingStep cleared, the same googleServers are read successfully.
        click(refreshButton());
        QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("errorLine"))->isVisible(), hangLimitMs);
        QTRY_COMPARE(highlighted(), QStringLiteral("google"));
    }

    // A machine that cannot switch DNS offers no providers that must fail: the row says
    // why, and no error line shows. Once switching works, the providers come back.
    void withoutDnsSwitchingTheRowSaysSoAndOffersNoProviders()
    {
        // The "service" step throwing dnsSwitchingUnavailable is shown in the row's own text, not
        // in the error line.
        m_platform->failingStep = QStringLiteral("service");
        m_platform->error = std::make_exception_ptr(NetworkError(NetworkError::Kind::dnsSwitchingUnavailable));
        refresh();
        makeDetail();
        QQuickItem *text = item(QStringLiteral("dnsUnavailableText"));
        QVERIFY(text);
        QVERIFY(text->isVisible());
        QCOMPARE(text->property("text").toString(), QStringLiteral("DNS switching needs NetworkManager."));
        // Not cut short in the card's width.
        QVERIFY(!text->property("truncated").toBool());
        for (const QString &provider :
             {QStringLiteral("google"), QStringLiteral("cloudflare"), QStringLiteral("systemDefault")})
            QVERIFY2(!segment(provider)->isVisible(), qPrintable(provider));
        // Unlike the other failures, this one leaves the error line hidden.
        QCOMPARE(lineText(QStringLiteral("errorLine")), std::nullopt);
        // Refresh stays available, so switching can be checked again.
        QVERIFY(refreshButton()->isVisible());

        m_platform->failingStep.clear();
        m_platform->servers = googleServers;
        click(refreshButton());
        QTRY_VERIFY_WITH_TIMEOUT(segment(QStringLiteral("google"))->isVisible(), hangLimitMs);
        // The text item found earlier is the same item, and it is now hidden.
        QVERIFY(!text->isVisible());
        QTRY_COMPARE(highlighted(), QStringLiteral("google"));
    }
};

VARNELO_TEST_MAIN(TestNetworkDetailView)
#include "tst_networkdetailview.moc"
