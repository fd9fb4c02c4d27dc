#pragma once

#include "platform/TestEnvironment.h"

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
// else runs, so secret stores and preferences stay in memory.
#define VARNELO_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestEnvironment::markRunningTests();                                                                           \
        VARNELO_TEST_APPLICATION app(argc, argv);                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
