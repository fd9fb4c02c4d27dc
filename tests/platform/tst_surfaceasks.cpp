#include "platform/linux/GtkShellDialogAttachment.h"
#include "platform/linux/SurfaceAsks.h"
#include "support/TestMain.h"

#include <QWindow>

#include <list>

namespace {

// GNOME's shell extension as the dialog attachment meets it, where every surface the dialog
// gets lies at one address: what was marked, and what was let go.
class OneAddressAttachment : public GtkShellDialogAttachment
{
public:
    int surface = 0;
    QList<void *> marked;
    static inline QList<void *> released;

protected:
    WaylandGlobals::WindowSurface surfaceOf(QWindow *dialog) const override
    {
        const int *at = dialog->isVisible() ? &surface : nullptr;
        return {nullptr, reinterpret_cast<wl_surface *>(const_cast<int *>(at))};
    }
    Mark markModal(wl_display *, wl_surface *markedSurface) override
    {
        if (markedSurface != reinterpret_cast<wl_surface *>(&surface))
            return {};
        void *object = &m_objects.emplace_back(0);
        marked.append(object);
        return {object, [](void *let) { released.append(let); }};
    }

private:
    std::list<int> m_objects;
};

} // namespace

// What the app asked of a window's native surface through a compositor's extension is
// asked again of each surface the window gets: the toolkit makes a new one each time the
// window is shown, and it may lie at the address of the one it destroyed.
class TestSurfaceAsks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aNewSurfaceAtTheSameAddressIsAskedAgain_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("window hidden and shown again") << false;
        QTest::newRow("native window destroyed and shown again") << true;
    }
    void aNewSurfaceAtTheSameAddressIsAskedAgain()
    {
        QFETCH(bool, destroyed);
        // Stand-ins for the surface's address and the extension's objects for it; they
        // outlive the window, which lets the last object go as it is destroyed.
        int surface = 0;
        int object = 0;
        int newObject = 0;
        QList<void *> released;
        const auto release = [&released](void *let) { released.append(let); };
        QWindow window;
        window.resize(40, 40);
        window.show();

        SurfaceAsks *asks = SurfaceAsks::of(&window, QStringLiteral("extension"));
        QCOMPARE(asks->objectFor(&surface), nullptr);
        asks->keep(&surface, &object, release);
        QCOMPARE(asks->objectFor(&surface), &object);
        QCOMPARE(SurfaceAsks::of(&window, QStringLiteral("extension")), asks);
        int other = 0;
        QCOMPARE(asks->objectFor(&other), nullptr);
        QVERIFY(released.isEmpty());

        if (destroyed)
            window.destroy();
        else
            window.hide();
        QCOMPARE(released, QList<void *>{&object});
        window.show();
        // The new surface lies where the old one did: it was never asked.
        QCOMPARE(asks->objectFor(&surface), nullptr);
        asks->keep(&surface, &newObject, release);
        QCOMPARE(asks->objectFor(&surface), &newObject);
        QCOMPARE(released, QList<void *>{&object});
    }

    // A dialog is marked modal once per surface (the compositor refuses a second mark), and
    // again on the new surface it gets when shown again, at the same address.
    void aDialogIsMarkedOnEachNewSurface_data() { aNewSurfaceAtTheSameAddressIsAskedAgain_data(); }
    void aDialogIsMarkedOnEachNewSurface()
    {
        QFETCH(bool, destroyed);
        OneAddressAttachment::released.clear();
        OneAddressAttachment attachment;
        QWindow parent;
        parent.show();
        QWindow dialog;
        dialog.setTransientParent(&parent);
        QVERIFY(!attachment.attach(&dialog));
        dialog.show();

        QVERIFY(attachment.attach(&dialog));
        QVERIFY(attachment.attach(&dialog));
        QCOMPARE(attachment.marked.size(), 1);
        QVERIFY(OneAddressAttachment::released.isEmpty());

        if (destroyed)
            dialog.destroy();
        else
            dialog.hide();
        QCOMPARE(OneAddressAttachment::released, QList<void *>{attachment.marked.first()});
        dialog.show();
        QVERIFY(attachment.attach(&dialog));
        QCOMPARE(attachment.marked.size(), 2);
        QVERIFY(attachment.attach(&dialog));
        QCOMPARE(attachment.marked.size(), 2);
        dialog.hide();
        QCOMPARE(OneAddressAttachment::released, attachment.marked);
    }

    // Another extension keeps its own record for the same window.
    void eachExtensionKeepsItsOwn()
    {
        QWindow window;
        window.show();
        int surface = 0;
        int object = 0;
        SurfaceAsks::of(&window, QStringLiteral("one"))->keep(&surface, &object, [](void *) {});
        QCOMPARE(SurfaceAsks::of(&window, QStringLiteral("two"))->objectFor(&surface), nullptr);
        QCOMPARE(SurfaceAsks::of(&window, QStringLiteral("one"))->objectFor(&surface), &object);
    }
};

VARNELO_TEST_MAIN(TestSurfaceAsks)
#include "tst_surfaceasks.moc"
