#include "app/AppDelegate.h"
#include "app/QmlCrashReportPresenter.h"
#include "app/SettingsWindowController.h"
#include "app/StatusPanelController.h"
#include "app/UpdateResultAlert.h"
#include "codes/adding/AddAccountFlow.h"
#include "codes/views/CameraScanState.h"
#include "codes/views/CameraScanWindowController.h"
#include "core/KeychainStore.h"
#include "core/SwitchID.h"
#include "core/UpdateService.h"
#include "platform/GlobalShortcuts.h"
#include "platform/ImageFilePicker.h"
#include "platform/Preferences.h"
#include "platform/ToolPaths.h"
#include "settings/OnboardingWindowController.h"
#include "settings/SettingsServices.h"
#include "support/DrawnColour.h"
#include "support/FakeLauncher.h"
#include "support/ShownText.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <glib-object.h>

#include <functional>

class TestAppDelegate : public QObject
{
    Q_OBJECT

    // Opening the panel refreshes the network state; its public-address lookup must stay on this machine.
    static void keepLookupsLocal(Preferences &prefs)
    {
        prefs.setString(QStringLiteral("network.publicAddressEndpoint"), QStringLiteral("http://127.0.0.1:9/"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The crash check reads the state folder; keep it away from the user's.
        QVERIFY(m_home.isValid());
        qputenv("XDG_STATE_HOME", m_home.filePath(QStringLiteral("state")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        // No sound server in this runtime folder, as on a build machine: the microphone
        // switch asks no pactl that could outlive a case.
        QDir(m_home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_home.filePath(QStringLiteral("run")).toUtf8());
        qunsetenv("PULSE_SERVER");
    }

    // A launch leaves what only a feature's first use needs alone: the QR detector's
    // library is not loaded, and no desktop setting has reached the settings backend
    // (asking which switches exist reads the installed schemas only). First, so no
    // other case has used them in this process yet.
    void aLaunchLeavesFirstUseLibrariesAlone()
    {
        Preferences prefs;
        keepLookupsLocal(prefs);
        prefs.setBool(AppDelegate::onboardingCompletedKey, true);
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();
        QCoreApplication::processEvents();

        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QString mapped = QString::fromUtf8(maps.readAll());
        QVERIFY(!mapped.contains(QRegularExpression(QStringLiteral("/libZXing\\.so"))));
        QCOMPARE(g_type_from_name("GSettings"), GType(0));
    }

    // The add-account flow shows the camera window through the panel controller, and
    // dropping the import closes it again; under the test harness there is no camera.
    void addAccountFlowOpensTheCameraWindowThroughThePanel()
    {
        Preferences prefs;
        keepLookupsLocal(prefs);
        prefs.setBool(AppDelegate::onboardingCompletedKey, true);
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();
        AddAccountFlow *flow = delegate.addAccountFlow();
        QVERIFY(flow);

        flow->show(AddAccountFlow::Screen::sources);
        flow->scanWithCamera();
        CameraScanWindowController *camera = delegate.panelController()->cameraWindow();
        QVERIFY(camera);
        QVERIFY(camera->isOpen());
        QTRY_COMPARE(camera->state()->camera(), CameraScanState::Camera::unavailable);

        flow->close();
        QVERIFY(!camera->isOpen());
        QVERIFY(!flow->importModel());
    }

    void launchShowsNoWindowButTheStatusItem()
    {
        Preferences prefs;
        keepLookupsLocal(prefs);
        prefs.setBool(AppDelegate::onboardingCompletedKey, true);
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();

        QVERIFY(delegate.panelController());
        QVERIFY(!delegate.panelController()->presence().isVisible());
        QVERIFY(!delegate.settingsController());
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible())
                QVERIFY2(window->width() < 200 && window->height() < 40, qPrintable(window->title()));
        }
    }

    // Each delegate builds and owns its process-wide objects: nothing one changes is seen
    // by another in the same process, and under the test harness all are in memory.
    void twoDelegatesShareNoState()
    {
        Preferences firstPreferences;
        keepLookupsLocal(firstPreferences);
        Preferences secondPreferences;
        keepLookupsLocal(secondPreferences);
        AppDelegate first(firstPreferences);
        AppDelegate second(secondPreferences);
        QCOMPARE(first.facilities(), Facilities::inMemory);

        first.keychain().save(QStringLiteral("token"), QStringLiteral("tests.account"));
        QCOMPARE(first.keychain().read(QStringLiteral("tests.account")), std::optional(QStringLiteral("token")));
        QCOMPARE(second.keychain().read(QStringLiteral("tests.account")), std::nullopt);

        first.updates().setAutomaticallyChecksForUpdates(false);
        QVERIFY(!first.updates().automaticallyChecksForUpdates());
        QVERIFY(second.updates().automaticallyChecksForUpdates());

        auto *firstShortcuts = dynamic_cast<InMemoryGlobalShortcuts *>(&first.shortcuts());
        auto *secondShortcuts = dynamic_cast<InMemoryGlobalShortcuts *>(&second.shortcuts());
        QVERIFY(firstShortcuts);
        QVERIFY(secondShortcuts);
        first.applicationDidFinishLaunching();
        QCOMPARE(firstShortcuts->names().size(), qsizetype(SwitchIDs::allCases.size()));
        QCOMPARE(secondShortcuts->names(), QStringList());
    }

    void settingsBeforeLaunchOnlyRemembersTheTab()
    {
        Preferences prefs;
        keepLookupsLocal(prefs);
        AppDelegate delegate(prefs);
        delegate.showSettings(QStringLiteral("usage"));
        QCOMPARE(prefs.stringValue(AppDelegate::selectedSettingsTabKey),
                 std::optional<QString>(QStringLiteral("usage")));
        QVERIFY(!delegate.settingsController());
    }

    void settingsWindowIsCreatedOnceAndSwitchesTab()
    {
        Preferences prefs;
        keepLookupsLocal(prefs);
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();

        delegate.showSettings(QStringLiteral("codes"));
        SettingsWindowController *controller = delegate.settingsController();
        QVERIFY(controller);
        QQuickView *window = controller->window();
        QVERIFY(window->isVisible());
        QCOMPARE(window->title(), QStringLiteral("Varnelo Settings"));
        QCOMPARE(window->size(), QSize(780, 540));

        window->close();
        QVERIFY(!window->isVisible());
        delegate.showSettings(QStringLiteral("about"));
        QCOMPARE(delegate.settingsController(), controller);
        QCOMPARE(controller->window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(prefs.stringValue(AppDelegate::selectedSettingsTabKey),
                 std::optional<QString>(QStringLiteral("about")));
    }

    // The user's steps on a fresh launch: a first request opens the window, the window is
    // closed, a second request reopens it; the page follows the second request, although
    // no tab was ever picked in the window.
    void secondRequestAfterCloseShowsItsPage_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("gear, then Customize") << "general"
                                              << "customize";
        QTest::newRow("Connect, then Customize") << "deploys"
                                                 << "customize";
        QTest::newRow("gear, then Manage accounts") << "general"
                                                    << "usage";
        QTest::newRow("Customize, then the gear") << "customize"
                                                  << "general";
    }
    void secondRequestAfterCloseShowsItsPage()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        Preferences prefs;
        keepLookupsLocal(prefs);
        prefs.setBool(AppDelegate::onboardingCompletedKey, true);
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();
        // The window's root is the settings view; its current page is the one on screen.
        const auto shownPage = [&delegate]() -> QString {
            const QObject *view = delegate.settingsController()->window()->rootObject();
            const auto *page = view->property("currentPage").value<QObject *>();
            return page ? page->objectName() : QString();
        };

        delegate.showSettings(first);
        QQuickView *window = delegate.settingsController()->window();
        QVERIFY(window->isVisible());
        QTRY_COMPARE(shownPage(), QStringLiteral("page_") + first);
        window->close();

        delegate.showSettings(second);
        QVERIFY(window->isVisible());
        QTRY_COMPARE(shownPage(), QStringLiteral("page_") + second);
    }

    // A fresh profile gets the welcome window once; closing it ends onboarding for good.
    void onboardingShowsOnTheFirstLaunchOnly()
    {
        Preferences prefs;
        keepLookupsLocal(prefs);
        {
            AppDelegate delegate(prefs);
            delegate.applicationDidFinishLaunching();
            OnboardingWindowController *onboarding = delegate.onboardingController();
            QVERIFY(onboarding);
            QVERIFY(onboarding->window()->isVisible());
            QCOMPARE(onboarding->window()->title(), QStringLiteral("Welcome to Varnelo"));
            // Without a tray here, the page points at the strip, not at an icon by the clock.
            const auto *intro =
                onboarding->window()->rootObject()->findChild<QObject *>(QStringLiteral("onboardingIntro"));
            QVERIFY(intro);
            QVERIFY2(
                intro->property("text").toString().startsWith(QStringLiteral("Use the Varnelo strip at the top right")),
                qPrintable(intro->property("text").toString()));
            onboarding->window()->close();
            QCOMPARE(prefs.boolValue(AppDelegate::onboardingCompletedKey), std::optional(true));
        }
        AppDelegate again(prefs);
        again.applicationDidFinishLaunching();
        QVERIFY(!again.onboardingController());
    }

    void reopenOpensThePanel()
    {
        Preferences prefs;
        keepLookupsLocal(prefs);
        AppDelegate delegate(prefs);
        delegate.applicationShouldHandleReopen(); // before launch: nothing to open, no crash
        delegate.applicationDidFinishLaunching();
        delegate.applicationShouldHandleReopen();
        QTRY_VERIFY(delegate.panelController()->presence().isVisible());
        QVERIFY(!delegate.settingsController());
    }

    // A check the user asked for shows its outcome; without a feed address in the build,
    // that there is no update source.
    void aUserCheckShowsItsOutcome()
    {
        if (!UpdateService::configuredFeedAddress().isEmpty())
            QSKIP("This build has an update feed address.");
        Preferences prefs;
        keepLookupsLocal(prefs);
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();
        QVERIFY(!delegate.updateAlert().window());

        delegate.updates().checkForUpdates();
        QTRY_VERIFY(delegate.updateAlert().window());
        QQuickItem *root = delegate.updateAlert().window()->rootObject();
        QVERIFY(root);
        QCOMPARE(root->property("messageText").toString(), QStringLiteral("No update source is configured."));
        QCOMPARE(root->property("offersDownload").toBool(), false);

        // A newer version brings its address and the button that opens it.
        UpdateFeedEntry entry{QStringLiteral("9.0"), QUrl(QStringLiteral("https://example.org/varnelo-9.0.tar.gz")),
                              QStringLiteral("Faster.")};
        delegate.updateAlert().present(UpdateCheckResult::updateAvailable(entry));
        root = delegate.updateAlert().window()->rootObject();
        QCOMPARE(root->property("messageText").toString(), QStringLiteral("Varnelo 9.0 is available."));
        QCOMPARE(root->property("linkText").toString(), QStringLiteral("https://example.org/varnelo-9.0.tar.gz"));
        QCOMPARE(root->property("offersDownload").toBool(), true);
    }

    // The settings pages are dark, and so are the stock fields on them, whatever the
    // desktop's own scheme.
    void settingsFieldsAreDrawnDark_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("field");
        QTest::newRow("deploy token") << "deploys"
                                      << "tokenInput";
        QTest::newRow("new usage label") << "usage"
                                         << "newLabelInput";
    }
    void settingsFieldsAreDrawnDark()
    {
        QFETCH(QString, tab);
        QFETCH(QString, field);
        Preferences prefs;
        keepLookupsLocal(prefs);
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();
        delegate.showSettings(tab);
        QQuickView *window = delegate.settingsController()->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *input = nullptr;
        QTRY_VERIFY((input = itemNamed(window->rootObject(), field)) && input->isVisible() && input->width() > 0);
        // Inside its border, right of any text.
        const QColor ground = drawnColour(input, QPointF(input->width() - 5, input->height() / 2));
        QVERIFY2(isDarkGround(ground), qPrintable(ground.name()));
    }

