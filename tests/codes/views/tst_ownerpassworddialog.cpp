#include "codes/views/AuthError.h"
#include "codes/views/OwnerPasswordDialog.h"
#include "platform/DialogAttachment.h"
#include "support/DrawnColour.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QWindow>

namespace {

const QString reasonText = QStringLiteral("Unlock your 2FA codes");

QQuickView *shownDialog()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (auto *view = qobject_cast<QQuickView *>(window); view && view->isVisible() && view->rootObject())
            return view;
    }
    return nullptr;
}

// Closes a dialog the test left open and waits for its task to end, so a failed check
// leaves no dialog for the next test.
template <typename Outcome> auto closeWhenDone(const Outcome &outcome)
{
    return qScopeGuard([outcome] {
        if (QQuickView *left = shownDialog())
            left->close();
        (void)QTest::qWaitFor([&outcome] { return outcome->finished; });
    });
}

// Records what each prompt's window looked like as it was tied to its window.
class RecordingAttachment : public DialogAttachment
{
public:
    struct Call {
        QPointer<QWindow> dialog;
        QPointer<QWindow> parent;
        bool shown = false;
    };

    bool attach(QWindow *dialog) override
    {
        calls.append({dialog, dialog->transientParent(), dialog->isVisible() && dialog->handle() != nullptr});
        return true;
    }

    QList<Call> calls;
};

} // namespace

class TestOwnerPasswordDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void submittedPasswordComesBackAsUtf8()
    {
        OwnerPasswordDialog dialog;
        QVERIFY(dialog.canPrompt());
        const auto outcome = startTask(dialog.askPassword(reasonText));
        QTRY_VERIFY(shownDialog());
        QQuickItem *root = shownDialog()->rootObject();
        auto *reasonLabel = root->findChild<QObject *>(QStringLiteral("reasonLabel"));
        QVERIFY(reasonLabel);
        QCOMPARE(reasonLabel->property("text").toString(), reasonText);

        auto *field = root->findChild<QObject *>(QStringLiteral("passwordField"));
        QVERIFY(field);
        QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
        const QString typed = QStringLiteral("pässwörd \U0001F511");
        field->setProperty("text", typed);
        QVERIFY(QMetaObject::invokeMethod(root, "submit"));
        // The field lets go of the password as it hands it over.
        QCOMPARE(field->property("text").toString(), QString());

        QTRY_VERIFY(outcome->finished);
        QVERIFY2(!outcome->error, outcome->errorText().constData());
        QCOMPARE(*outcome->value, std::optional<QByteArray>(typed.toUtf8()));
        QTRY_VERIFY(!shownDialog());
    }

    void typingGoesToThePasswordFieldAtOnce()
    {
        OwnerPasswordDialog dialog;
        const auto outcome = startTask(dialog.askPassword(reasonText));
        auto closeLeftOver = closeWhenDone(outcome);
        QQuickView *view = nullptr;
        QTRY_VERIFY((view = shownDialog()));
        auto *field = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("passwordField"));
        QVERIFY(field);
        QTRY_VERIFY(view->isActive());
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char key : QByteArrayLiteral("secret"))
            QTest::keyClick(view, key);
        QCOMPARE(field->property("text").toString(), QStringLiteral("secret"));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(outcome->finished);
        QCOMPARE(*outcome->value, std::optional<QByteArray>("secret"));
    }

    // Asked over the dark panel, the prompt is dark too: its ground, its field and its buttons.
    void thePromptIsDark()
    {
        OwnerPasswordDialog dialog;
        const auto outcome = startTask(dialog.askPassword(reasonText));
        auto closeLeftOver = closeWhenDone(outcome);
        QQuickView *view = nullptr;
        QTRY_VERIFY((view = shownDialog()));
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QQuickItem *root = view->rootObject();
        for (const QString &name : {QStringLiteral("passwordField"), QStringLiteral("cancelButton")}) {
            auto *item = root->findChild<QQuickItem *>(name);
            QVERIFY2(item, qPrintable(name));
            const QColor ground = drawnColour(item, QPointF(item->width() - 5, item->height() / 2));
            QVERIFY2(isDarkGround(ground), qPrintable(name + QLatin1Char(' ') + ground.name()));
        }
        const QColor ground = drawnColour(root, QPointF(4, 4));
        QVERIFY2(isDarkGround(ground), qPrintable(ground.name()));
    }

    void cancellingGivesNoPassword_data()
    {
        QTest::addColumn<bool>("byClosingTheWindow");
        QTest::newRow("Cancel") << false;
        QTest::newRow("window closed") << true;
    }

    void cancellingGivesNoPassword()
    {
        QFETCH(bool, byClosingTheWindow);
        OwnerPasswordDialog dialog;
        const auto outcome = startTask(dialog.askPassword(reasonText));
        QTRY_VERIFY(shownDialog());
        QQuickView *view = shownDialog();
        // Submitting an empty field is no answer.
        QVERIFY(QMetaObject::invokeMethod(view->rootObject(), "submit"));
        if (byClosingTheWindow)
            view->close();
        else
            QVERIFY(QMetaObject::invokeMethod(view->rootObject(), "cancelled"));

        QTRY_VERIFY(outcome->finished);
        QVERIFY2(!outcome->error, outcome->errorText().constData());
        QCOMPARE(*outcome->value, std::optional<QByteArray>());
    }

    // Asked over a window, the prompt is that window's own, leaves it usable, goes when it
    // hides and has a title of its own beside it. It is a dialog with a title bar and a
    // close button, whatever the window it is over: a popup would end a popup it is over,
    // or open beneath a window without the keyboard.
    void aPromptOverAWindowBelongsToIt_data()
    {
        QTest::addColumn<Qt::WindowType>("type");
        QTest::newRow("tool window") << Qt::Tool;
        QTest::newRow("popup") << Qt::Popup;
    }
    void aPromptOverAWindowBelongsToIt()
    {
        QFETCH(Qt::WindowType, type);
        QWindow over;
        over.setTitle(QStringLiteral("Varnelo"));
        over.setFlags(type | Qt::FramelessWindowHint);
        over.resize(360, 400);
        over.show();
        QVERIFY(QTest::qWaitForWindowExposed(&over));
        OwnerPasswordDialog dialog([&over] { return &over; });
        const auto outcome = startTask(dialog.askPassword(reasonText));
        auto closeLeftOver = closeWhenDone(outcome);
        QQuickView *view = nullptr;
        QTRY_VERIFY((view = shownDialog()));
        QCOMPARE(view->transientParent(), &over);
        QCOMPARE(view->modality(), Qt::NonModal);
        QCOMPARE(view->type(), Qt::Dialog);
        // No buttons to minimize or maximize a question.
        QVERIFY(!view->flags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!view->flags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!view->title().isEmpty());
        QVERIFY(view->title() != over.title());

        over.hide();
        QTRY_VERIFY(outcome->finished);
        QCOMPARE(*outcome->value, std::optional<QByteArray>());
        QTRY_VERIFY(!shownDialog());
    }

    // A desktop that places windows itself opens the prompt over the window it was asked
    // from (a plain window such as Settings) only when told it is that window's dialog, once
    // its native window exists and before it is first on screen. A prompt over no window is no
    // one's dialog, and one given room on its window (the panel's, below its tabs) is not tied
    // to it: the tie would hold every click on the rest of that window.
    void aPromptIsTiedToItsWindowOnceShown_data()
    {
        QTest::addColumn<bool>("overAWindow");
        QTest::addColumn<Qt::WindowType>("type");
        QTest::addColumn<QRect>("room");
        QTest::addColumn<bool>("tied");
        QTest::newRow("over a plain window") << true << Qt::Window << QRect() << true;
        QTest::newRow("over a tool window") << true << Qt::Tool << QRect() << true;
        QTest::newRow("on part of its window") << true << Qt::Tool << QRect(0, 60, 500, 340) << false;
        QTest::newRow("over none") << false << Qt::Window << QRect() << false;
    }
    void aPromptIsTiedToItsWindowOnceShown()
    {
        QFETCH(bool, overAWindow);
        QFETCH(Qt::WindowType, type);
        QFETCH(QRect, room);
        QFETCH(bool, tied);
        QWindow over;
        over.setTitle(QStringLiteral("Settings"));
        over.setFlags(type);
        over.resize(500, 400);
        over.show();
        QVERIFY(QTest::qWaitForWindowExposed(&over));
        auto attachment = std::make_shared<RecordingAttachment>();
        OwnerPasswordDialog dialog([&over, overAWindow] { return overAWindow ? &over : nullptr; },
                                   [room](const QWindow &) { return room; }, attachment);
        const auto outcome = startTask(dialog.askPassword(reasonText));
        auto closeLeftOver = closeWhenDone(outcome);
        QQuickView *view = nullptr;
        QTRY_VERIFY((view = shownDialog()));
        if (tied) {
            QCOMPARE(attachment->calls.size(), 1);
            QCOMPARE(attachment->calls.first().dialog.data(), view);
            QCOMPARE(attachment->calls.first().parent.data(), &over);
            QVERIFY(attachment->calls.first().shown);
        } else {
            QVERIFY(attachment->calls.isEmpty());
        }

        QVERIFY(QMetaObject::invokeMethod(view->rootObject(), "submitted", Q_ARG(QString, QStringLiteral("pw"))));
        QTRY_VERIFY(outcome->finished);
        QCOMPARE(*outcome->value, std::optional<QByteArray>("pw"));
        QCOMPARE(attachment->calls.size(), tied ? 1 : 0);
    }

    // Where the desktop has no such notion (no Wayland compositor here), the desktop's own
    // tie says so and the prompt over a window answers as ever.
    void withoutTheDesktopsNotionThePromptStillAnswers()
    {
        QWindow over;
        over.resize(500, 400);
        over.show();
        QVERIFY(QTest::qWaitForWindowExposed(&over));
        QWindow child;
        child.setTransientParent(&over);
        child.resize(100, 100);
        child.show();
        QVERIFY(QTest::qWaitForWindowExposed(&child));
        QVERIFY(!makeDesktopDialogAttachment()->attach(&child));
        QVERIFY(!makeDesktopDialogAttachment()->attach(nullptr));

        OwnerPasswordDialog dialog([&over] { return &over; });
        const auto outcome = startTask(dialog.askPassword(reasonText));
        auto closeLeftOver = closeWhenDone(outcome);
        QQuickView *view = nullptr;
        QTRY_VERIFY((view = shownDialog()));
        QCOMPARE(view->transientParent(), &over);
        QVERIFY(QMetaObject::invokeMethod(view->rootObject(), "submitted", Q_ARG(QString, QStringLiteral("pw"))));
        QTRY_VERIFY(outcome->finished);
        QCOMPARE(*outcome->value, std::optional<QByteArray>("pw"));
    }

    // While it is up the prompt follows the window it was asked over; once it is answered,
    // every other tie between that window and the dialog is as it was.
    void aPromptFollowsItsWindowAndLeavesItsOtherTiesAlone()
    {
        QWindow over;
        over.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        over.setGeometry(60, 60, 400, 300);
        over.show();
        QVERIFY(QTest::qWaitForWindowExposed(&over));
        OwnerPasswordDialog dialog([&over] { return &over; });
        int resizesSeen = 0;
        connect(&over, &QWindow::widthChanged, &dialog, [&resizesSeen] { ++resizesSeen; });
        const auto outcome = startTask(dialog.askPassword(reasonText));
        auto closeLeftOver = closeWhenDone(outcome);
        QQuickView *view = nullptr;
        QTRY_VERIFY((view = shownDialog()));
        QVERIFY(QTest::qWaitForWindowExposed(view));
        const QPoint before = view->framePosition();
        over.setPosition(over.position() + QPoint(30, 20));
        QTRY_VERIFY(view->framePosition().x() > before.x() && view->framePosition().y() > before.y());
        const QPoint offset = view->framePosition() - over.position();
        over.setPosition(over.position() + QPoint(30, 20));
        QTRY_COMPARE(view->framePosition() - over.position(), offset);

        QVERIFY(QMetaObject::invokeMethod(view->rootObject(), "cancelled"));
        QTRY_VERIFY(outcome->finished);
        QTRY_VERIFY(!shownDialog());
        over.resize(420, 300);
        QTRY_COMPARE(resizesSeen, 1);
    }

    void oneDialogAtATime()
    {
        OwnerPasswordDialog dialog;
        const auto first = startTask(dialog.askPassword(reasonText));
        QTRY_VERIFY(shownDialog());
        const auto second = startTask(dialog.askPassword(reasonText));
        QTRY_VERIFY(second->finished);
        QCOMPARE(second->errorAs<AuthError>()->code(), AuthError::Code::appCancel);

        QVERIFY(QMetaObject::invokeMethod(shownDialog()->rootObject(), "cancelled"));
        QTRY_VERIFY(first->finished);
        QCOMPARE(*first->value, std::optional<QByteArray>());
    }

    void goingAwayWithTheQuestionUpWithdrawsIt()
    {
        auto dialog = std::make_unique<OwnerPasswordDialog>();
        const auto outcome = startTask(dialog->askPassword(reasonText));
        QTRY_VERIFY(shownDialog());

        dialog.reset();
        QTRY_VERIFY(outcome->finished);
        const std::optional<AuthError> error = outcome->errorAs<AuthError>();
        QVERIFY2(error, outcome->errorText().constData());
        QCOMPARE(error->code(), AuthError::Code::appCancel);
        QTRY_VERIFY(!shownDialog());
    }

    void onlyTheGuiThreadCanPrompt()
    {
        OwnerPasswordDialog dialog;
        bool fromWorker = true;
        std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = dialog.canPrompt(); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QVERIFY(!fromWorker);
        QVERIFY(dialog.canPrompt());

        // A dialog made on another thread could never hear the window's answers.
        std::unique_ptr<OwnerPasswordDialog> foreign;
        std::unique_ptr<QThread> maker(QThread::create([&] { foreign = std::make_unique<OwnerPasswordDialog>(); }));
        maker->start();
        QVERIFY(maker->wait(10000));
        QVERIFY(!foreign->canPrompt());
    }
};

VARNELO_TEST_MAIN(TestOwnerPasswordDialog)
#include "tst_ownerpassworddialog.moc"
