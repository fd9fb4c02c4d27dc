#include "CodesViewsFixture.h"
#include "codes/icons/Favicon.h"
#include "codes/icons/FaviconStore.h"
#include "codes/model/ImportReviewModel.h"
#include "codes/model/ProtobufWriter.h"
#include "codes/model/TOTP.h"
#include "codes/views/CodeFormat.h"
#include "codes/views/CodeList.h"
#include "codes/views/CodesTabState.h"
#include "codes/views/DeleteConfirmation.h"
#include "codes/views/ServicePalette.h"
#include "codes/views/SiteIconSource.h"
#include "platform/KeychainError.h"
#include "platform/WindowCaptureExclusion.h"
#include "support/KeyboardReach.h"
#include "support/ShownText.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtMath>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

// The views' modules are linked statically; this registers their C++ types with every engine.
Q_IMPORT_QML_PLUGIN(Varnelo_CodesPlugin)

using namespace std::chrono_literals;

namespace {

const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Core
import Varnelo.Codes

Window {
    id: window

    required property PanelPresence presence

    width: 360
    height: 760
    visible: true
    color: "#121212"

    CodesTabView {
        objectName: "tab"
        width: 360
        presence: window.presence
    }
}
)";

// Fails the running test on any QML warning (a binding loop, a type error, a bad import).
QtMessageHandler g_previousHandler = nullptr;
QStringList g_qmlWarnings;

void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String("loop")) ||
                                 message.contains(QLatin1String(".qml"))))
        g_qmlWarnings.append(message);
    g_previousHandler(type, context, message);
}

OTPAccount makeAccount(const QString &issuer, const QString &name, const QByteArray &secret = "12345678901234567890")
{
    OTPAccount account;
    account.id = QUuid::createUuid();
    account.secret = secret;
    account.issuer = issuer;
    account.accountName = name;
    account.createdAt = OTPAccount::newCreationDate();
    return account;
}

// "Site 0000" … with "user0" …: `count` accounts that sort in the order they were made,
// their numbers padded to `width` digits.
QList<OTPAccount> numberedAccounts(int count, int width)
{
    QList<OTPAccount> accounts;
    for (int index = 0; index < count; ++index)
        accounts.append(makeAccount(QStringLiteral("Site %1").arg(index, width, 10, QLatin1Char('0')),
                                    QStringLiteral("user%1").arg(index)));
    return accounts;
}

QByteArray migrationEntry(const QByteArray &key, const QString &label)
{
    return ProtobufWriter().bytesField(1, key).textField(2, label).varintField(6, 2).bytes();
}

// A one-QR-code authenticator export holding time-based accounts with these labels.
QString migrationExport(const QStringList &labels)
{
    ProtobufWriter payload;
    for (const QString &label : labels)
        payload.bytesField(1, migrationEntry(label.toUtf8() + "-key", label));
    payload.varintField(3, 1).varintField(4, 0).varintField(5, 7);
    return payload.migrationUri();
}

// What a screen reader is told an item is called.
QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

} // namespace