    // The outcome of an update check is a dark alert to its buttons.
    void theUpdateAlertIsDark()
    {
        Preferences prefs;
        keepLookupsLocal(prefs);
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();
        delegate.updateAlert().present(UpdateCheckResult::upToDate());
        QQuickView *window = delegate.updateAlert().window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *ok = nullptr;
        for (QQuickItem *item : itemsUnder(window->rootObject())) {
            if (item->inherits("QQuickButton") && item->property("text").toString() == QLatin1String("OK"))
                ok = item;
        }
        QVERIFY(ok);
        const QColor ground = drawnColour(ok, QPointF(4, ok->height() / 2));
        QVERIFY2(isDarkGround(ground), qPrintable(ground.name()));
    }

    // The outcome alert answers the keys of an alert while it has the focus: Return
    // chooses its highlighted button (OK, or Download where a newer version is offered),
    // Escape the other one; either closes it.
    void theUpdateAlertAnswersReturnAndEscape_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("no update source, Return") << false << int(Qt::Key_Return) << false;
        QTest::newRow("no update source, Enter") << false << int(Qt::Key_Enter) << false;
        QTest::newRow("no update source, Escape") << false << int(Qt::Key_Escape) << false;
        QTest::newRow("newer version, Return") << true << int(Qt::Key_Return) << true;
        QTest::newRow("newer version, Escape") << true << int(Qt::Key_Escape) << false;
    }
    void theUpdateAlertAnswersReturnAndEscape()
    {
        QFETCH(bool, available);
        QFETCH(int, key);
        QFETCH(bool, downloads);
        // What the alert hands the desktop's URL handler to open in the browser.
        FakeLauncher xdgOpen(QStringLiteral("xdg-open"), 0);
        xdgOpen.installAs(ToolPaths::Tool::XdgOpen);
        const auto unset = qScopeGuard([] { ToolPaths::reset(); });

        UpdateResultAlert alert;
        const QUrl download(QStringLiteral("https://example.org/varnelo-9.0.tar.gz"));
        alert.present(available ? UpdateCheckResult::updateAvailable({QStringLiteral("9.0"), download, QString()})
                                : UpdateCheckResult::noUpdateSource());
        QQuickView *window = alert.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key(key));
        QTRY_VERIFY(!alert.window());
        if (downloads)
            QTRY_COMPARE(xdgOpen.arguments(), QStringList{download.toString(QUrl::FullyEncoded)});
        else
            QVERIFY(!xdgOpen.wasCalled());
    }

    // The offer to mail last run's crash report answers the same keys: Return sends,
    // Escape does not.
    void theCrashReportAlertAnswersReturnAndEscape_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("sends");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void theCrashReportAlertAnswersReturnAndEscape()
    {
        QFETCH(int, key);
        QFETCH(bool, sends);
        // The alert waits in its own event loop: answered from inside it.
        bool closedByKey = false;
        QTimer::singleShot(0, this, [&] {
            QQuickView *alert = nullptr;
            QVERIFY(QTest::qWaitFor([&] {
                for (QWindow *window : QGuiApplication::topLevelWindows()) {
                    auto *view = qobject_cast<QQuickView *>(window);
                    if (view && view->isVisible() && view->rootObject() &&
                        view->rootObject()->property("informativeText").isValid())
                        alert = view;
                }
                return alert != nullptr;
            }));
            // An alert the key left open is closed all the same, so the case ends.
            const auto closeAnyway = qScopeGuard([alert] { alert->close(); });
            QVERIFY(QTest::qWaitForWindowActive(alert));
            QTest::keyClick(alert, Qt::Key(key));
            QTRY_VERIFY(!alert->isVisible());
            closedByKey = true;
        });
        QmlCrashReportPresenter presenter;
        QCOMPARE(presenter.askToSend(m_home.filePath(QStringLiteral("report.crash"))), sends);
        QVERIFY(closedByKey);
    }

    // The file dialogs the app opens itself, where the desktop offers no file chooser of
    // its own (as here): dark from their grounds to their file lists, like every window.
    void theFileDialogsAreDark_data() { fileDialogs(); }
    void theFileDialogsAreDark()
    {
        QFETCH(QString, dialog);
        QImage drawn;
        QRect list;
        openFileDialog(dialog, [&](QFileDialog *shown) {
            drawn = shown->grab().toImage();
            // The list of files: a tree view in the detail view, a list view otherwise.
            for (QAbstractItemView *view : shown->findChildren<QAbstractItemView *>()) {
                if (view->isVisible() && view->width() > 100)
                    list = QRect(view->mapTo(shown, QPoint(0, 0)), view->size());
            }
        });
        QVERIFY(!drawn.isNull());
        QVERIFY(list.isValid());
        const QColor ground = drawn.pixelColor(4, 4);
        QVERIFY2(isDarkGround(ground), qPrintable(ground.name()));
        // Inside the list, below its header and right of any row's name.
        const QColor field = drawn.pixelColor(list.right() - 8, list.bottom() - 8);
        QVERIFY2(isDarkGround(field), qPrintable(field.name()));
    }

    // The same dialogs show every column of their file list whole, side by side: each
    // file's name, its size in bytes, its type's name and its date.
    void theFileDialogsShowTheirColumnsWhole_data() { fileDialogs(); }
    void theFileDialogsShowTheirColumnsWhole()
    {
        QFETCH(QString, dialog);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray realHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", realHome); });
        // Files each dialog lists: a backup, a picture, and a folder.
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        for (const QString &name : {QStringLiteral("Varnelo Codes.varnelocodes"), QStringLiteral("photo.png")}) {
            QFile file(home.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(479, 'x'));
        }

        int columns = 0;
        openFileDialog(dialog, [&](QFileDialog *shown) {
            auto *details = shown->findChild<QTreeView *>();
            QVERIFY(details);
            QVERIFY(details->isVisible());
            columns = details->header()->count();
            // Once the folder is read: the folder and one file the filter lets through.
            QTRY_VERIFY(details->model()->rowCount(details->rootIndex()) >= 2);
            QTRY_VERIFY2(columnsFit(details), qPrintable(columnWidths(details)));
        });
        QCOMPARE(columns, 4);
    }

