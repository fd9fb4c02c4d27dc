/*
 * Tests the mirror switch, the preview state it shares with the camera preview view, and that
 * view, mostly against a fake camera access, with a few checks on this machine's real camera
 * access and on QML. Each slot gets a fresh fake camera, a MirrorPreviewState built from it and a
 * MirrorSwitch built from that state, created in that order and reset in reverse. Switch tests run
 * setOn and readIsOn as tasks and spin the event loop until they finish. View tests call start and
 * stop directly and watch the fake's last session through a QPointer, so a destroyed session reads
 * as null. The real-camera tests skip themselves whenever a video node exists under /dev.
 */
#include "FakeCameraAccess.h"
#include "core/SwitchError.h"
#include "platform/CameraError.h"
#include "platform/linux/QtMultimediaCameraAccess.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/MirrorCameraPreviewView.h"
#include "switches/MirrorPreviewState.h"
#include "switches/MirrorSwitch.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <grp.h>
#include <memory>
#include <sys/stat.h>

// Registers the authorization enum with Qt's meta-type system so QTest data columns and QFETCH can
// carry it.
Q_DECLARE_METATYPE(CameraAccess::Authorization)

namespace {

// Expected user-facing texts; QCOMPARE checks them character for character, so any wording change
// in the switch or the view has to be matched here.
const QString accessMessage = QStringLiteral("Varnelo doesn't have camera access.");
// Generic advice, expected whenever no owning group can be named; refusedAccessSaysWhatGrantsIt
// expects it for its empty-group row.
const QString accessRecovery =
    QStringLiteral("Give your account read and write access to the camera's device, then try Mirror again.");
const QString noCameraText = QStringLiteral("No camera was found.");
const QString cannotUseText = QStringLiteral("Varnelo couldn't start the camera preview.");

// A camera node of this machine, the ground truth for the real implementation.
bool machineHasVideoDevice()
{
    // QDir::System is needed because device nodes are not regular files and the default filter
    // would leave them out; a single node whose name starts with video is enough to make the
    // real-camera tests skip.
    return !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty();
}

} // namespace

