#include "codes/views/OwnerPasswordDialog.h"
#include "platform/FileDialogs.h"
#include "support/RealInput.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};

// The test's own connection to the X server: it reads where the server sends typed keys,
// and types there as a keyboard would, into whichever window has the focus.
class X11Keyboard
{
public:
    X11Keyboard()
        : m_connection(xcb_connect(nullptr, nullptr))
    {}
    ~X11Keyboard() { xcb_disconnect(m_connection); }

    [[nodiscard]] bool isValid() const { return xcb_connection_has_error(m_connection) == 0; }

    [[nodiscard]] xcb_window_t focus() const
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return reply ? reply->focus : XCB_WINDOW_NONE;
    }

    // Presses and lets go of the key that types `latin1` (a lower-case letter), sent where
    // the server sends typed keys: to the focus window.
    bool type(char latin1)
    {
        const xcb_keycode_t code = keycodeFor(xcb_keysym_t(latin1));
        if (code == 0)
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event{};
            event.response_type = type;
            event.detail = code;
            event.root = root;
            event.event = focus();
            event.same_screen = 1;
            xcb_send_event(m_connection, 0, XCB_SEND_EVENT_DEST_ITEM_FOCUS, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&event));
        }
        xcb_flush(m_connection);
        return true;
    }

private:
    [[nodiscard]] xcb_keycode_t keycodeFor(xcb_keysym_t symbol) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeDeleter> reply(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr));
        if (!reply)
            return 0;
        const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(reply.get());
        for (int index = 0; index < count * reply->keysyms_per_keycode; ++index) {
            if (symbols[index] == symbol)
                return xcb_keycode_t(setup->min_keycode + index / reply->keysyms_per_keycode);
        }
        return 0;
    }

    xcb_connection_t *m_connection;
};

// A window of the app with a text field that holds the keyboard focus while the window is
// active: what a dialog is asked over (the settings' backup form, the panel).
class FormWindow
{
public:
    FormWindow()
    {
        QQmlComponent component(m_view.engine());
        component.setData("import QtQuick\nTextInput { width: 320; height: 200; focus: true }", QUrl());
        m_field = qobject_cast<QQuickItem *>(component.create());
        if (!m_field)
            return;
        m_field->setParent(&m_view);
        m_field->setParentItem(m_view.contentItem());
        m_field->forceActiveFocus();
        m_view.setTitle(QStringLiteral("Form"));
        m_view.resize(320, 200);
        m_view.setPosition(100, 100);
    }

    [[nodiscard]] QQuickView &window() { return m_view; }
    [[nodiscard]] QString text() const { return m_field ? m_field->property("text").toString() : QString(); }
    [[nodiscard]] bool isValid() const { return m_field != nullptr; }

private:
    QQuickView m_view;
    QQuickItem *m_field = nullptr;
};

// Keeps from the app the server's news that the keyboard moved, as long as it lives: what
// a busy app has not read yet.
class FocusNewsHeldBack : public QAbstractNativeEventFilter
{
public:
    FocusNewsHeldBack() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~FocusNewsHeldBack() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    FocusNewsHeldBack(const FocusNewsHeldBack &) = delete;
    FocusNewsHeldBack &operator=(const FocusNewsHeldBack &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const uint8_t type = static_cast<const xcb_generic_event_t *>(message)->response_type & 0x7f;
        return type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT;
    }
};

QWindow *shownPrompt()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == OwnerPasswordDialog::title)
            return window;
    }
    return nullptr;
}

QFileDialog *shownFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

