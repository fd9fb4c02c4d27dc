/*
 * Opens the image picker with HOME set to a temporary folder while the working folder is somewhere
 * else. The test finds the visible file dialog among the top-level widgets, checks which folder it
 * shows, then cancels it. It runs once with a Pictures folder and once without, and restores the
 * working folder at the end.
 */
#include "platform/ImageFilePicker.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

// The image file dialog opens where a user keeps pictures, whatever folder the app was
// started from.
class TestImageFilePicker : public QObject
{
    Q_OBJECT

private:
    // Returns the first visible QFileDialog among the top-level windows, or null if none is shown
    // yet.
    static QFileDialog *shownDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

private Q_SLOTS:
    void theDialogOpensInPicturesOrHome_data()
    {
        QTest::addColumn<bool>("hasPictures");
        QTest::newRow("a pictures folder") << true;
        QTest::newRow("no pictures folder") << false;
    }
    void theDialogOpensInPicturesOrHome()
    {
        QFETCH(bool, hasPictures);
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        QVERIFY(home.isValid() && elsewhere.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        const QString pictures = QDir(home.path()).filePath(QStringLiteral("Pictures"));
        if (hasPictures)
            QVERIFY(QDir().mkpath(pictures));
        // Started from some other folder.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));

        std::unique_ptr<ImageFilePicker> picker = makeImageFilePicker(Facilities::machine);
        const auto choice = startTask(picker->chooseImage());
        // The dialog appears only after the task starts, so the test waits until one is visible.
        QTRY_VERIFY(shownDialog());
        QFileDialog *dialog = shownDialog();
        // Both sides are made canonical, so links in the temporary folder's path cannot make the
        // same folder compare as different.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(hasPictures ? pictures : home.path()).canonicalPath());
        dialog->reject();
        QTRY_VERIFY(choice->finished);
        QVERIFY(choice->value.has_value());
        // Cancelling finishes the task with a value that is itself empty: no image chosen, rather
        // than a failure.
        QVERIFY(!choice->value->has_value());
        QVERIFY(QDir::setCurrent(before));
    }
};

VARNELO_TEST_MAIN(TestImageFilePicker)
#include "tst_imagefilepicker.moc"