class TestCodesViews : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CodesViewsFixture> m_fixture;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_tab;
    QPointer<CodesTabState> m_state;
    // Site icons, for the tests that ask for them: every site's /favicon.ico is a small
    // PNG, and the hosts asked for are counted.
    bool m_withSiteIcons = false;
    QTemporaryDir m_iconCache;
    QStringList m_iconHosts;
    std::unique_ptr<FaviconStore> m_icons;

    void makeView(bool syncing = false)
    {
        m_window.reset();
        m_engine.reset();
        SiteIconSource::provide(nullptr, nullptr, nullptr);
        m_icons.reset();
        m_fixture = std::make_unique<CodesViewsFixture>(syncing);
        m_engine = std::make_unique<QQmlEngine>();
        if (m_withSiteIcons) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage icon(16, 16, QImage::Format_ARGB32);
            icon.fill(Qt::red);
            icon.save(&buffer, "PNG");
            FaviconStore::Fetch fetch = [this, png](QUrl url, qint64) -> QCoro::Task<QByteArray> {
                if (url.path() == QLatin1String("/"))
                    m_iconHosts.append(url.host());
                co_return url.path() == QLatin1String("/favicon.ico") ? png : QByteArray("<html></html>");
            };
            Preferences &preferences = m_fixture->preferences;
            m_icons = std::make_unique<FaviconStore>(
                m_iconCache.path(), fetch, [&preferences] { return Favicon::siteIconsEnabled(preferences); },
                m_fixture->clock);
            SiteIconSource::provide(m_icons.get(), &m_fixture->store, &m_fixture->preferences);
            m_engine->addImageProvider(SiteIconSource::providerName, new FaviconImageProvider(*m_icons));
        }
        QQmlComponent component(m_engine.get());
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/tst_codesviews/Harness.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *object = component.createWithInitialProperties(
            {{QStringLiteral("presence"), QVariant::fromValue<QObject *>(&m_fixture->presence)}});
        QVERIFY2(object, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(object));
        QVERIFY(m_window);
        m_tab = m_window->findChild<QQuickItem *>(QStringLiteral("tab"));
        QVERIFY(m_tab);
        m_state = m_tab->property("tabState").value<CodesTabState *>();
        QVERIFY(m_state);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The code a row of `account` shows now, before it is grouped.
    [[nodiscard]] QString currentCode(const OTPAccount &account) const
    {
        return TOTP::code(account.secret, m_fixture->clock.now(), account.algorithm, account.digits, account.period);
    }

    // A view already past the first-run explainer, unlocked, holding `accounts`. The clock
    // is set first: jumping it later would make the store's idle lock overdue.
    void makeUnlockedView(const QList<OTPAccount> &accounts, bool syncing = false, QDateTime now = {})
    {
        makeView(syncing);
        if (QTest::currentTestFailed())
            return;
        if (now.isValid())
            m_fixture->clock.setNow(now);
        m_fixture->preferences.setBool(CodesTabState::firstRunSeenKey, true);
        m_state->unlock();
        QTRY_COMPARE(m_fixture->store.loadState(), CodesStore::LoadState::loaded);
        if (!accounts.isEmpty())
            m_fixture->store.add(accounts);
    }

    // Every item under `parent` in the visual tree, depth first, popups' items included.
    static void collect(QQuickItem *parent, QList<QQuickItem *> &items)
    {
        for (QQuickItem *child : parent->childItems()) {
            items.append(child);
            collect(child, items);
        }
    }

    QList<QQuickItem *> visualItems() const
    {
        QList<QQuickItem *> items;
        if (m_window)
            collect(m_window->contentItem(), items);
        return items;
    }

    // The first object of that name: in the visual tree (where Repeater delegates live),
    // else among the window's objects (non-visual ones such as the list's model).
    template <typename T = QQuickItem> T *item(const QString &objectName) const
    {
        for (QQuickItem *found : visualItems()) {
            if (found->objectName() == objectName) {
                if (auto *typed = qobject_cast<T *>(found))
                    return typed;
            }
        }
        return m_window ? m_window->findChild<T *>(objectName) : nullptr;
    }

    // The items of that name that are shown (Repeater delegates on their way out are not).
    QList<QQuickItem *> shown(const QString &objectName) const
    {
        QList<QQuickItem *> items;
        for (QQuickItem *found : visualItems()) {
            if (found->objectName() == objectName && found->isVisible())
                items.append(found);
        }
        return items;
    }

    void click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton)
    {
        QVERIFY(target);
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        // Positioners place their children when the window polishes, before the next frame.
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QTest::mouseClick(m_window.get(), button, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    // Replaces a text field's text by typing, as a user would.
    void retype(QQuickItem *field, const QString &text)
    {
        QVERIFY(field);
        QMetaObject::invokeMethod(field, "forceActiveFocus");
        QTRY_VERIFY(field->hasActiveFocus());
        QMetaObject::invokeMethod(field, "selectAll");
        QTest::keyClick(m_window.get(), Qt::Key_Backspace);
        if (!text.isEmpty())
            typeText(text);
    }

    // Types into whatever has the focus, one key at a time.
    void typeText(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(m_window.get(), c.toLatin1());
    }

    // The context menu item of that row (a menu closed before keeps its items, hidden).
    void chooseFromMenu(QQuickItem *row, const QString &itemName)
    {
        click(row, Qt::RightButton);
        QList<QQuickItem *> choices;
        QTRY_COMPARE((choices = shown(itemName)).size(), 1);
        click(choices.constFirst());
    }

private Q_SLOTS:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(collectQmlWarnings); }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        SiteIconSource::provide(nullptr, nullptr, nullptr);
        m_icons.reset();
        m_withSiteIcons = false;
        m_iconHosts.clear();
        m_fixture.reset();
        const QStringList warnings = std::exchange(g_qmlWarnings, {});
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // The explainer names where the codes are: the tray where a tray holds the status
    // item, the status strip where it stands alone; never a menu bar.
    void theExplainerSaysWhereTheCodesAre_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("heading");
        QTest::newRow("tray") << int(StatusItemHome::Place::tray) << QStringLiteral("2FA codes, right in your tray");
        QTest::newRow("strip at the top right")
            << int(StatusItemHome::Place::stripAtTopRight) << QStringLiteral("2FA codes, right in the status strip");
        QTest::newRow("strip window") << int(StatusItemHome::Place::stripWindow)
                                      << QStringLiteral("2FA codes, right in the status strip");
    }
    void theExplainerSaysWhereTheCodesAre()
    {
        QFETCH(int, place);
        QFETCH(QString, heading);
        makeView();
        QCOMPARE(m_state->screen(), QStringLiteral("firstRun"));
        m_fixture->statusItemHome.setPlace(StatusItemHome::Place(place));
        QQuickItem *root = item(QStringLiteral("gotItButton"))->window()->contentItem();
        QCOMPARE(textsShowing(root, QStringLiteral("2FA codes")), QStringList{heading});
    }

    void screensFollowTheLoadStateThenFlowThenEditThenEmptyThenList()
    {
        makeView();
        QStringList screens{m_state->screen()};
        connect(m_state, &CodesTabState::screenChanged, this, [&] { screens.append(m_state->screen()); });
        QCOMPARE(m_state->screen(), QStringLiteral("firstRun"));

        // "Got it" records the explainer as seen and leaves the codes locked.
        click(item(QStringLiteral("gotItButton")));
        QTRY_COMPARE(m_state->screen(), QStringLiteral("locked"));
        QCOMPARE(m_fixture->preferences.boolValue(CodesTabState::firstRunSeenKey), std::optional(true));
        QCOMPARE(m_fixture->unlocker.reasons.size(), 0);

        // A failed unlock shows its message under the button.
        m_fixture->unlocker.results.append(UnlockResult::failure(QStringLiteral("Password check failed")));
        click(item(QStringLiteral("messageButton")));
        QTRY_COMPARE(item(QStringLiteral("messageFootnote"))->property("text").toString(),
                     QStringLiteral("Password check failed"));
        QVERIFY(item(QStringLiteral("messageFootnote"))->isVisible());

        click(item(QStringLiteral("messageButton")));
        QTRY_COMPARE(m_state->screen(), QStringLiteral("empty"));
        QVERIFY(screens.contains(QStringLiteral("loading")));

        const OTPAccount account = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        m_fixture->store.add({account});
        QCOMPARE(m_state->screen(), QStringLiteral("list"));

        m_state->beginEditing(account.id.toString());
        QCOMPARE(m_state->screen(), QStringLiteral("edit"));
        QVERIFY(m_state->draft());

        // Any add-account screen ends editing; without an import model the review shows nothing.
        m_state->setAddScreen(QStringLiteral("importReview"));
        QCOMPARE(m_state->screen(), QStringLiteral("add"));
        QTRY_VERIFY(!m_state->draft());
        QTRY_VERIFY(!item(QStringLiteral("codesScreen"))->property("item").value<QObject *>());
        m_state->setAddScreen(QString());
        QCOMPARE(m_state->screen(), QStringLiteral("list"));

        // Locking while editing ends editing and closes the flow; the next unlock lands on the list.
        QSignalSpy closeFlow(m_state, &CodesTabState::addFlowCloseRequested);
        m_state->beginEditing(account.id.toString());
        m_fixture->store.lock();
        QCOMPARE(m_state->screen(), QStringLiteral("locked"));
        QCOMPARE(closeFlow.count(), 1);
        m_state->unlock();
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));

        // A failed read shows its text; Retry reads again.
        m_fixture->store.lock();
        m_fixture->vault->failNextLoad(std::make_exception_ptr(std::runtime_error("unreadable")));
        m_state->unlock();
        QTRY_COMPARE(m_state->screen(), QStringLiteral("failed"));
        QCOMPARE(item(QStringLiteral("messageTitle"))->property("text").toString(), CodesStore::loadFailureText);
        QVERIFY(!item(QStringLiteral("messageFootnote"))->isVisible());
        click(item(QStringLiteral("messageButton")));
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
    }

    // Items of the keyring that could not be read are left out of the list, and the tab
    // says how many, over the list or the empty screen alike.
    void theTabSaysHowManyItemsCouldNotBeRead_data()
    {
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<bool>("withAccounts");
        QTest::addColumn<QStringList>("shown");
        const QString one = QStringLiteral("1 item in your login keyring couldn't be read");
        const QString three = QStringLiteral("3 items in your login keyring couldn't be read");
        QTest::newRow("none, over the list") << 0 << true << QStringList();
        QTest::newRow("one, over the list") << 1 << true << QStringList{one};
        QTest::newRow("three, over the list") << 3 << true << QStringList{three};
        QTest::newRow("three, over the empty screen") << 3 << false << QStringList{three};
    }
    void theTabSaysHowManyItemsCouldNotBeRead()
    {
        QFETCH(int, unreadable);
        QFETCH(bool, withAccounts);
        QFETCH(QStringList, shown);
        makeView();
        m_fixture->vault->unreadable = unreadable;
        m_fixture->preferences.setBool(CodesTabState::firstRunSeenKey, true);
        m_state->unlock();
        QTRY_COMPARE(m_fixture->store.loadState(), CodesStore::LoadState::loaded);
        if (withAccounts)
            m_fixture->store.add({makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"))});
        QTRY_COMPARE(m_state->screen(), withAccounts ? QStringLiteral("list") : QStringLiteral("empty"));

        QTRY_COMPARE(textsShowing(m_tab, QStringLiteral("couldn't be read")), shown);
        // Locked, nothing is read, so nothing is said.
        m_fixture->store.lock();
        QTRY_COMPARE(textsShowing(m_tab, QStringLiteral("couldn't be read")), QStringList());
    }

    // The failure screen says what to do beside the failure: the keyring's own sentence
    // when it knows the cause, else the general advice; once Retry reads, neither is left.
    void theFailureScreenSaysWhatToDo_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("advice");
        const QString noService = QStringLiteral("There is no Secret Service to keep passwords in. Install the "
                                                 "gnome-keyring package, or start the Secret Service you use, then "
                                                 "try again.");
        QTest::newRow("the keyring knows the cause") << 0 << noService;
        QTest::newRow("the keyring does not say") << 1 << CodesStore::loadFailureAdviceText;
        QTest::newRow("not the keyring's failure") << 2 << CodesStore::loadFailureAdviceText;
    }
    void theFailureScreenSaysWhatToDo()
    {
        QFETCH(int, failure);
        QFETCH(QString, advice);
        makeView();
        m_fixture->preferences.setBool(CodesTabState::firstRunSeenKey, true);
        m_fixture->vault->save(makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada")));
        const std::exception_ptr error =
            failure == 0   ? std::make_exception_ptr(KeychainError(QStringLiteral("load"), 39, advice, advice))
            : failure == 1 ? std::make_exception_ptr(KeychainError(QStringLiteral("load"), 2,
                                                                   QStringLiteral("The default keyring is locked.")))
                           : std::make_exception_ptr(std::runtime_error("unreadable"));
        m_fixture->vault->failNextLoad(error);

        m_state->unlock();

        QTRY_COMPARE(m_state->screen(), QStringLiteral("failed"));
        QCOMPARE(item(QStringLiteral("messageTitle"))->property("text").toString(), CodesStore::loadFailureText);
        QQuickItem *message = item(QStringLiteral("messageText"));
        QVERIFY(message);
        QTRY_VERIFY(message->isVisible());
        QCOMPARE(message->property("text").toString(), advice);
        QCOMPARE(item(QStringLiteral("messageButton"))->property("text").toString(), QStringLiteral("Retry"));

        click(item(QStringLiteral("messageButton")));
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
        QCOMPARE(m_fixture->store.loadFailureAdvice(), QString());
    }

    void screensFadeInAsTheyChange_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("layout spring") << false;
        QTest::newRow("reduce motion") << true;
    }
    void screensFadeInAsTheyChange()
    {
        QFETCH(bool, reduceMotion);
        const OTPAccount account = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        makeUnlockedView({account});
        m_fixture->reduceMotion.setOn(reduceMotion);
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
        QQuickItem *screen = item(QStringLiteral("codesScreen"));
        QVERIFY(screen);
        auto reveal = [screen] { return screen->property("reveal").toDouble(); };
        auto leaving = [screen] { return screen->property("leaving").toDouble(); };
        QTRY_COMPARE(reveal(), 1.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));

        // Into the edit screen and back out: the new screen comes in while the old one,
        // as it was drawn, goes.
        m_state->beginEditing(account.id.toString());
        QCOMPARE(m_state->screen(), QStringLiteral("edit"));
        QVERIFY(reveal() < 0.5);
        QVERIFY(leaving() > 0.5);
        QQuickItem *picture = item(QStringLiteral("leavingScreen"));
        QVERIFY(picture && picture->isVisible());
        QVERIFY(picture->height() > 0);
        QTRY_COMPARE(reveal(), 1.0);
        QTRY_COMPARE(leaving(), 0.0);
        QVERIFY(!picture->isVisible());
        m_state->endEditing();
        QCOMPARE(m_state->screen(), QStringLiteral("list"));
        QVERIFY(reveal() < 0.5);
        QVERIFY(leaving() > 0.5);
        QTRY_COMPARE(reveal(), 1.0);
        QTRY_COMPARE(leaving(), 0.0);
    }

    void retryDoesNothingWhileLockedOrLoading()
    {
        makeView();
        m_state->retry();
        QCOMPARE(m_fixture->unlocker.reasons.size(), 0);
        QCOMPARE(m_fixture->store.loadState(), CodesStore::LoadState::locked);
    }

    // A lock throws the list and its rows away, and the script engine lets go of what it
    // kept of them then, not only once its heap fills: otherwise every lock and unlock would
    // leave their remains behind, for as many locks as the engine's heap takes to fill.
    void aLockLetsTheEngineDropWhatTheListLeft()
    {
        QList<OTPAccount> accounts;
        for (int index = 0; index < 20; ++index)
            accounts.append(makeAccount(QStringLiteral("Site %1").arg(index), QStringLiteral("user%1").arg(index)));
        makeUnlockedView(accounts);
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
        // An object only the script engine holds, as the rows' remains are: it goes when
        // the engine collects its garbage, and then only.
        QPointer<QObject> remains = new QObject;
        QJSValue held = m_engine->newQObject(remains.data());
        held = QJSValue();
        QCoreApplication::processEvents();
        QVERIFY(remains);

        m_fixture->store.lock();
        QTRY_COMPARE(m_state->screen(), QStringLiteral("locked"));
        QTRY_VERIFY(!remains);
    }

    void searchFiltersAndSaysNoMatches()
    {
        makeUnlockedView({makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada")),
                          makeAccount(QStringLiteral("Google"), QStringLiteral("bob")),
                          makeAccount(QStringLiteral("Stripe"), QStringLiteral("carol")),
                          makeAccount(QStringLiteral("AWS"), QStringLiteral("dan"))});
        auto *list = item<CodeList>(QStringLiteral("codeList"));
        QVERIFY(list);
        QCOMPARE(list->count(), 4);
        QVERIFY(!item(QStringLiteral("searchField"))->isVisible());
        // Without the field, Ctrl+F goes nowhere.
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!item(QStringLiteral("searchInput"))->hasActiveFocus());

        m_fixture->store.add({makeAccount(QStringLiteral("Cloudflare"), QStringLiteral("eve"))});
        QTRY_VERIFY(item(QStringLiteral("searchField"))->isVisible());
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(item(QStringLiteral("searchInput"))->hasActiveFocus());

        typeText(QStringLiteral(" GIT "));
        QCOMPARE(m_fixture->store.searchText(), QStringLiteral(" GIT "));
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->data(list->index(0), CodeList::displayNameRole).toString(), QStringLiteral("GitHub"));
        QVERIFY(!item(QStringLiteral("noMatches"))->isVisible());

        m_fixture->store.setSearchText(QStringLiteral("zzz"));
        QCOMPARE(list->count(), 0);
        QTRY_VERIFY(item(QStringLiteral("noMatches"))->isVisible());
        QVERIFY(item(QStringLiteral("searchField"))->isVisible());

        // The clear button empties the search and brings every account back.
        click(item(QStringLiteral("clearSearchButton")));
        QCOMPARE(m_fixture->store.searchText(), QString());
        QCOMPARE(list->count(), 5);
        QVERIFY(!item(QStringLiteral("noMatches"))->isVisible());

        // Locking forgets the search.
        m_fixture->store.setSearchText(QStringLiteral("   "));
        QCOMPARE(list->count(), 5);
        m_fixture->store.lock();
        QCOMPARE(m_fixture->store.searchText(), QString());
    }

    // Tab reaches the search field before the rows it narrows, then each row in turn with
    // its ring whole inside the list that clips them; Backtab goes back the same way.
    void tabReachesTheSearchThenEveryRowWithItsRingWhole()
    {
        QList<OTPAccount> accounts;
        for (int index = 0; index < 5; ++index)
            accounts.append(makeAccount(QStringLiteral("Site %1").arg(index), QStringLiteral("user")));
        makeUnlockedView(accounts);
        QQuickItem *input = item(QStringLiteral("searchInput"));
        QTRY_VERIFY(item(QStringLiteral("searchField"))->isVisible());
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QQuickItem *field = item(QStringLiteral("searchField"));
        QVERIFY(!focusRingShown(field));
        QVERIFY(tabTo(m_window.get(), input));
        QVERIFY(focusRingWhole(field));
        for (int index = 0; index < 5; ++index) {
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
            QQuickItem *focused = m_window->activeFocusItem();
            QVERIFY(focused);
            QCOMPARE(focused->objectName(), QStringLiteral("codeRow"));
            QCOMPARE(focused->property("index").toInt(), index);
            QVERIFY2(focusRingWhole(focused), qPrintable(QStringLiteral("row %1's ring is cut").arg(index)));
        }
        for (int index = 0; index < 5; ++index)
            QTest::keyClick(m_window.get(), Qt::Key_Backtab);
        QTRY_VERIFY(input->hasActiveFocus());
    }

    void listScrollsFromSevenRows()
    {
        QList<OTPAccount> accounts;
        for (int index = 0; index < 6; ++index)
            accounts.append(makeAccount(QStringLiteral("Site %1").arg(index), QStringLiteral("user")));
        makeUnlockedView(accounts);
        auto *scroller = item(QStringLiteral("rowScroller"));
        QVERIFY(scroller);
        QTRY_VERIFY(scroller->height() > 0);
        QVERIFY(scroller->height() < 477);

        m_fixture->store.add({makeAccount(QStringLiteral("Site 6"), QStringLiteral("user"))});
        QTRY_COMPARE(item(QStringLiteral("rowScroller"))->height(), 477.0);
    }

    // Every change of the filtered accounts (a search typed and deleted, a pin that moves
    // an account up, an edit, a removal, an add) leaves the rows in the store's order,
    // with no reset: the rows that stay keep their delegates.
    void theListChangesRowByRowAndKeepsTheRowsThatStay()
    {
        QList<OTPAccount> accounts;
        for (int index = 0; index < 40; ++index) {
            const QString issuer = index % 4 == 0 ? QStringLiteral("GitHub %1").arg(index)
                                                  : QStringLiteral("Site %1").arg(index, 2, 10, QLatin1Char('0'));
            accounts.append(makeAccount(issuer, QStringLiteral("user%1").arg(index)));
        }
        makeUnlockedView(accounts);
        auto *list = item<CodeList>(QStringLiteral("codeList"));
        QVERIFY(list);
        QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(list, &QAbstractItemModel::modelReset);
        QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(list, &QAbstractItemModel::rowsMoved);
        const auto rowsMatchTheStore = [&] {
            QStringList shownNames;
            for (int row = 0; row < list->rowCount(); ++row)
                shownNames.append(list->data(list->index(row), CodeList::displayNameRole).toString());
            QStringList storeNames;
            for (const OTPAccount &account : m_fixture->store.filteredAccounts())
                storeNames.append(account.displayName());
            return shownNames == storeNames;
        };
        QVERIFY(rowsMatchTheStore());
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QQuickItem *view = item(QStringLiteral("rowScroller"));
        const auto rowAt = [view](int index) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
            return row;
        };
        const QString firstName = list->data(list->index(0), CodeList::displayNameRole).toString();
        QVERIFY(firstName.startsWith(QStringLiteral("GitHub")));
        QPointer<QQuickItem> firstRow = rowAt(0);
        QVERIFY(firstRow);
        QCOMPARE(firstRow->property("displayName").toString(), firstName);

        // Typed one key at a time, then deleted: rows go and come back, the first row stays.
        click(item(QStringLiteral("searchField")));
        QTRY_VERIFY(item(QStringLiteral("searchInput"))->hasActiveFocus());
        typeText(QStringLiteral("git"));
        QCOMPARE(list->count(), 10);
        QVERIFY(rowsMatchTheStore());
        QVERIFY(removed.count() > 0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QCOMPARE(rowAt(0), firstRow.data());
        for (int key = 0; key < 3; ++key)
            QTest::keyClick(m_window.get(), Qt::Key_Backspace);
        QCOMPARE(list->count(), 40);
        QVERIFY(rowsMatchTheStore());
        QVERIFY(inserted.count() > 0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QCOMPARE(rowAt(0), firstRow.data());
        QCOMPARE(firstRow->property("displayName").toString(), firstName);

        // A pin moves the account to the top; an edit, a removal and an add change their row only.
        const OTPAccount last = m_fixture->store.filteredAccounts().constLast();
        m_state->togglePin(last.id.toString());
        QVERIFY(rowsMatchTheStore());
        QCOMPARE(list->data(list->index(0), CodeList::isPinnedRole).toBool(), true);
        QVERIFY(moved.count() > 0);
        OTPAccount renamed = m_fixture->store.filteredAccounts().at(5);
        renamed.nickname = QStringLiteral("Renamed");
        m_fixture->store.update(renamed);
        QVERIFY(rowsMatchTheStore());
        m_fixture->store.remove(m_fixture->store.filteredAccounts().at(7).id);
        QVERIFY(rowsMatchTheStore());
        m_fixture->store.add({makeAccount(QStringLiteral("Aardvark"), QStringLiteral("new"))});
        QVERIFY(rowsMatchTheStore());
        QCOMPARE(list->count(), 40);

        // A search that matches nothing takes every row; clearing it brings them all back.
        m_fixture->store.setSearchText(QStringLiteral("zzz"));
        QCOMPARE(list->count(), 0);
        m_fixture->store.setSearchText(QString());
        QCOMPARE(list->count(), 40);
        QVERIFY(rowsMatchTheStore());
        QCOMPARE(resets.count(), 0);
    }

    // The rows the list uses now, by index (a row scrolled away waits, hidden, to be reused).
    QList<QQuickItem *> rowsInUse() const
    {
        QList<QQuickItem *> rows;
        QQuickItem *view = item(QStringLiteral("rowScroller"));
        auto *list = item<CodeList>(QStringLiteral("codeList"));
        for (int index = 0; view && list && index < list->count(); ++index) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
            if (row)
                rows.append(row);
        }
        return rows;
    }

    static QRectF sceneRect(QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // An unlock into 1,300 stored accounts lists them all, in display order, and makes
    // the codes of the rows in sight: only those move on with the ticks, and a row far
    // down shows its own current code once it comes into sight.
    void aLongListAppearsWithTheCodesOfTheRowsInSight()
    {
        // Stored in the reverse of their display order, each with its own key.
        const int total = 1300;
        makeView();
        for (int index = 0; index < total; ++index) {
            const int shownAt = total - 1 - index;
            m_fixture->vault->save(makeAccount(QStringLiteral("Site %1").arg(shownAt, 4, 10, QLatin1Char('0')),
                                               QStringLiteral("user%1").arg(shownAt),
                                               QByteArray::number(shownAt).rightJustified(20, 'k')));
        }
        // Ten seconds into a period.
        m_fixture->clock.setNow(QDateTime::fromSecsSinceEpoch(1'800'000'010LL - 1'800'000'010LL % 30 + 10, Qt::UTC));
        m_fixture->presence.setVisible(true);
        m_fixture->preferences.setBool(CodesTabState::firstRunSeenKey, true);
        m_state->unlock();
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
        auto *list = item<CodeList>(QStringLiteral("codeList"));
        QVERIFY(list);
        QQuickItem *view = item(QStringLiteral("rowScroller"));
        QTRY_COMPARE(view->height(), 477.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));

        const QList<OTPAccount> &stored = m_fixture->store.accounts();
        QCOMPARE(stored.size(), total);
        QCOMPARE(list->count(), total);
        for (int row = 0; row < total; ++row) {
            const QModelIndex at = list->index(row);
            QCOMPARE(list->data(at, CodeList::displayNameRole).toString(),
                     QStringLiteral("Site %1").arg(row, 4, 10, QLatin1Char('0')));
            QCOMPARE(list->data(at, CodeList::accountIdRole).toString(),
                     stored.at(row).id.toString(QUuid::WithoutBraces));
        }

        // A tick moves the rows in sight, not the whole list.
        const auto inSight = [this] {
            QList<QQuickItem *> rows = rowsInUse();
            const QRectF frame = sceneRect(item(QStringLiteral("rowScroller")));
            rows.removeIf([&frame](QQuickItem *row) { return !sceneRect(row).intersects(frame); });
            return rows;
        };
        QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
        m_fixture->clock.advance(1s);
        QSet<int> moved;
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            const QModelIndex from = signal.at(0).toModelIndex();
            const QModelIndex to = signal.at(1).toModelIndex();
            for (int row = from.row(); row <= to.row(); ++row)
                moved.insert(row);
        }
        const QList<QQuickItem *> shownRows = inSight();
        QVERIFY(shownRows.size() >= 7);
        for (QQuickItem *row : shownRows) {
            QVERIFY(moved.contains(row->property("index").toInt()));
            QCOMPARE(
                row->findChild<QQuickItem *>(QStringLiteral("countdownRing"))->property("secondsRemaining").toInt(),
                19);
        }
        QVERIFY2(moved.size() <= 16, qPrintable(QString::number(moved.size())));

        // Into the next period, then to the end of the list: the last rows show the codes
        // of now, made as they come into sight.
        m_fixture->clock.advance(20s);
        view->setProperty("contentY", view->property("contentHeight").toReal() - view->height());
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        const QList<QQuickItem *> lastRows = inSight();
        QVERIFY(!lastRows.isEmpty());
        QCOMPARE(lastRows.constLast()->property("index").toInt(), total - 1);
        for (QQuickItem *row : lastRows) {
            const OTPAccount &account = stored.at(row->property("index").toInt());
            QCOMPARE(row->property("groupedCode").toString(), CodeFormat::grouped(currentCode(account)));
            QCOMPARE(row->property("secondsRemaining").toInt(), 29);
        }
        // And a row never shown answers with its code of now too.
        QCOMPARE(list->data(list->index(total / 2), CodeList::codeRole).toString(), currentCode(stored.at(total / 2)));
    }

    // With a thousand accounts only the rows in the list's frame are made, and scrolling
    // reuses them; Tab still goes from row to row in the list's order, scrolling each
    // into sight, and leaves the list after its last row.
    void aLongListMakesOnlyTheRowsInSight()
    {
        const QList<OTPAccount> accounts = numberedAccounts(1000, 4);
        makeUnlockedView(accounts);
        QQuickItem *view = item(QStringLiteral("rowScroller"));
        QTRY_COMPARE(view->height(), 477.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        const auto made = [this] {
            int rows = 0;
            for (QQuickItem *found : visualItems())
                rows += found->objectName() == QLatin1String("codeRow") ? 1 : 0;
            return rows;
        };
        const QRectF frame = sceneRect(view);
        // A row with its spacing is 74 pt: seven rows and a part fill the 477 pt frame.
        QList<QQuickItem *> rows = rowsInUse();
        QVERIFY2(rows.size() >= 7 && rows.size() <= 8, qPrintable(QString::number(rows.size())));
        for (QQuickItem *row : std::as_const(rows))
            QVERIFY(sceneRect(row).intersects(frame));
        QCOMPARE(made(), rows.size());

        // Five hundred rows down, the same few rows stand for other accounts.
        view->setProperty("contentY", 37'000);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        rows = rowsInUse();
        QVERIFY(rows.size() >= 7 && rows.size() <= 8);
        QCOMPARE(rows.constFirst()->property("displayName").toString(), QStringLiteral("Site 0500"));
        for (QQuickItem *row : std::as_const(rows))
            QVERIFY(sceneRect(row).intersects(frame));
        QVERIFY2(made() <= 16, qPrintable(QString::number(made())));
        view->setProperty("contentY", 0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));

        // A search typed and deleted makes and drops rows out of order; Tab keeps the list's.
        auto *input = item(QStringLiteral("searchInput"));
        click(item(QStringLiteral("searchField")));
        QTRY_VERIFY(input->hasActiveFocus());
        typeText(QStringLiteral("site 00"));
        for (int key = 0; key < 7; ++key)
            QTest::keyClick(m_window.get(), Qt::Key_Backspace);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QQuickItem *first = rowsInUse().constFirst();
        QCOMPARE(first->property("index").toInt(), 0);
        QVERIFY(tabTo(m_window.get(), first));
        for (int step = 1; step <= 12; ++step) {
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
            QQuickItem *focused = m_window->activeFocusItem();
            QVERIFY(focused);
            QCOMPARE(focused->objectName(), QStringLiteral("codeRow"));
            QCOMPARE(focused->property("index").toInt(), step);
            QVERIFY(focusRingShown(focused));
            QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
            QVERIFY2(frame.contains(sceneRect(focused)), qPrintable(QStringLiteral("row %1 out of sight").arg(step)));
            QVERIFY2(focusRingWhole(focused), qPrintable(QStringLiteral("row %1's ring is cut").arg(step)));
        }
        QTest::keyClick(m_window.get(), Qt::Key_Backtab);
        QCOMPARE(m_window->activeFocusItem()->property("index").toInt(), 11);
        QTest::keyClick(m_window.get(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(m_window->activeFocusItem()->property("index").toInt(), 10);

        // Backtab from what follows the list enters it at the last row in sight, rows
        // 6 to 12 standing in the frame since Tab reached row 12.
        QQuickItem after(m_window->contentItem());
        after.setSize(QSizeF(10, 10));
        after.setActiveFocusOnTab(true);
        after.forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window.get(), Qt::Key_Backtab);
        QTRY_COMPARE(m_window->activeFocusItem()->property("index").toInt(), 12);
        QCOMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("codeRow"));
        QVERIFY(focusRingShown(m_window->activeFocusItem()));

        // Scrolled away by the wheel, the focused row hands its focus to the list rather
        // than take it to the account it stands for next; Tab then enters where the list is.
        view->setProperty("contentY", 37'000);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        for (QQuickItem *row : rowsInUse())
            QVERIFY(!row->hasActiveFocus());
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QTRY_COMPARE(m_window->activeFocusItem()->property("index").toInt(), 500);
        QCOMPARE(m_window->activeFocusItem()->property("displayName").toString(), QStringLiteral("Site 0500"));

        // Narrowed to one row, Tab from it leaves the list, and Backtab comes back to it
        // rather than to a row put aside for reuse.
        retype(input, QStringLiteral("site 099"));
        QCOMPARE(item<CodeList>(QStringLiteral("codeList"))->count(), 10);
        retype(input, QStringLiteral("site 0999"));
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QCOMPARE(rowsInUse().size(), 1);
        QQuickItem *only = rowsInUse().constFirst();
        QVERIFY(view->height() < 100);
        QVERIFY(frame.contains(sceneRect(only)));
        QVERIFY(tabTo(m_window.get(), only));
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QCOMPARE(m_window->activeFocusItem(), &after);
        QTest::keyClick(m_window.get(), Qt::Key_Backtab);
        QTRY_COMPARE(m_window->activeFocusItem(), only);
    }

    // Scrolled step by step through every place where rows stand cut at the edges of the
    // frame, nothing of a row (its card, code or ring) is ever drawn outside the list: the
    // window around the list keeps the pixels it had before the first step. The software
    // renderer (the one these tests draw with) repaints only what changed, so whatever a
    // row once drew outside stays there and is counted at every later step.
    void noRowDrawsOutsideTheList()
    {
        QList<OTPAccount> accounts;
        for (int index = 0; index < 1000; ++index)
            accounts.append(makeAccount(QStringLiteral("Site %1").arg(index), QStringLiteral("user%1").arg(index)));
        makeUnlockedView(accounts);
        QCOMPARE(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        QQuickItem *view = item(QStringLiteral("rowScroller"));
        QTRY_COMPARE(view->height(), 477.0);
        // The empty screen's picture has faded out.
        QTRY_COMPARE(item(QStringLiteral("codesScreen"))->property("leaving").toDouble(), 0.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));

        const QRectF frame = sceneRect(view);
        const QImage before = m_window->grabWindow();
        QVERIFY(!before.isNull());
        const qreal ratio = before.devicePixelRatio();
        const QRect inside = QRectF(frame.topLeft() * ratio, frame.size() * ratio).toAlignedRect();
        const auto strays = [&](const QImage &image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (!inside.contains(x, y) && image.pixel(x, y) != before.pixel(x, y))
                        ++count;
                }
            }
            return count;
        };
        // Steps of 7 pt, prime to the rows' pitch (a 66 pt row and 8 pt spacing with these
        // fonts, a little more with taller ones), cut the rows at every few points of their
        // height, several rows over, whatever the fonts make of the rows.
        const int step = 7;
        for (int at = step; at <= 80 * step; at += step) {
            view->setProperty("contentY", at);
            QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
            const QImage image = m_window->grabWindow();
            const int found = strays(image);
            QVERIFY2(found == 0,
                     qPrintable(QStringLiteral("%1 pixels outside the list changed at %2 pt down").arg(found).arg(at)));
        }

        // The rows made are those that stand, whole or cut, in the frame.
        QVERIFY(view->clip());
        int ringsInSight = 0;
        for (QQuickItem *row : rowsInUse()) {
            auto *ring = row->findChild<QQuickItem *>(QStringLiteral("countdownRing"));
            QVERIFY(ring);
            QVERIFY(sceneRect(row).intersects(frame));
            ringsInSight += frame.contains(sceneRect(ring)) ? 1 : 0;
        }
        QVERIFY(ringsInSight >= 6);
    }

    // A row scrolled out and reused for the account coming in shows that account as it
    // is, from its first frame: after a copy only the copied account's row has the
    // "Copied" pill, and no reused row starts from the pill, the hover highlight or the
    // ring's colour of the account it stood for before, whether they were fully in or on
    // their way out. Scrolled two rows at a time, as a wheel does; every other account
    // has a 60 s period, so reused rows go from an expiring code to one that is not.
    void aReusedRowStartsFromItsNewAccountsLook_data()
    {
        QTest::addColumn<bool>("fading");
        QTest::newRow("pointed at and copied") << false;
        QTest::newRow("pointer gone and pill over") << true;
    }

    void aReusedRowStartsFromItsNewAccountsLook()
    {
        QFETCH(bool, fading);
        QList<OTPAccount> accounts;
        for (int index = 0; index < 1000; ++index) {
            accounts.append(makeAccount(QStringLiteral("Site %1").arg(index, 4, 10, QLatin1Char('0')),
                                        QStringLiteral("user%1").arg(index)));
            accounts.last().period = index % 2 == 0 ? 30 : 60;
        }
        // 3 s left of a 30 s period, 33 s of a 60 s one.
        makeUnlockedView(accounts, false,
                         QDateTime::fromSecsSinceEpoch(1'800'000'010LL - 1'800'000'010LL % 60 + 27, Qt::UTC));
        QQuickItem *view = item(QStringLiteral("rowScroller"));
        QTRY_COMPARE(view->height(), 477.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QList<QQuickItem *> rows = rowsInUse();
        QVERIFY(rows.size() >= 7);
        QPointer<QQuickItem> first = rows.at(0);
        const qreal pitch = rows.at(1)->y() - rows.at(0)->y();
        const QString copiedId = accounts.at(0).id.toString(QUuid::WithoutBraces);
        QCOMPARE(first->property("accountId").toString(), copiedId);

        // Pointed at and copied: the first row's highlight and pill are fully in.
        QPoint pointer = first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint();
        QTest::mouseMove(m_window.get(), QPoint(1, 1));
        QTest::mouseMove(m_window.get(), pointer);
        QTRY_VERIFY(first->property("hovered").toBool());
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, pointer);
        QCOMPARE(m_fixture->pasteboard.contents, std::optional(currentCode(accounts.at(0))));
        QTRY_COMPARE(first->property("copied").toReal(), 1.0);
        QTRY_COMPARE(first->property("hover").toReal(), 1.0);
        if (fading) {
            // The pointer leaves the list and the pill's time is up: both start to go.
            pointer = QPoint(m_window->width() - 2, m_window->height() - 2);
            QTest::mouseMove(m_window.get(), pointer);
            m_fixture->clock.advance(1500ms);
            QTRY_VERIFY(!first->property("hovered").toBool());
            QVERIFY(!first->property("isCopied").toBool());
            QVERIFY(first->property("copied").toReal() > 0.5);
            QVERIFY(first->property("hover").toReal() > 0.5);
        }

        bool firstReused = false;
        for (int step = 1; step <= 6; ++step) {
            view->setProperty("contentY", step * 2 * pitch);
            QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
            for (QQuickItem *row : rowsInUse()) {
                const QString name = row->property("displayName").toString();
                QVERIFY2(row->property("accountId").toString() != copiedId, qPrintable(name));
                QCOMPARE(row->property("isCopied").toBool(), false);
                auto *pill = row->findChild<QQuickItem *>(QStringLiteral("copiedPill"));
                QVERIFY(pill);
                QVERIFY2(!pill->isVisible(), qPrintable(name + QStringLiteral(" shows the pill")));
                QVERIFY2(row->property("copied").toReal() == 0.0, qPrintable(name + QStringLiteral(" shows the pill")));
                // The row under the pointer now may be lighting up; no other row is lit.
                if (!sceneRect(row).contains(pointer))
                    QVERIFY2(row->property("hover").toReal() == 0.0, qPrintable(name + QStringLiteral(" is lit")));
                auto *ring = row->findChild<QQuickItem *>(QStringLiteral("countdownRing"));
                QVERIFY(ring);
                QCOMPARE(ring->property("isExpiring").toBool(),
                         accounts.at(row->property("index").toInt()).period == 30);
                QVERIFY2(ring->property("redness").toReal() == (ring->property("isExpiring").toBool() ? 1.0 : 0.0),
                         qPrintable(name + QStringLiteral("'s ring is between red and amber")));
                firstReused = firstReused || row == first;
            }
        }
        QVERIFY(first);
        QVERIFY(firstReused);

        // Back at the top, the copied account's row shows its pill while it is copied.
        view->setProperty("contentY", 0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QQuickItem *top = rowsInUse().constFirst();
        QCOMPARE(top->property("accountId").toString(), copiedId);
        QCOMPARE(top->property("isCopied").toBool(), !fading);
        QTRY_COMPARE(top->property("copied").toReal(), fading ? 0.0 : 1.0);
    }

    // The row of an account changed while the list shows it (by an edit, a pin, another
    // copy of the store) shows the change at once: what the row on screen says, not only
    // what the list's model holds.
    void aChangedAccountShowsOnItsRow_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("nickname") << "nickname"
                                  << "Renamed"
                                  << "rowName"
                                  << "Renamed";
        QTest::newRow("issuer") << "issuer"
                                << "Gandi"
                                << "tileLetter"
                                << "G";
        QTest::newRow("account name") << "accountName"
                                      << "ops@example.com"
                                      << "rowDetail"
                                      << "ops@example.com";
        QTest::newRow("pinned") << "isPinned"
                                << "true"
                                << "pinMark"
                                << "";
    }

    void aChangedAccountShowsOnItsRow()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        const QList<OTPAccount> accounts = numberedAccounts(10, 2);
        makeUnlockedView(accounts);
        QQuickItem *view = item(QStringLiteral("rowScroller"));
        QTRY_COMPARE(view->height(), 477.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        const QString id = accounts.at(3).id.toString(QUuid::WithoutBraces);
        const auto rowOf = [this, &id]() -> QQuickItem * {
            for (QQuickItem *row : rowsInUse()) {
                if (row->property("accountId").toString() == id)
                    return row;
            }
            return nullptr;
        };
        QPointer<QQuickItem> row = rowOf();
        QVERIFY(row);
        auto *before = row->findChild<QQuickItem *>(shown);
        QVERIFY(before);
        if (text.isEmpty())
            QVERIFY(!before->isVisible());
        else
            QVERIFY(before->property("text").toString() != text);

        OTPAccount changed = accounts.at(3);
        if (field == QLatin1String("nickname"))
            changed.nickname = value;
        else if (field == QLatin1String("issuer"))
            changed.issuer = value;
        else if (field == QLatin1String("accountName"))
            changed.accountName = value;
        else if (field == QLatin1String("isPinned"))
            changed.isPinned = value == QLatin1String("true");
        m_fixture->store.update(changed);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));

        QQuickItem *after = rowOf() ? rowOf()->findChild<QQuickItem *>(shown) : nullptr;
        QVERIFY(after);
        if (text.isEmpty())
            QVERIFY(after->isVisible());
        else
            QCOMPARE(after->property("text").toString(), text);
        QCOMPARE(rowOf()->property("displayName").toString(), changed.displayName());
    }

    // What a row opened (its menu, the delete confirmation) closes when the row scrolls
    // away to stand for another account: nothing chosen there can act on the account the
    // row shows next. The reused row then acts on the account it shows.
    void aRowScrolledAwayClosesWhatItOpened_data()
    {
        QTest::addColumn<bool>("confirming");
        QTest::newRow("menu open") << false;
        QTest::newRow("delete confirmation open") << true;
    }

    void aRowScrolledAwayClosesWhatItOpened()
    {
        QFETCH(bool, confirming);
        const QList<OTPAccount> accounts = numberedAccounts(1000, 4);
        makeUnlockedView(accounts);
        QQuickItem *view = item(QStringLiteral("rowScroller"));
        QTRY_COMPARE(view->height(), 477.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        const QList<QQuickItem *> rows = rowsInUse();
        QPointer<QQuickItem> row = rows.at(1);
        const qreal pitch = rows.at(1)->y() - rows.at(0)->y();
        const QString firstId = row->property("accountId").toString();
        QCOMPARE(firstId, accounts.at(1).id.toString(QUuid::WithoutBraces));
        // The menu is made when it is first opened.
        QVERIFY(!row->findChild<QObject *>(QStringLiteral("rowMenu")));
        click(row, Qt::RightButton);
        QObject *menu = nullptr;
        QTRY_VERIFY((menu = row->findChild<QObject *>(QStringLiteral("rowMenu"))) && menu->property("opened").toBool());
        QQuickItem *confirm = nullptr;
        if (confirming) {
            QList<QQuickItem *> choices;
            QTRY_COMPARE((choices = shown(QStringLiteral("menuDelete"))).size(), 1);
            click(choices.constFirst());
            QTRY_VERIFY((confirm = item(QStringLiteral("deleteConfirmButton"))) && confirm->isVisible());
            QTRY_VERIFY(!menu->property("visible").toBool());
        }

        // Scrolled on, two rows at a time, until the row stands for another account.
        for (int step = 1; step <= 6 && row->property("accountId").toString() == firstId; ++step) {
            view->setProperty("contentY", step * 2 * pitch);
            QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        }
        QVERIFY(row);
        QVERIFY(rowsInUse().contains(row.data()));
        const QString nowId = row->property("accountId").toString();
        QVERIFY(nowId != firstId);
        QTRY_VERIFY(!menu->property("visible").toBool());
        if (confirm)
            QTRY_VERIFY(!confirm->isVisible());
        QCOMPARE(m_fixture->store.accounts().size(), 1000);

        // "Delete…" on the row, brought wholly into sight, deletes the account it now
        // shows, and only that one.
        view->setProperty("contentY", row->y() - 3 * pitch);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QCOMPARE(row->property("accountId").toString(), nowId);
        QVERIFY(sceneRect(view).contains(sceneRect(row)));
        chooseFromMenu(row, QStringLiteral("menuDelete"));
        QList<QQuickItem *> shownConfirm;
        QTRY_COMPARE((shownConfirm = shown(QStringLiteral("deleteConfirmButton"))).size(), 1);
        QCOMPARE(shown(QStringLiteral("deleteConfirmationTitle")).constFirst()->property("text").toString(),
                 DeleteConfirmation::title(row->property("displayName").toString(), false));
        click(shownConfirm.constFirst());
        QTRY_COMPARE(m_fixture->store.accounts().size(), 999);
        for (const OTPAccount &account : m_fixture->store.accounts())
            QVERIFY(account.id.toString(QUuid::WithoutBraces) != nowId);
        QVERIFY(std::any_of(
            m_fixture->store.accounts().cbegin(), m_fixture->store.accounts().cend(),
            [&](const OTPAccount &account) { return account.id.toString(QUuid::WithoutBraces) == firstId; }));
    }

    void copyShowsCopiedThenClearsTheClipboardAt30Seconds()
    {
        const OTPAccount account = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        makeUnlockedView({account});
        const QString expected = currentCode(account);

        QList<QQuickItem *> rows;
        QTRY_COMPARE((rows = shown(QStringLiteral("codeRow"))).size(), 1);
        QCOMPARE(rows.first()->property("groupedCode").toString(), expected.left(3) + u' ' + expected.mid(3));
        // Screen readers hear the code as digits, never grouped, and then "Copied".
        QCOMPARE(accessibleName(rows.first()), QStringLiteral("GitHub, ") + expected);
        click(rows.first());
        QCOMPARE(m_fixture->pasteboard.contents, std::optional(expected));
        QTRY_VERIFY(rows.first()->property("isCopied").toBool());
        QTRY_VERIFY(item(QStringLiteral("copiedPill"))->isVisible());
        QCOMPARE(accessibleName(rows.first()), QStringLiteral("GitHub, Copied"));

        m_fixture->clock.advance(1499ms);
        QVERIFY(rows.first()->property("isCopied").toBool());
        m_fixture->clock.advance(1ms);
        QTRY_VERIFY(!rows.first()->property("isCopied").toBool());
        QCOMPARE(m_fixture->pasteboard.contents, std::optional(expected));

        m_fixture->clock.advance(28'499ms);
        QCOMPARE(m_fixture->pasteboard.contents, std::optional(expected));
        m_fixture->clock.advance(1ms);
        QCOMPARE(m_fixture->pasteboard.contents, std::nullopt);
    }

    void codeGrouping_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("six digits") << QStringLiteral("123456") << QStringLiteral("123 456");
        QTest::newRow("seven digits stay whole") << QStringLiteral("1234567") << QStringLiteral("1234567");
        QTest::newRow("eight digits") << QStringLiteral("12345678") << QStringLiteral("1234 5678");
        QTest::newRow("five digits stay whole") << QStringLiteral("12345") << QStringLiteral("12345");
        // Counted as a reader sees them: a digit with a combining mark is one character.
        QTest::newRow("combining mark") << QStringLiteral("1\u03012345\u03016")
                                        << QStringLiteral("1\u030123 45\u03016");
        QTest::newRow("seven with a combining mark")
            << QStringLiteral("1234567\u0301") << QStringLiteral("1234567\u0301");
    }
    void codeGrouping()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QCOMPARE(CodeFormat::grouped(code), shown);
    }

    void anEightDigitCodeShowsInTwoFours()
    {
        OTPAccount account = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        account.digits = 8;
        makeUnlockedView({account});
        const QString expected = currentCode(account);
        QCOMPARE(expected.size(), 8);
        QQuickItem *code = nullptr;
        QTRY_VERIFY((code = item(QStringLiteral("rowCode"))));
        QCOMPARE(code->property("text").toString(), expected.left(4) + u' ' + expected.mid(4));
        QCOMPARE(accessibleName(shown(QStringLiteral("codeRow")).first()), QStringLiteral("GitHub, ") + expected);
    }

    void ringAtTheExpiringBoundary_data()
    {
        QTest::addColumn<int>("intoPeriod");
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("expiring");
        QTest::addColumn<QString>("arcColour");
        QTest::newRow("start of period") << 0 << 30 << false << QStringLiteral("#f5b13d");
        QTest::newRow("six left") << 24 << 6 << false << QStringLiteral("#f5b13d");
        QTest::newRow("five left") << 25 << 5 << true << QStringLiteral("#ff453a");
        QTest::newRow("one left") << 29 << 1 << true << QStringLiteral("#ff453a");
    }

    void ringAtTheExpiringBoundary()
    {
        QFETCH(int, intoPeriod);
        QFETCH(int, secondsLeft);
        QFETCH(bool, expiring);
        QFETCH(QString, arcColour);

        makeView();
        // A whole second that many seconds into a 30 s period.
        m_fixture->clock.setNow(
            QDateTime::fromSecsSinceEpoch(1'800'000'010LL - 1'800'000'010LL % 30 + intoPeriod, Qt::UTC));
        m_fixture->preferences.setBool(CodesTabState::firstRunSeenKey, true);
        m_state->unlock();
        QTRY_COMPARE(m_fixture->store.loadState(), CodesStore::LoadState::loaded);
        m_fixture->store.add({makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"))});

        QQuickItem *ring = nullptr;
        QTRY_VERIFY((ring = item(QStringLiteral("countdownRing"))));
        QCOMPARE(ring->property("secondsRemaining").toInt(), secondsLeft);
        QCOMPARE(ring->property("isExpiring").toBool(), expiring);
        QCOMPARE(ring->property("fraction").toReal(), secondsLeft / 30.0);
        QTRY_COMPARE(ring->property("arcColor").value<QColor>().name(), arcColour);
        QCOMPARE(ring->property("accessibleLabel").toString(), QString::number(secondsLeft) + " seconds left");
        QCOMPARE(item(QStringLiteral("ringSeconds"))->property("text").toString(), QString::number(secondsLeft));
    }

    void ringFractionStaysWithinTheCircle()
    {
        makeView();
        QQmlComponent component(m_engine.get());
        component.setData(R"(
import QtQuick
import Varnelo.Codes
Item {
    CountdownRing { objectName: "over"; secondsRemaining: 45; period: 30; isExpiring: false }
    CountdownRing { objectName: "half"; secondsRemaining: 15; period: 30; isExpiring: false }
    CountdownRing { objectName: "none"; secondsRemaining: -3; period: 30; isExpiring: true }
    CountdownRing { objectName: "noPeriod"; secondsRemaining: 7; period: 0; isExpiring: true }
}
)",
                          QUrl(QStringLiteral("qrc:/tst_codesviews/Rings.qml")));
        std::unique_ptr<QObject> rings(component.create());
        QVERIFY2(rings, qPrintable(component.errorString()));
        const auto fraction = [&](const char *name) {
            return rings->findChild<QObject *>(QLatin1String(name))->property("fraction").toReal();
        };
        QCOMPARE(fraction("over"), 1.0);
        QCOMPARE(fraction("half"), 0.5);
        QCOMPARE(fraction("none"), 0.0);
        QCOMPARE(fraction("noPeriod"), 0.0);
    }

    // The arc runs clockwise from the top over the part of the period left, over a faint
    // track around the rest of the circle: read from the ring's pixels at points around
    // its outline, away from the arc's ends.
    void ringDrawsItsArcClockwiseFromTheTop_data()
    {
        QTest::addColumn<int>("secondsRemaining");
        QTest::addColumn<int>("period");
        QTest::newRow("a quarter left") << 15 << 60;
        QTest::newRow("half left") << 15 << 30;
        QTest::newRow("three quarters left") << 45 << 60;
        QTest::newRow("all left") << 30 << 30;
        QTest::newRow("none left") << 0 << 30;
    }

    void ringDrawsItsArcClockwiseFromTheTop()
    {
        QFETCH(int, secondsRemaining);
        QFETCH(int, period);
        makeView();
        QQmlComponent component(m_engine.get());
        component.setData(R"(
import QtQuick
import Varnelo.Codes
Window {
    id: window

    required property int secondsRemaining
    required property int period

    width: 100
    height: 100
    visible: true
    color: "#121212"
    CountdownRing {
        x: 28
        y: 28
        size: 44
        secondsRemaining: window.secondsRemaining
        period: window.period
        isExpiring: false
    }
}
)",
                          QUrl(QStringLiteral("qrc:/tst_codesviews/Ring.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("secondsRemaining"), secondsRemaining}, {QStringLiteral("period"), period}}));
        auto *window = qobject_cast<QQuickWindow *>(object.get());
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage image = window->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const qreal swept = 360.0 * secondsRemaining / period;
        int arcPoints = 0;
        for (int degrees = 0; degrees < 360; degrees += 10) {
            // Where the arc ends, its round cap and smoothing blur the answer.
            if (std::abs(degrees - swept) < 25 || (swept > 0 && swept < 360 && degrees < 10))
                continue;
            const qreal angle = qDegreesToRadians(qreal(degrees));
            const QPointF point(50 + 22 * std::sin(angle), 50 - 22 * std::cos(angle));
            const QColor colour = image.pixelColor((point * ratio).toPoint());
            const bool onArc = degrees < swept;
            const QString where = QStringLiteral("%1 degrees: %2").arg(degrees).arg(colour.name());
            // Amber on the arc; a faint grey on the track.
            if (onArc)
                QVERIFY2(colour.red() - colour.blue() > 100, qPrintable(where));
            else
                QVERIFY2(std::abs(colour.red() - colour.blue()) < 16 && colour.red() > 0x20 && colour.red() < 0x60,
                         qPrintable(where));
            arcPoints += onArc ? 1 : 0;
        }
        QVERIFY(swept == 0 ? arcPoints == 0 : arcPoints > 0);
    }

    void codesTickEverySecondOnlyWhileThePanelShows()
    {
        makeUnlockedView({makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"))}, false,
                         QDateTime::fromSecsSinceEpoch(1'800'000'010LL - 1'800'000'010LL % 30 + 10, Qt::UTC));
        const int timersBefore = m_fixture->clock.activeTimerCount();
        m_fixture->presence.setVisible(true);
        QQuickItem *ring = nullptr;
        QTRY_VERIFY((ring = item(QStringLiteral("countdownRing"))));
        QCOMPARE(ring->property("secondsRemaining").toInt(), 20);
        QCOMPARE(m_fixture->clock.activeTimerCount(), timersBefore + 1);
        m_fixture->clock.advance(1s);
        QCOMPARE(ring->property("secondsRemaining").toInt(), 19);

        m_fixture->presence.setVisible(false);
        QCOMPARE(m_fixture->clock.activeTimerCount(), timersBefore);
        m_fixture->clock.advance(3s);
        QCOMPARE(ring->property("secondsRemaining").toInt(), 19);

        // Shown again, it counts from the true time.
        m_fixture->presence.setVisible(true);
        QCOMPARE(ring->property("secondsRemaining").toInt(), 16);
    }

    void tileLetters_data()
    {
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("accountName");
        QTest::addColumn<QString>("letter");
        QTest::newRow("issuer") << "github"
                                << ""
                                << ""
                                << "G";
        QTest::newRow("accent") << QString::fromUtf8("école") << ""
                                << "" << QString::fromUtf8("É");
        QTest::newRow("combining accent") << QString::fromUtf8("e\u0301cole") << ""
                                          << "" << QString::fromUtf8("E\u0301");
        QTest::newRow("emoji") << QString::fromUtf8("🦊 Fox") << ""
                               << "" << QString::fromUtf8("🦊");
        QTest::newRow("joined emoji") << QString::fromUtf8("👩‍💻 Dev") << ""
                                      << "" << QString::fromUtf8("👩‍💻");
        QTest::newRow("digit") << "1Password"
                               << ""
                               << ""
                               << "1";
        QTest::newRow("nickname without issuer") << ""
                                                 << "work"
                                                 << "me"
                                                 << "W";
        QTest::newRow("account name only") << ""
                                           << ""
                                           << "me"
                                           << "M";
        QTest::newRow("issuer wins over nickname") << "github"
                                                   << "work"
                                                   << ""
                                                   << "G";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "?";
    }

    void tileLetters()
    {
        QFETCH(QString, issuer);
        QFETCH(QString, nickname);
        QFETCH(QString, accountName);
        QFETCH(QString, letter);

        OTPAccount account = makeAccount(issuer, accountName);
        account.nickname = nickname;
        QCOMPARE(ServicePalette::letter(account), letter);

        // The row's tile draws the same letter.
        makeUnlockedView({account});
        QList<QQuickItem *> tiles;
        QTRY_COMPARE((tiles = shown(QStringLiteral("tileLetter"))).size(), 1);
        QCOMPARE(tiles.first()->property("text").toString(), letter);
    }

    void hexParser_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("upper") << "2F7BFF"
                               << "#2f7bff";
        QTest::newRow("lower with #") << "#2f7bff"
                                      << "#2f7bff";
        QTest::newRow("plus") << "+FFFFF"
                              << "#0fffff";
        QTest::newRow("minus before zeros") << "-00000"
                                            << "#000000";
        QTest::newRow("five digits") << "#12345"
                                     << "";
        QTest::newRow("seven digits") << "1234567"
                                      << "";
        QTest::newRow("not hexadecimal") << "#GGGGGG"
                                         << "";
        QTest::newRow("leading space") << " #123456"
                                       << "";
        QTest::newRow("two #") << "##123456"
                               << "";
        QTest::newRow("minus before a digit") << "-00001"
                                              << "";
        QTest::newRow("colour name") << "purple"
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void hexParser()
    {
        QFETCH(QString, text);
        QFETCH(QString, colour);
        const std::optional<QColor> parsed = ServicePalette::color(text);
        QCOMPARE(parsed.has_value(), !colour.isEmpty());
        if (parsed)
            QCOMPARE(parsed->name(), colour);
    }

    void accountColours_data()
    {
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("accountName");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("hex");
        QTest::newRow("brand") << "Google"
                               << ""
                               << ""
                               << "4285F4";
        QTest::newRow("brand as a word") << "aws-prod"
                                         << ""
                                         << ""
                                         << "FF9900";
        QTest::newRow("first brand in table order") << "Amazon Google"
                                                    << ""
                                                    << ""
                                                    << "4285F4";
        // 31632 over the scalars of "Googlemail": swatch 0.
        QTest::newRow("brand inside a word") << "Googlemail"
                                             << ""
                                             << ""
                                             << "2F7BFF";
        // A scalar beyond 16 bits counts whole: 0x1F98A mod 65536 = 63882, swatch 2.
        QTest::newRow("hash over scalars") << QString::fromUtf8("🦊") << ""
                                           << ""
                                           << "FF9500";
        QTest::newRow("empty hash") << ""
                                    << ""
                                    << ""
                                    << "2F7BFF";
        QTest::newRow("hash of a") << "a"
                                   << ""
                                   << ""
                                   << "34C759";
        QTest::newRow("stored kept as stored") << "Google"
                                               << ""
                                               << "#ff9500"
                                               << "#ff9500";
        QTest::newRow("invalid stored falls through") << "Google"
                                                      << ""
                                                      << "purple"
                                                      << "4285F4";
    }

    void accountColours()
    {
        QFETCH(QString, issuer);
        QFETCH(QString, accountName);
        QFETCH(QString, stored);
        QFETCH(QString, hex);
        QCOMPARE(ServicePalette::hex(stored.isEmpty() ? std::nullopt : std::optional(stored), issuer, accountName),
                 hex);
    }

    void editSavesTheDraftAsTypedAndAnEmptyWebsiteAsAbsent()
    {
        OTPAccount account = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        account.website = QStringLiteral("github.com");
        makeUnlockedView({account});
        QList<QQuickItem *> rows;
        QTRY_COMPARE((rows = shown(QStringLiteral("codeRow"))).size(), 1);
        chooseFromMenu(rows.first(), QStringLiteral("menuEdit"));
        QTRY_COMPARE(m_state->screen(), QStringLiteral("edit"));

        QQuickItem *nickname = nullptr;
        QTRY_VERIFY((nickname = item(QStringLiteral("nicknameField"))));
        retype(nickname->findChild<QQuickItem *>(QStringLiteral("formFieldInput")), QStringLiteral("  Work  "));
        QCOMPARE(item(QStringLiteral("editPreviewName"))->property("text").toString(), QStringLiteral("  Work  "));
        retype(item(QStringLiteral("websiteField"))->findChild<QQuickItem *>(QStringLiteral("formFieldInput")),
               QString());
        click(item(QStringLiteral("swatchFF9500")));
        QVERIFY(m_state->draft()->isChosen(QStringLiteral("FF9500")));
        QVERIFY(!m_state->draft()->isChosen(QStringLiteral("ff9500")));

        // Nothing is stored before Save; Return saves.
        QCOMPARE(m_fixture->store.accounts().first().nickname, QString());
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
        const OTPAccount saved = m_fixture->store.accounts().first();
        QCOMPARE(saved.nickname, QStringLiteral("  Work  "));
        QCOMPARE(saved.website, std::nullopt);
        QCOMPARE(saved.colorHex, std::optional(QStringLiteral("FF9500")));
        QCOMPARE(saved.secret, account.secret);
        QCOMPARE(saved.issuer, account.issuer);

        // A website of spaces is kept as typed; Escape drops an unsaved draft.
        m_state->beginEditing(saved.id.toString());
        QTRY_VERIFY(item(QStringLiteral("websiteField")));
        retype(item(QStringLiteral("websiteField"))->findChild<QQuickItem *>(QStringLiteral("formFieldInput")),
               QStringLiteral("  "));
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
        QCOMPARE(m_fixture->store.accounts().first().website, std::optional(QStringLiteral("  ")));

        m_state->beginEditing(saved.id.toString());
        QTRY_VERIFY(item(QStringLiteral("nicknameField")));
        retype(item(QStringLiteral("nicknameField"))->findChild<QQuickItem *>(QStringLiteral("formFieldInput")),
               QStringLiteral("Other"));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
        QCOMPARE(m_fixture->store.accounts().first().nickname, QStringLiteral("  Work  "));
    }

    // A label pasted into the edit screen is saved whole or refused with a sentence that
    // says why, the edit screen kept; it is never cut to fit.
    void anEditedLabelIsSavedWholeOrRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("refusal");
        const int longest = int(OTPAccount::labelLimit);
        const QList<std::tuple<const char *, const char *, const char *>> fields = {
            {"nicknameField", "nickname", "The nickname"},
            {"accountNameField", "accountName", "The email or username"},
            {"issuerField", "issuer", "The service"},
            {"websiteField", "website", "The website"},
        };
        for (const auto &[field, part, name] : fields) {
            QTest::addRow("%s, the longest", part) << field << part << longest << QString();
            QTest::addRow("%s, one over", part)
                << field << part << longest + 1
                << QStringLiteral("%1 is too long (over 1024 characters).").arg(QLatin1String(name));
            QTest::addRow("%s, 40,000", part)
                << field << part << 40000
                << QStringLiteral("%1 is too long (over 1024 characters).").arg(QLatin1String(name));
        }
    }

    void anEditedLabelIsSavedWholeOrRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, part);
        QFETCH(int, length);
        QFETCH(QString, refusal);
        const OTPAccount account = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        makeUnlockedView({account});
        m_state->beginEditing(account.id.toString());
        QQuickItem *input = nullptr;
        QTRY_VERIFY(item(field) && (input = item(field)->findChild<QQuickItem *>(QStringLiteral("formFieldInput"))));
        QMetaObject::invokeMethod(input, "forceActiveFocus");
        QTRY_VERIFY(input->hasActiveFocus());
        QMetaObject::invokeMethod(input, "selectAll");
        const QString value(length, QLatin1Char('w'));
        QGuiApplication::clipboard()->setText(value);
        QTest::keySequence(m_window.get(), QKeySequence::Paste);
        QTest::keyClick(m_window.get(), Qt::Key_Return);

        const QMetaProperty stored =
            OTPAccount::staticMetaObject.property(OTPAccount::staticMetaObject.indexOfProperty(qPrintable(part)));
        const OTPAccount saved = m_fixture->store.accounts().first();
        if (refusal.isEmpty()) {
            QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
            QCOMPARE(stored.readOnGadget(&saved).toString(), value);
            return;
        }
        QCOMPARE(m_state->actionError(), refusal);
        QCOMPARE(m_state->screen(), QStringLiteral("edit"));
        QCOMPARE(stored.readOnGadget(&saved).toString(), stored.readOnGadget(&account).toString());
        QQuickItem *alertTitle = nullptr;
        QTRY_VERIFY((alertTitle = item(QStringLiteral("actionErrorTitle"))) && alertTitle->isVisible());
        QCOMPARE(alertTitle->property("text").toString(), refusal);
    }

    // Back from an account's edit screen (saved, cancelled or deleted there), the list
    // stands where it stood, not at the top; after a delete the next account takes the
    // deleted one's place. A list made afterwards for another reason starts at the top.
    void theListKeepsItsPlaceThroughAnEdit_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("saved") << "save";
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("deleted") << "delete";
    }

    void theListKeepsItsPlaceThroughAnEdit()
    {
        QFETCH(QString, ending);
        const QList<OTPAccount> accounts = numberedAccounts(1000, 4);
        makeUnlockedView(accounts);
        QQuickItem *view = item(QStringLiteral("rowScroller"));
        QTRY_COMPARE(view->height(), 477.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        const qreal pitch = rowsInUse().at(1)->y() - rowsInUse().at(0)->y();
        // Row 500 stands cut at the frame's top.
        const qreal place = 500 * pitch + 30;
        view->setProperty("contentY", place);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QQuickItem *edited = rowsInUse().at(2);
        QCOMPARE(edited->property("displayName").toString(), QStringLiteral("Site 0502"));
        const QString editedId = edited->property("accountId").toString();

        chooseFromMenu(edited, QStringLiteral("menuEdit"));
        QTRY_COMPARE(m_state->screen(), QStringLiteral("edit"));
        QCOMPARE(m_state->draft()->accountId(), editedId);
        if (ending == QLatin1String("save")) {
            // Still sorted between its neighbours.
            m_state->draft()->setNickname(QStringLiteral("Site 0502 work"));
            m_state->save();
        } else if (ending == QLatin1String("cancel")) {
            m_state->endEditing();
        } else {
            m_state->deleteAccount(editedId, QStringLiteral("Site 0502"));
        }
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));

        QQuickItem *back = nullptr;
        QTRY_VERIFY((back = item(QStringLiteral("rowScroller"))) && back != view && back->height() == 477.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QCOMPARE(back->property("contentY").toReal(), place);
        const QList<QQuickItem *> rows = rowsInUse();
        QCOMPARE(rows.at(0)->property("displayName").toString(), QStringLiteral("Site 0500"));
        QCOMPARE(rows.at(2)->property("displayName").toString(),
                 ending == QLatin1String("save")     ? QStringLiteral("Site 0502 work")
                 : ending == QLatin1String("cancel") ? QStringLiteral("Site 0502")
                                                     : QStringLiteral("Site 0503"));

        // Locked and unlocked, the list is made afresh at the top.
        m_fixture->store.lock();
        QTRY_VERIFY(m_state->screen() != QLatin1String("list"));
        m_state->unlock();
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
        QTRY_VERIFY((back = item(QStringLiteral("rowScroller"))) && back->height() == 477.0);
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QCOMPARE(back->property("contentY").toReal(), 0.0);
    }

    void siteIconsFollowThePreferenceTheColourAndTheDraft()
    {
        OTPAccount plain = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        OTPAccount coloured = makeAccount(QStringLiteral("Stripe"), QStringLiteral("ada"));
        coloured.colorHex = QStringLiteral("FF3B30");
        m_withSiteIcons = true;
        makeUnlockedView({});
        QVERIFY(m_iconCache.isValid());
        m_fixture->preferences.setBool(Favicon::siteIconsKey, false);
        m_fixture->store.add({plain, coloured});
        QList<QQuickItem *> rows;
        QTRY_COMPARE((rows = shown(QStringLiteral("codeRow"))).size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(m_iconHosts, QStringList());

        // Switched back on, the icons load at once, but never for an account with a colour.
        m_fixture->preferences.setBool(Favicon::siteIconsKey, true);
        auto rowIcon = [this](const QString &name) -> QString {
            for (QQuickItem *row : shown(QStringLiteral("codeRow"))) {
                if (row->property("displayName").toString() == name)
                    return row->property("siteImage").toString();
            }
            return QStringLiteral("no row");
        };
        QTRY_COMPARE(rowIcon(QStringLiteral("GitHub")), QStringLiteral("image://favicon/github.com"));
        QCOMPARE(rowIcon(QStringLiteral("Stripe")), QString());
        QCOMPARE(m_iconHosts, QStringList{QStringLiteral("github.com")});

        // The edit preview shows the icon and follows the website being typed.
        m_state->beginEditing(plain.id.toString());
        QQuickItem *preview = nullptr;
        QTRY_VERIFY((preview = item(QStringLiteral("editPreviewIcon"))));
        QTRY_VERIFY(preview->property("showsSiteIcon").toBool());
        retype(item(QStringLiteral("websiteField"))->findChild<QQuickItem *>(QStringLiteral("formFieldInput")),
               QStringLiteral("gitlab.com"));
        QTRY_COMPARE(preview->property("siteImage").toString(), QStringLiteral("image://favicon/gitlab.com"));
        QVERIFY(preview->property("showsSiteIcon").toBool());
        // A chosen colour takes the letter tile, and an edit then loads nothing.
        click(item(QStringLiteral("swatch34C759")));
        QTRY_COMPARE(preview->property("siteImage").toString(), QString());
        QVERIFY(!preview->property("showsSiteIcon").toBool());
        retype(item(QStringLiteral("websiteField"))->findChild<QQuickItem *>(QStringLiteral("formFieldInput")),
               QStringLiteral("codeberg.org"));
        QCoreApplication::processEvents();
        QVERIFY(!m_iconHosts.contains(QStringLiteral("codeberg.org")));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));

        // The import review's rows show their sites' icons too.
        ImportReviewModel model;
        model.ingest(migrationExport({QStringLiteral("GitHub:grace"), QStringLiteral("Acme:bob")}));
        m_tab->setProperty("importModel", QVariant::fromValue<QObject *>(&model));
        m_state->setAddScreen(QStringLiteral("importReview"));
        QList<QQuickItem *> icons;
        QTRY_COMPARE((icons = shown(QStringLiteral("reviewIcon"))).size(), 2);
        QTRY_VERIFY(icons.at(0)->property("showsSiteIcon").toBool());
        QCOMPARE(icons.at(0)->property("siteImage").toString(), QStringLiteral("image://favicon/github.com"));
    }

    // Tab reaches a row; it shows its ring, Space or Return copies its code as a click
    // does, and the Menu key or Shift+F10 opens its menu, whose choices the keys reach.
    void theKeyboardCopiesAndOpensARowsMenu_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("opensMenu");
        QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers{} << false;
        QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers{} << false;
        QTest::newRow("Menu") << Qt::Key_Menu << Qt::KeyboardModifiers{} << true;
        QTest::newRow("Shift+F10") << Qt::Key_F10 << Qt::KeyboardModifiers{Qt::ShiftModifier} << true;
    }
    void theKeyboardCopiesAndOpensARowsMenu()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, opensMenu);
        const OTPAccount account = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        makeUnlockedView({account});
        const QString expected = currentCode(account);
        QList<QQuickItem *> rows;
        QTRY_COMPARE((rows = shown(QStringLiteral("codeRow"))).size(), 1);
        QVERIFY(!focusRingShown(rows.first()));
        QVERIFY(tabTo(m_window.get(), rows.first()));
        QVERIFY(focusRingShown(rows.first()));

        QTest::keyClick(m_window.get(), key, modifiers);
        QObject *menu = rows.first()->findChild<QObject *>(QStringLiteral("rowMenu"));
        if (!opensMenu) {
            QCOMPARE(m_fixture->pasteboard.contents, std::optional(expected));
            QVERIFY(!menu || !menu->property("visible").toBool());
            return;
        }
        QTRY_VERIFY((menu = rows.first()->findChild<QObject *>(QStringLiteral("rowMenu"))) &&
                    menu->property("opened").toBool());
        QCOMPARE(m_fixture->pasteboard.contents, std::nullopt);
        // Pin, the third choice.
        for (int step = 0; step < 3; ++step)
            QTest::keyClick(m_window.get(), Qt::Key_Down);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_VERIFY(m_fixture->store.accounts().first().isPinned);
    }

    void deleteConfirmationNamesTheAccountAndItsStorage_data()
    {
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<QString>("title");
        QTest::newRow("local") << false
                               << "Delete Work? You'll lose access to its codes unless it's on another device.";
        // No keyring here syncs: a store that says it does gets the same warning.
        QTest::newRow("synced") << true
                                << "Delete Work? You'll lose access to its codes unless it's on another device.";
    }

    void deleteConfirmationNamesTheAccountAndItsStorage()
    {
        QFETCH(bool, syncing);
        QFETCH(QString, title);
        OTPAccount account = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        account.nickname = QStringLiteral("Work");
        makeUnlockedView({account}, syncing);
        QList<QQuickItem *> rows;
        QTRY_COMPARE((rows = shown(QStringLiteral("codeRow"))).size(), 1);

        // Cancel keeps the account.
        chooseFromMenu(rows.first(), QStringLiteral("menuDelete"));
        QQuickItem *titleText = nullptr;
        QTRY_VERIFY((titleText = item(QStringLiteral("deleteConfirmationTitle"))) && titleText->isVisible());
        QCOMPARE(titleText->property("text").toString(), title);
        click(item(QStringLiteral("deleteCancelButton")));
        QTRY_VERIFY(!titleText->isVisible());
        QCOMPARE(m_fixture->store.accounts().size(), 1);

        // Delete removes it.
        chooseFromMenu(rows.first(), QStringLiteral("menuDelete"));
        QTRY_VERIFY(item(QStringLiteral("deleteConfirmButton"))->isVisible());
        click(item(QStringLiteral("deleteConfirmButton")));
        QTRY_COMPARE(m_fixture->store.accounts().size(), 0);
        QCOMPARE(m_state->screen(), QStringLiteral("empty"));
    }

    void failedChangesShowTheirAlertUntilDismissed()
    {
        OTPAccount account = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        makeUnlockedView({account});
        m_fixture->vault->setFailSaveAfter(0);
        QList<QQuickItem *> rows;
        QTRY_COMPARE((rows = shown(QStringLiteral("codeRow"))).size(), 1);
        chooseFromMenu(rows.first(), QStringLiteral("menuPin"));
        QQuickItem *alertTitle = nullptr;
        QTRY_VERIFY((alertTitle = item(QStringLiteral("actionErrorTitle"))) && alertTitle->isVisible());
        QCOMPARE(alertTitle->property("text").toString(), CodesTabState::saveFailedText);
        QVERIFY(!m_fixture->store.accounts().first().isPinned);
        click(item(QStringLiteral("actionErrorOk")));
        QTRY_COMPARE(m_state->actionError(), QString());

        // A later failure shows the alert again.
        m_state->togglePin(account.id.toString());
        QTRY_VERIFY(alertTitle->isVisible());
        QCOMPARE(m_state->actionError(), CodesTabState::saveFailedText);
    }

    // A delete among 1,000 accounts, from a row's menu or the edit screen, while the
    // keyring's delete is held: the tab keeps drawing and answering, the row (or the edit
    // screen, greyed out) stays until the keyring is done. Then the row goes and editing
    // ends, or, after a failure, both stay and the alert says the delete failed.
    void aDeleteAmongManyKeepsTheTabDrawingUntilTheKeyringIsDone_data()
    {
        QTest::addColumn<bool>("fromEditScreen");
        QTest::addColumn<bool>("fails");
        QTest::newRow("from the list, deleted") << false << false;
        QTest::newRow("from the list, failed") << false << true;
        QTest::newRow("from the edit screen, deleted") << true << false;
        QTest::newRow("from the edit screen, failed") << true << true;
    }
    void aDeleteAmongManyKeepsTheTabDrawingUntilTheKeyringIsDone()
    {
        QFETCH(bool, fromEditScreen);
        QFETCH(bool, fails);
        const QList<OTPAccount> accounts = numberedAccounts(1000, 4);
        makeUnlockedView(accounts);
        QList<QQuickItem *> rows;
        QTRY_VERIFY(!(rows = rowsInUse()).isEmpty());
        QQuickItem *row = rows.first();
        const QString name = row->property("displayName").toString();
        QCOMPARE(name, QStringLiteral("Site 0000"));
        const QString id = row->property("accountId").toString();
        m_fixture->vault->holdRemoves = true;
        m_fixture->vault->failRemoves = fails;

        if (fromEditScreen) {
            chooseFromMenu(row, QStringLiteral("menuEdit"));
            QTRY_COMPARE(m_state->screen(), QStringLiteral("edit"));
            click(item(QStringLiteral("deleteAccountButton")));
        } else {
            chooseFromMenu(row, QStringLiteral("menuDelete"));
        }
        QList<QQuickItem *> confirms;
        QTRY_COMPARE((confirms = shown(QStringLiteral("deleteConfirmButton"))).size(), 1);
        click(confirms.first());
        QTRY_VERIFY(m_fixture->store.isRemoving(QUuid::fromString(id)));

        // Held in the keyring: the loop turns, the window polishes and draws, the row stays.
        bool ticked = false;
        QTimer::singleShot(0, this, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        m_window->contentItem()->polish();
        QVERIFY(QQuickTest::qWaitForPolish(m_window.get()));
        QCOMPARE(m_fixture->store.accounts().size(), 1000);
        if (fromEditScreen) {
            QCOMPARE(m_state->screen(), QStringLiteral("edit"));
            QVERIFY(m_state->isDeletingDraft());
            QVERIFY(!item(QStringLiteral("headerActionButton"))->isEnabled());
            QVERIFY(!item(QStringLiteral("deleteAccountButton"))->isEnabled());
        } else {
            QCOMPARE(m_state->screen(), QStringLiteral("list"));
            QCOMPARE(rowsInUse().first()->property("accountId").toString(), id);
        }

        m_fixture->vault->removeGate.release();
        QTRY_VERIFY(!m_fixture->store.isRemoving(QUuid::fromString(id)));
        if (fails) {
            QQuickItem *alertTitle = nullptr;
            QTRY_VERIFY((alertTitle = item(QStringLiteral("actionErrorTitle"))) && alertTitle->isVisible());
            QCOMPARE(m_state->actionError(), QStringLiteral("Couldn't delete Site 0000 from the login keyring."));
            QCOMPARE(m_fixture->store.accounts().size(), 1000);
            QCOMPARE(m_state->screen(), fromEditScreen ? QStringLiteral("edit") : QStringLiteral("list"));
            QVERIFY(!m_state->isDeletingDraft());
            if (fromEditScreen)
                QTRY_VERIFY(item(QStringLiteral("deleteAccountButton"))->isEnabled());
        } else {
            QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
            QCOMPARE(m_fixture->store.accounts().size(), 999);
            QCOMPARE(m_state->actionError(), QString());
            QTRY_COMPARE(rowsInUse().first()->property("displayName").toString(), QStringLiteral("Site 0001"));
        }
    }

    void actionsOnAnAccountNoLongerStoredSayTheyFailed()
    {
        OTPAccount kept = makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"));
        OTPAccount gone = makeAccount(QStringLiteral("Stripe"), QStringLiteral("grace"));
        makeUnlockedView({kept, gone});
        m_fixture->store.remove(gone.id);

        m_state->togglePin(gone.id.toString());
        QCOMPARE(m_state->actionError(), CodesTabState::saveFailedText);
        QQuickItem *alertTitle = nullptr;
        QTRY_VERIFY((alertTitle = item(QStringLiteral("actionErrorTitle"))) && alertTitle->isVisible());
        // Nothing was saved in its place.
        QCOMPARE(m_fixture->store.accounts().size(), 1);
        m_state->dismissError();

        m_state->deleteAccount(gone.id.toString(), QStringLiteral("Stripe"));
        QCOMPARE(m_state->actionError(), QStringLiteral("Couldn't delete Stripe from the login keyring."));
        QTRY_VERIFY(alertTitle->isVisible());
        m_state->dismissError();

        // Locked while the confirmation was up: the store's accounts are gone with the lock.
        m_fixture->store.lock();
        m_state->deleteAccount(kept.id.toString(), QStringLiteral("GitHub"));
        QCOMPARE(m_state->actionError(), QStringLiteral("Couldn't delete GitHub from the login keyring."));
    }

    void importReviewSelectsAndSummarises()
    {
        makeUnlockedView({makeAccount(QStringLiteral("Gamma"), QStringLiteral("carol"), "Gamma:carol-key")});
        ImportReviewModel model;
        model.ingest(
            migrationExport({QStringLiteral("Acme:alice"), QStringLiteral("Beta:"), QStringLiteral("Gamma:carol")}));
        QVERIFY(model.isComplete());
        QSignalSpy importRequested(m_tab, SIGNAL(importRequested()));
        m_tab->setProperty("importModel", QVariant::fromValue<QObject *>(&model));
        m_state->setAddScreen(QStringLiteral("importReview"));

        QQuickItem *found = nullptr;
        QTRY_VERIFY((found = item(QStringLiteral("foundCount"))));
        QCOMPARE(found->property("text").toString(), QStringLiteral("Found 3 accounts"));
        QCOMPARE(item(QStringLiteral("importButton"))->property("text").toString(),
                 QStringLiteral("Import 3 accounts"));

        QList<QQuickItem *> checks;
        QTRY_COMPARE((checks = shown(QStringLiteral("reviewCheck"))).size(), 3);
        click(checks.at(0));
        QTRY_COMPARE(model.selectedCount(), 2);
        QCOMPARE(item(QStringLiteral("importButton"))->property("text").toString(),
                 QStringLiteral("Import 2 accounts"));
        QCOMPARE(found->property("text").toString(), QStringLiteral("Found 3 accounts"));

        // Beta came without an account name: its row asks for one and shows it as typed.
        QList<QQuickItem *> emails;
        QTRY_COMPARE((emails = shown(QStringLiteral("reviewEmail"))).size(), 1);
        retype(emails.first(), QStringLiteral("  bob@example.com "));
        QCOMPARE(model.rows().at(1).account.accountName, QStringLiteral("  bob@example.com "));
        QVERIFY(emails.first()->hasActiveFocus());
        QVERIFY(shown(QStringLiteral("reviewSubtitle")).at(1)->property("text").toString().contains("bob@example.com"));

        click(item(QStringLiteral("importButton")));
        QCOMPARE(importRequested.count(), 1);

        // What the flow then does: import the selection, close, and show the summary.
        const CodesAddResult result = model.importSelected(m_fixture->store);
        QCOMPARE(ImportReviewModel::summary(result), QStringLiteral("Imported 1 · 1 already in Varnelo"));
        m_state->setNotice(ImportReviewModel::summary(result));
        m_state->setAddScreen(QString());
        QTRY_COMPARE(m_state->screen(), QStringLiteral("list"));
        QVERIFY(m_state->showsNotice());
        QTRY_COMPARE(item(QStringLiteral("noticeText"))->property("text").toString(),
                     QStringLiteral("Imported 1 · 1 already in Varnelo"));
        bool trimmed = false;
        for (const OTPAccount &stored : m_fixture->store.accounts())
            trimmed = trimmed || stored.accountName == QStringLiteral("bob@example.com");
        QVERIFY(trimmed);

        QSignalSpy expired(m_state, &CodesTabState::noticeExpired);
        m_fixture->clock.advance(3999ms);
        QCOMPARE(expired.count(), 0);
        m_fixture->clock.advance(1ms);
        QCOMPARE(expired.count(), 1);
        QCOMPARE(m_state->notice(), QString());
    }

    void importReviewWithNothingSelectedCannotImport()
    {
        makeUnlockedView({makeAccount(QStringLiteral("Gamma"), QStringLiteral("carol"))});
        ImportReviewModel model;
        model.ingest(migrationExport({QStringLiteral("Acme:alice")}));
        QSignalSpy importRequested(m_tab, SIGNAL(importRequested()));
        m_tab->setProperty("importModel", QVariant::fromValue<QObject *>(&model));
        m_state->setAddScreen(QStringLiteral("importReview"));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = item(QStringLiteral("importButton"))));
        QCOMPARE(item(QStringLiteral("foundCount"))->property("text").toString(), QStringLiteral("Found 1 account"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("Import 1 account"));

        click(shown(QStringLiteral("reviewCheck")).first());
        QTRY_COMPARE(button->property("text").toString(), QStringLiteral("Import 0 accounts"));
        QVERIFY(!button->isEnabled());
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        click(button);
        QCOMPARE(importRequested.count(), 0);

        // Escape cancels.
        QSignalSpy cancelled(m_tab, SIGNAL(importCancelled()));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 1);
    }

    void noticeKeepsItsFullTimeForANewTextAndNeverExpiresOffScreen()
    {
        makeUnlockedView({makeAccount(QStringLiteral("GitHub"), QStringLiteral("ada"))});
        QSignalSpy expired(m_state, &CodesTabState::noticeExpired);
        m_state->setNotice(QStringLiteral("Imported 1"));
        m_fixture->clock.advance(3s);
        m_state->setNotice(QStringLiteral("Imported 2"));
        m_fixture->clock.advance(3s);
        QCOMPARE(m_state->notice(), QStringLiteral("Imported 2"));
        m_fixture->clock.advance(1s);
        QCOMPARE(expired.count(), 1);

        // Taken off screen (the edit screen replaces the list) before its time: it stays set.
        m_state->setNotice(QStringLiteral("Imported 3"));
        m_state->beginEditing(m_fixture->store.accounts().first().id.toString());
        m_fixture->clock.advance(10s);
        QCOMPARE(expired.count(), 1);
        QCOMPARE(m_state->notice(), QStringLiteral("Imported 3"));

        // A notice with no accounts to list is not shown.
        m_state->endEditing();
        m_fixture->store.remove(m_fixture->store.accounts().first().id);
        QCOMPARE(m_state->screen(), QStringLiteral("empty"));
        QVERIFY(!m_state->showsNotice());
    }

    void captureHidingFollowsItsFlagAndIsNotEnforcedHere()
    {
        makeView();
        QQmlComponent component(m_engine.get());
        component.setData(R"(
import QtQuick
import Varnelo.Panel
Window {
    id: win
    property bool codesShown: false
    width: 100; height: 100; visible: true
    CaptureHiding { objectName: "hiding"; hidden: win.codesShown }
}
)",
                          QUrl(QStringLiteral("qrc:/tst_codesviews/Capture.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        WindowCaptureExclusion &exclusion = WindowCaptureExclusion::system();
        QVERIFY(!exclusion.isEnforced());
        QCOMPARE(window->findChild<QObject *>("hiding")->property("isEnforced").toBool(), false);
        QCOMPARE(exclusion.sharingType(*window), WindowCaptureExclusion::SharingType::readOnly);
        window->setProperty("codesShown", true);
        QCOMPARE(exclusion.sharingType(*window), WindowCaptureExclusion::SharingType::none);
        window->setProperty("codesShown", false);
        QCOMPARE(exclusion.sharingType(*window), WindowCaptureExclusion::SharingType::readOnly);

        // Set before it has a window, the flag is applied once it enters one.
        window->setProperty("codesShown", true);
        auto *hiding = window->findChild<QQuickItem *>("hiding");
        hiding->setParentItem(nullptr);
        window->setProperty("codesShown", false);
        hiding->setProperty("hidden", true);
        QQuickWindow other;
        QCOMPARE(exclusion.sharingType(other), WindowCaptureExclusion::SharingType::readOnly);
        hiding->setParentItem(other.contentItem());
        QCOMPARE(exclusion.sharingType(other), WindowCaptureExclusion::SharingType::none);
        // Leaving a window leaves its type as it was.
        hiding->setParentItem(nullptr);
        QCOMPARE(exclusion.sharingType(other), WindowCaptureExclusion::SharingType::none);
    }
};

VARNELO_TEST_MAIN(TestCodesViews)
#include "tst_codesviews.moc"
