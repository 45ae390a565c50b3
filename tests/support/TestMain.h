#pragma once

#include "Application.h"
#include "PrivateSessionBus.h"
#include "SkinFonts.h"

#include <QRegularExpression>
#include <QTest>

#include <cstdio>

// A binding in a layout file that names a missing signal or slot only warns
// when the window is built. Call from init(): such a warning then fails the
// test function.
inline void failOnBrokenBindings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("No such (slot|signal)")));
}

// The body of a test's main(): the program's own application object, title
// and fonts, so widgets are built as the program builds them.
#define VELMORA_TEST_RUN(TestObject)                                                               \
    Application app(argc, argv);                                                                   \
    app.setApplicationName(QStringLiteral("velmora"));                                             \
    app.setApplicationDisplayName(QStringLiteral("Velmora"));                                      \
    installSkinFontSubstitutes();                                                                  \
    TestObject tc;                                                                                 \
    QTEST_SET_MAIN_SOURCE_PATH                                                                     \
    return QTest::qExec(&tc, argc, argv);

// Like QTEST_MAIN, as VELMORA_TEST_RUN sets the application up.
#define VELMORA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        VELMORA_TEST_RUN(TestObject)                                                               \
    }

// Like VELMORA_TEST_MAIN, on a session bus of the test's own (see
// PrivateSessionBus.h), for tests that put tray hosts of their own on it.
#define VELMORA_TEST_MAIN_ON_PRIVATE_BUS(TestObject)                                               \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        PrivateSessionBus bus;                                                                     \
        if (!bus.started()) {                                                                      \
            std::fputs("no session bus of its own: is dbus-daemon installed?\n", stderr);          \
            return 1;                                                                              \
        }                                                                                          \
        VELMORA_TEST_RUN(TestObject)                                                               \
    }