// Fixture whose three members are rebuilt by init before every slot and released by cleanup after
// it.
class MirrorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Each object is built from the one created just before it, so they have to be created in
        // this order.
        m_camera = std::make_unique<FakeCameraAccess>();
        m_state = std::make_unique<MirrorPreviewState>(*m_camera);
        m_switch = std::make_unique<MirrorSwitch>(*m_state);
    }

    void cleanup()
    {
        // Reset in the reverse of init, so the switch and the state are gone before the camera
        // they were built from.
        m_switch.reset();
        m_state.reset();
        m_camera.reset();
    }

    // Two rows with a camera and one with none: availability should depend only on whether the
    // list is empty, not on which camera it holds.
    void offeredOnlyWithACamera_data()
    {
        QTest::addColumn<QStringList>("cameras");
        QTest::addColumn<bool>("available");
        QTest::newRow("built-in camera") << QStringList{QStringLiteral("Integrated Camera")} << true;
        QTest::newRow("only an external camera") << QStringList{QStringLiteral("USB Webcam")} << true;
        QTest::newRow("no camera") << QStringList{} << false;
    }

    void offeredOnlyWithACamera()
    {
        QFETCH(QStringList, cameras);
        m_camera->cameras = cameras;
        // Availability follows the fake's camera list; kind and subtitle are expected to be the
        // same in every row, with or without a camera.
        QTEST(m_switch->isAvailable(), "available");
        QCOMPARE(m_switch->kind(), SwitchKind::action);
        QCOMPARE(m_switch->subtitle(), std::optional<QString>(QStringLiteral("Camera preview")));
    }

    // Each row pairs a starting authorization with how the fake answers a request. Only
    // notDetermined should lead to a request (requests 1). Authorized shows the preview without
    // asking, and denied fails without asking even though grantOnRequest is true.
    void tapWhileHiddenChecksAccess_data()
    {
        QTest::addColumn<CameraAccess::Authorization>("status");
        QTest::addColumn<bool>("grantOnRequest");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("shown");
        QTest::newRow("authorised") << CameraAccess::Authorization::authorized << false << 0 << true;
        QTest::newRow("undetermined, allowed") << CameraAccess::Authorization::notDetermined << true << 1 << true;
        QTest::newRow("undetermined, refused") << CameraAccess::Authorization::notDetermined << false << 1 << false;
        QTest::newRow("denied earlier") << CameraAccess::Authorization::denied << true << 0 << false;
    }

    void tapWhileHiddenChecksAccess()
    {
        QFETCH(CameraAccess::Authorization, status);
        QFETCH(bool, grantOnRequest);
        QFETCH(bool, shown);
        m_camera->status = status;
        m_camera->grantOnRequest = grantOnRequest;
        // Counts presentation changes, so success must give exactly one and a refusal none.
        QSignalSpy changes(m_state.get(), &MirrorPreviewState::isPresentedChanged);

        // setOn(true) while hidden asks to show the preview; QTRY_VERIFY spins the event loop
        // until the task reports finished.
        auto outcome = startTask(m_switch->setOn(true));
        QTRY_VERIFY(outcome->finished);

        QTEST(m_camera->requestCount, "requests");
        QCOMPARE(m_state->isPresented(), shown);
        QCOMPARE(changes.count(), shown ? 1 : 0);
        if (shown) {
            QVERIFY2(!outcome->error, outcome->errorText().constData());
        } else {
            // A refusal must come back as a SwitchError for the mirror switch, carrying the access
            // message and the generic recovery advice.
            const auto error = outcome->errorAs<SwitchError>();
            QVERIFY2(error, outcome->errorText().constData());
            QCOMPARE(error->switchID(), SwitchID::mirror);
            QCOMPARE(error->message(), accessMessage);
            QCOMPARE(error->recovery(), std::optional<QString>(accessRecovery));
        }
        // readIsOn reports whether the preview is presented, so after both success and refusal it
        // must equal shown.
        auto read = startTask(m_switch->readIsOn());
        QTRY_VERIFY(read->finished);
        QCOMPARE(read->value, std::optional<bool>(shown));
    }

    // A refused camera is the device file's doing here, which no privacy setting changes:
    // the advice names the group that owns the device when one grants access.
    void refusedAccessSaysWhatGrantsIt_data()
    {
        QTest::addColumn<CameraAccess::Authorization>("status");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("recovery");
        // The recovery text embeds the owning group's name; a denied status and a refused request
        // both expect the same text.
        const QString videoGroup = QStringLiteral(
            "Add your account to the video group, which owns the camera, then sign in again and try Mirror again.");
        QTest::newRow("denied, video group") << CameraAccess::Authorization::denied << "video" << videoGroup;
        QTest::newRow("request refused, video group")
            << CameraAccess::Authorization::notDetermined << "video" << videoGroup;
        QTest::newRow("denied, another group")
            << CameraAccess::Authorization::denied << "plugdev"
            << QStringLiteral(
                   "Add your account to the plugdev group, which owns the camera, then sign in again and try "
                   "Mirror again.");
        // An empty group means none can be named, so the generic advice is expected.
        QTest::newRow("denied, no group") << CameraAccess::Authorization::denied << "" << accessRecovery;
    }
    void refusedAccessSaysWhatGrantsIt()
    {
        QFETCH(CameraAccess::Authorization, status);
        QFETCH(QString, group);
        m_camera->status = status;
        // grantOnRequest is false so that the notDetermined row also ends refused, after asking
        // once.
        m_camera->grantOnRequest = false;
        m_camera->group = group;
        auto outcome = startTask(m_switch->setOn(true));
        QTRY_VERIFY(outcome->finished);
        const auto error = outcome->errorAs<SwitchError>();
        QVERIFY2(error, outcome->errorText().constData());
        QCOMPARE(error->message(), accessMessage);
        // value_or turns a missing recovery into an empty string, which no row expects, so a
        // missing recovery fails here before the dereference below runs.
        QTEST(error->recovery().value_or(QString()), "recovery");
        QVERIFY(!error->recovery()->contains(QStringLiteral("privacy")));
    }

    // The group named is the one that owns the node, and only when the node lets that
    // group read and write it.
    void theGrantingGroupIsTheNodesOwner_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("named");
        QTest::newRow("group may read and write") << 0660 << true;
        QTest::newRow("group may only read") << 0640 << false;
        QTest::newRow("owner only") << 0600 << false;
    }
    // Creates an ordinary file named video0 in a temporary folder, gives it the row's permission
    // bits, and compares grantingGroup with the name of the group that owns the file according to
    // stat.
    void theGrantingGroupIsTheNodesOwner()
    {
        QFETCH(int, mode);
        QFETCH(bool, named);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray node = QFile::encodeName(folder.filePath(QStringLiteral("video0")));
        QFile file(QString::fromLocal8Bit(node));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // chmod sets the bits explicitly because the process umask could have changed the bits the
        // file was created with.
        QCOMPARE(::chmod(node.constData(), mode_t(mode)), 0);
        struct stat info = {};
        QCOMPARE(::stat(node.constData(), &info), 0);
        // The expected name comes from the system's group database, because the temporary file's
        // group depends on the account running the test.
        const struct group *owner = ::getgrgid(info.st_gid);
        QVERIFY(owner);
        QCOMPARE(QtMultimediaCameraAccess::grantingGroup(node),
                 named ? QString::fromLocal8Bit(owner->gr_name) : QString());
        // A path that does not exist must give an empty name, not an error.
        QCOMPARE(QtMultimediaCameraAccess::grantingGroup(node + "-gone"), QString());
    }

    // setOn(true) acts as a tap: while the preview is shown it hides it. An undetermined status
    // with a refusing fake would fail any access check, so zero requests and no error show that no
    // check was made.
    void tapWhileShownHidesWithoutAccessCheck()
    {
        m_state->setPresented(true);
        m_camera->status = CameraAccess::Authorization::notDetermined;
        m_camera->grantOnRequest = false;

        auto outcome = startTask(m_switch->setOn(true));
        QTRY_VERIFY(outcome->finished);

        QVERIFY2(!outcome->error, outcome->errorText().constData());
        QVERIFY(!m_state->isPresented());
        QCOMPARE(m_camera->requestCount, 0);
    }

    // Turning off an already hidden preview must emit no change signal.
    void turningOffHidesAndNeverThrows_data()
    {
        QTest::addColumn<bool>("presented");
        QTest::addColumn<int>("changes");
        QTest::newRow("shown") << true << 1;
        QTest::newRow("already hidden") << false << 0;
    }

    void turningOffHidesAndNeverThrows()
    {
        QFETCH(bool, presented);
        m_state->setPresented(presented);
        // Denied access shows that turning off never consults the camera's authorization.
        m_camera->status = CameraAccess::Authorization::denied;
        QSignalSpy changes(m_state.get(), &MirrorPreviewState::isPresentedChanged);

        auto outcome = startTask(m_switch->setOn(false));
        QTRY_VERIFY(outcome->finished);

        QVERIFY2(!outcome->error, outcome->errorText().constData());
        QVERIFY(!m_state->isPresented());
        QTEST(int(changes.count()), "changes");
        auto read = startTask(m_switch->readIsOn());
        QTRY_VERIFY(read->finished);
        QCOMPARE(read->value, std::optional<bool>(false));
    }

    // Constructing the view opens nothing; start opens one session, running and fed into the sink
    // set before it.
    void previewRunsTheCameraWhileItExists()
    {
        QVideoSink sink;
        auto view = std::make_unique<MirrorCameraPreviewView>(*m_state);
        view->setVideoSink(&sink);
        QCOMPARE(m_camera->openCount, 0);

        view->start();
        // QPointer lets the later check tell whether the fake session has been destroyed.
        QPointer<FakeCameraSession> session = m_camera->lastSession;
        QVERIFY(session);
        QVERIFY(session->isRunning());
        QCOMPARE(session->sink(), &sink);
        QVERIFY(view->isRunning());
        QVERIFY(view->errorText().isEmpty());

        // A second start while running neither reopens nor restarts the camera.
        view->start();
        QCOMPARE(m_camera->openCount, 1);
        QCOMPARE(session->startCount, 1);

        // The card goes away when the mirror is turned off: its camera stops with it.
        view.reset();
        // Either the session was destroyed along with the view or it was stopped; both count as
        // released.
        QVERIFY(!session || !session->isRunning());
    }

    // The view follows its state's presented flag: setOn(false) hides the preview, and the test
    // expects that to stop the running camera exactly once.
    void turningOffStopsTheCamera()
    {
        m_state->setPresented(true);
        MirrorCameraPreviewView view(*m_state);
        view.start();
        QPointer<FakeCameraSession> session = m_camera->lastSession;
        QVERIFY(session);

        auto outcome = startTask(m_switch->setOn(false));
        QTRY_VERIFY(outcome->finished);

        QVERIFY(!view.isRunning());
        QVERIFY(!session->isRunning());
        QCOMPARE(session->stopCount, 1);
    }

    // As QML makes it: the state is set after construction, its cameras are the ones
    // opened, and only the current state's hiding stops the camera.
    void aViewGivenItsStateLaterOpensThoseCamerasAndFollowsThatState()
    {
        FakeCameraAccess otherCamera;
        MirrorPreviewState other(otherCamera);
        other.setPresented(true);
        m_state->setPresented(true);

        MirrorCameraPreviewView view;
        QSignalSpy stateChanges(&view, &MirrorCameraPreviewView::previewStateChanged);
        // Each setPreviewState call emits previewStateChanged, so switching from other to m_state
        // gives two signals.
        view.setPreviewState(&other);
        view.setPreviewState(m_state.get());
        QCOMPARE(stateChanges.count(), 2);
        QCOMPARE(view.previewState(), m_state.get());
        view.start();
        QVERIFY(view.isRunning());
        QCOMPARE(m_camera->openCount, 1);
        // The camera opened belongs to the state set last; the first state's camera is never
        // opened.
        QCOMPARE(otherCamera.openCount, 0);

        // Hiding a state the view no longer follows must leave the camera running.
        other.setPresented(false);
        QVERIFY(view.isRunning());
        m_state->setPresented(false);
        QVERIFY(!view.isRunning());
    }

    void aViewWithoutAStateOpensNothingAndSaysSo()
    {
        MirrorCameraPreviewView view;
        // ignoreMessage both silences this warning and requires it: the test fails if start does
        // not log exactly this text.
        QTest::ignoreMessage(QtWarningMsg, "camera preview not started: no mirror state was given");
        view.start();
        QVERIFY(!view.isRunning());
        QCOMPARE(view.errorText(), cannotUseText);
        QCOMPARE(m_camera->openCount, 0);
    }

    void stoppingReleasesTheCamera()
    {
        MirrorCameraPreviewView view(*m_state);
        // isRunningChanged is expected once for start and once for the first stop.
        QSignalSpy running(&view, &MirrorCameraPreviewView::isRunningChanged);
        view.start();
        QPointer<FakeCameraSession> session = m_camera->lastSession;
        QVERIFY(session);

        view.stop();
        QVERIFY(!view.isRunning());
        QVERIFY(!session->isRunning());
        QCOMPARE(session->stopCount, 1);
        // A second stop is expected to do nothing: no further stop on the session and no further
        // signal.
        view.stop();
        QCOMPARE(session->stopCount, 1);
        QCOMPARE(running.count(), 2);
    }

    // No camera and a failed open lead to different texts; the fake's error detail is expected not
    // to appear in the text the user sees.
    void previewSaysWhyThereIsNoPicture_data()
    {
        QTest::addColumn<QStringList>("cameras");
        QTest::addColumn<bool>("openFails");
        QTest::addColumn<QString>("text");
        QTest::newRow("no camera") << QStringList{} << false << noCameraText;
        QTest::newRow("camera cannot be opened")
            << QStringList{QStringLiteral("Integrated Camera")} << true << cannotUseText;
    }

    void previewSaysWhyThereIsNoPicture()
    {
        QFETCH(QStringList, cameras);
        QFETCH(bool, openFails);
        m_camera->cameras = cameras;
        if (openFails)
            m_camera->openError = CameraError(CameraError::Kind::cannotOpen, QStringLiteral("Device busy"));
        MirrorCameraPreviewView view(*m_state);
        QSignalSpy errors(&view, &MirrorCameraPreviewView::errorTextChanged);

        view.start();

        QTEST(view.errorText(), "text");
        // errorTextChanged is expected exactly once for the failure.
        QCOMPARE(errors.count(), 1);
        QVERIFY(!view.isRunning());
        // A failed start keeps no session.
        QVERIFY(!m_camera->lastSession);
        // The failed card does not keep retrying the camera; a new card does.
        view.start();
        QCOMPARE(m_camera->openCount, 1);
    }

    // loseDevice and breakDown are the two ways the fake ends a running session; each is expected
    // to give its own text.
    void previewSaysSoWhenTheCameraGoesAway_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::addColumn<QString>("text");
        QTest::newRow("camera unplugged") << true << noCameraText;
        QTest::newRow("camera failed") << false << cannotUseText;
    }

    void previewSaysSoWhenTheCameraGoesAway()
    {
        QFETCH(bool, unplugged);
        MirrorCameraPreviewView view(*m_state);
        view.start();
        QPointer<FakeCameraSession> session = m_camera->lastSession;
        QVERIFY(session);

        if (unplugged)
            session->loseDevice();
        else
            session->breakDown();

        // The QTRY_VERIFY after this waits until the session object is destroyed, which the
        // QPointer then reports as null.
        QTEST(view.errorText(), "text");
        QVERIFY(!view.isRunning());
        // The broken session is stopped and let go.
        QTRY_VERIFY(!session);
    }

    // Runs only on a machine with no video node. The real access must report no names and no
    // camera, and open must throw a noCamera CameraError. The switch and view built on it must
    // then behave as they do with an empty fake.
    void realCamerasReportNoneOnAMachineWithout()
    {
        if (machineHasVideoDevice())
            QSKIP("this machine has a video device");
        QtMultimediaCameraAccess camera;
        QVERIFY(camera.cameraNames().isEmpty());
        QVERIFY(!camera.hasCamera());
        // open's result is discarded; reaching the QFAIL means it did not throw.
        try {
            (void)camera.open();
            QFAIL("opening succeeded without a camera");
        } catch (const CameraError &error) {
            QCOMPARE(error.kind(), CameraError::Kind::noCamera);
        }

        MirrorPreviewState state(camera);
        MirrorSwitch mirror(state);
        QVERIFY(!mirror.isAvailable());

        MirrorCameraPreviewView view(state);
        view.start();
        QCOMPARE(view.errorText(), noCameraText);
    }

    void qmlPreviewIsMirroredAndShowsTheReason()
    {
        if (machineHasVideoDevice())
            QSKIP("this machine has a video device");
        // This machine's cameras, as the app's mirror state has them.
        QtMultimediaCameraAccess cameras;
        MirrorPreviewState state(cameras);
        // provide makes this state the one the QML below sees as MirrorPreviewState. The scope
        // guard withdraws it on every exit, including a failed check, so later code never sees
        // this local state after it is destroyed.
        MirrorPreviewState::provide(&state);
        const auto withdraw = qScopeGuard([] { MirrorPreviewState::provide(nullptr); });
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // An inline host whose Loader is active only while the state is presented, so the preview
        // item exists only while the mirror is shown. The qrc URL names the component for
        // resolving relative imports and for error messages.
        component.setData("import QtQuick\n"
                          "import Varnelo.Switches.Mirror\n"
                          "Item {\n"
                          "    width: 336; height: 192\n"
                          "    property bool presented: MirrorPreviewState.isPresented\n"
                          "    Loader { objectName: \"card\"; anchors.fill: parent; active: parent.presented;\n"
                          "             sourceComponent: MirrorPreview { objectName: \"preview\" } }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/tst_mirror/Host.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // Nothing is presented yet, so the Loader has made no preview.
        QVERIFY(!root->findChild<QQuickItem *>(QStringLiteral("preview")));

        state.setPresented(true);
        QQuickItem *preview = nullptr;
        // Waits until the Loader has built the preview after the state turns presented.
        QTRY_VERIFY((preview = root->findChild<QQuickItem *>(QStringLiteral("preview"))));
        // With no camera on this machine the preview shows the no-camera text and is not running.
        QCOMPARE(preview->property("errorText").toString(), noCameraText);
        QCOMPARE(preview->property("isRunning").toBool(), false);

        auto *camera = preview->findChild<MirrorCameraPreviewView *>();
        QVERIFY(camera);
        QVERIFY2(camera->videoSink(), "the camera is not connected to the video output");
        QQuickItem *output = nullptr;
        // The video output is found by its class name, and the last match among the preview's
        // direct children is kept.
        for (QQuickItem *child : preview->childItems()) {
            if (QByteArray(child->metaObject()->className()).contains("VideoOutput"))
                output = child;
        }
        QVERIFY(output);
        // The output stays hidden while no camera is running.
        QVERIFY(!output->isVisible());
        // Mirrored left to right around its centre: the left edge lands on the right.
        QCOMPARE(output->mapToItem(preview, QPointF(0, 0)).x(), preview->width());

        // Hiding the state deactivates the Loader, which is expected to destroy the preview.
        state.setPresented(false);
        QTRY_VERIFY(!root->findChild<QQuickItem *>(QStringLiteral("preview")));
    }

private:
    // Owned in dependency order; init creates them and cleanup releases them in reverse.
    std::unique_ptr<FakeCameraAccess> m_camera;
    std::unique_ptr<MirrorPreviewState> m_state;
    std::unique_ptr<MirrorSwitch> m_switch;
};

VARNELO_TEST_MAIN(MirrorTest)

#include "tst_mirror.moc"