// With no window manager, nothing but the app gives the keyboard back once a dialog it put
// up goes: the X server hands it to the root window, where typed keys reach nothing.
// (The test server runs no window manager.)
class TestDialogFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display (runs under Xvfb in the test suite)");
    }

    void theWindowAskedOverHasTheKeyboardAgain_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("answered");
        // Cancelled once the server has given the dialog the keyboard but before the app
        // has read that news, as on a busy machine: the app still takes the window it
        // was asked over for the one with the focus.
        QTest::addColumn<bool>("beforeTheAppHears");
        QTest::newRow("password prompt answered") << QStringLiteral("prompt") << true << false;
        QTest::newRow("password prompt cancelled") << QStringLiteral("prompt") << false << false;
        QTest::newRow("password prompt cancelled before the app hears") << QStringLiteral("prompt") << false << true;
        QTest::newRow("file dialog cancelled") << QStringLiteral("file") << false << false;
        QTest::newRow("file dialog cancelled before the app hears") << QStringLiteral("file") << false << true;
        // The name typed, and Return pressed while the list of names it completes to shows.
        QTest::newRow("file dialog answered by typing") << QStringLiteral("file") << true << false;
    }
    void theWindowAskedOverHasTheKeyboardAgain()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, answered);
        QFETCH(bool, beforeTheAppHears);
        X11Keyboard keyboard;
        QVERIFY(keyboard.isValid());
        FormWindow form;
        QVERIFY(form.isValid());
        form.window().show();
        form.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&form.window()));
        const xcb_window_t formWindow = xcb_window_t(form.window().winId());
        QTRY_COMPARE(keyboard.focus(), formWindow);
        std::optional<FocusNewsHeldBack> heldBack;
        if (beforeTheAppHears)
            heldBack.emplace();

        if (dialog == QLatin1String("prompt")) {
            OwnerPasswordDialog prompt([&form]() -> QWindow * { return &form.window(); });
            const auto outcome = startTask(prompt.askPassword(QStringLiteral("Export your codes")));
            QWindow *shown = nullptr;
            QTRY_VERIFY((shown = shownPrompt()));
            // The prompt itself takes the keyboard as it opens.
            QTRY_COMPARE(keyboard.focus(), xcb_window_t(shown->winId()));
            if (beforeTheAppHears)
                QVERIFY(QGuiApplication::focusWindow() == &form.window());
            auto *root = qobject_cast<QQuickView *>(shown)->rootObject();
            if (answered) {
                QVERIFY(keyboard.type('p'));
                QVERIFY(QTest::qWaitFor([root] {
                    auto *field = root->findChild<QObject *>(QStringLiteral("passwordField"));
                    return field && field->property("text").toString() == QLatin1String("p");
                }));
                QVERIFY(QMetaObject::invokeMethod(root, "submit"));
            } else {
                QVERIFY(QMetaObject::invokeMethod(root, "cancelled"));
            }
            QTRY_VERIFY(outcome->finished);
            QCOMPARE(*outcome->value, answered ? std::optional<QByteArray>("p") : std::nullopt);
        } else {
            // A folder with two names that start alike, so the start of one lists both.
            QTemporaryDir folder;
            QVERIFY(folder.isValid());
            for (const char *name : {"backup.txt", "backup.txt.old"}) {
                QFile file(folder.filePath(QString::fromLatin1(name)));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            QFileDialog fileDialog(nullptr, QStringLiteral("Import Backup"), folder.path());
            fileDialog.setOption(QFileDialog::DontUseNativeDialog);
            fileDialog.setFileMode(QFileDialog::ExistingFile);
            // Once it holds the keyboard the user cancels it, or types the name and, with
            // the names it completes to listed, presses Return.
            bool typed = false;
            bool returned = false;
            QTimer user;
            connect(&user, &QTimer::timeout, this, [&] {
                QFileDialog *shown = shownFileDialog();
                if (!shown || !shown->windowHandle() || returned)
                    return;
                if (!answered) {
                    if (keyboard.focus() == xcb_window_t(shown->winId()))
                        shown->reject();
                    return;
                }
                auto *name = shown->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                if (!name || !name->completer())
                    return;
                if (!typed && keyboard.focus() == xcb_window_t(shown->winId()) && name->hasFocus()) {
                    typed = typeText(QStringLiteral("backup.txt"));
                } else if (typed && name->text() == QLatin1String("backup.txt") &&
                           name->completer()->popup()->isVisible()) {
                    returned = pressKey(QStringLiteral("Return"));
                }
            });
            user.start(50);
            const std::optional<QString> chosen = FileDialogs::chosenFile(fileDialog);
            if (beforeTheAppHears)
                QVERIFY(QGuiApplication::focusWindow() == &form.window());
            QCOMPARE(chosen, answered ? std::optional<QString>(folder.filePath(QStringLiteral("backup.txt")))
                                      : std::optional<QString>());
        }

        heldBack.reset();
        QTRY_COMPARE(keyboard.focus(), formWindow);
        QVERIFY(keyboard.type('o'));
        QVERIFY(keyboard.type('k'));
        QTRY_COMPARE(form.text(), QStringLiteral("ok"));
    }
};

VARNELO_TEST_MAIN(TestDialogFocus)
#include "tst_dialogfocus.moc"