private:
    static void fileDialogs()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Export Backup") << "export";
        QTest::newRow("Import Backup") << "import";
        QTest::newRow("From image") << "image";
    }

    // Opens one of the app's file dialogs, has `look` look at it while it is shown, and
    // cancels it.
    void openFileDialog(const QString &dialog, const std::function<void(QFileDialog *)> &look)
    {
        Preferences prefs;
        keepLookupsLocal(prefs);
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();
        SettingsServices *services = SettingsServices::create(nullptr, nullptr);
        QVERIFY(services);

        // The backup dialogs wait in their own event loop: looked at from inside it.
        bool looked = false;
        const auto lookAndCancel = [&] {
            QFileDialog *shown = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (shown = shownFileDialog()) && shown->isVisible(); }));
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            look(shown);
            looked = true;
            shown->reject();
        };
        if (dialog == QLatin1String("image")) {
            std::unique_ptr<ImageFilePicker> picker = makeImageFilePicker(Facilities::machine);
            std::shared_ptr<TaskOutcome<std::optional<QString>>> choice = startTask(picker->chooseImage());
            lookAndCancel();
            QTRY_VERIFY(choice->finished);
        } else {
            QTimer::singleShot(0, this, lookAndCancel);
            const std::optional<QString> chosen = dialog == QLatin1String("export")
                                                      ? services->actions().chooseSaveFile(QStringLiteral("codes.json"))
                                                      : services->actions().chooseOpenFile();
            QVERIFY(!chosen);
        }
        QVERIFY(looked);
    }

    // Whether each column of the file list is as wide as its header and rows need, and
    // all of them fit in the list's width together.
    static bool columnsFit(QTreeView *details)
    {
        QAbstractItemView *asView = details;
        QHeaderView *header = details->header();
        int used = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->sectionSize(column) <
                std::max(asView->sizeHintForColumn(column), header->sectionSizeHint(column)))
                return false;
            used += header->sectionSize(column);
        }
        return used <= details->viewport()->width();
    }

    static QString columnWidths(QTreeView *details)
    {
        QStringList widths;
        QAbstractItemView *asView = details;
        for (int column = 0; column < details->header()->count(); ++column)
            widths << QStringLiteral("%1 of %2")
                          .arg(details->header()->sectionSize(column))
                          .arg(std::max(asView->sizeHintForColumn(column), details->header()->sectionSizeHint(column)));
        return widths.join(QStringLiteral(", ")) + QStringLiteral(" in %1").arg(details->viewport()->width());
    }

    static QFileDialog *shownFileDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    QTemporaryDir m_home;
};

VARNELO_TEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
