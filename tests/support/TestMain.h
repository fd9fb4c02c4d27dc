#pragma once

#include "platform/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define VARNELO_TEST_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define VARNELO_TEST_APPLICATION QGuiApplication
#else
#include <QCoreApplication>
#define VARNELO_TEST_APPLICATION QCoreApplication
#endif

// Every test executable's main(): marks the process as a test run before anything
// else runs, so secret stores and preferences stay in memory, and gives it a home folder
// of its own, so nothing reads or writes the home of whoever runs the tests (their CLI
// logins, their preferences). A test that needs another home sets HOME itself.
#define VARNELO_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestEnvironment::markRunningTests();                                                                           \
        QTemporaryDir testHome;                                                                                        \
        if (!testHome.isValid())                                                                                       \
            qFatal("No temporary home folder for the test: %s", qPrintable(testHome.errorString()));                   \
        qputenv("HOME", QFile::encodeName(testHome.path()));                                                           \
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})              \
            qunsetenv(name);                                                                                           \
        VARNELO_TEST_APPLICATION app(argc, argv);                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
