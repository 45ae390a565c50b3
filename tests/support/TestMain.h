#pragma once

#include "Application.h"
#include "SkinFonts.h"

#include <QRegularExpression>
#include <QTest>

// A binding in a layout file that names a missing signal or slot only warns
// when the window is built. Call from init(): such a warning then fails the
// test function.
inline void failOnBrokenBindings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("No such (slot|signal)")));
}

// Like QTEST_MAIN, with the program's own application object, title and
// fonts, so widgets are built as the program builds them.
#define VELMORA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        Application app(argc, argv);                                                               \
        app.setApplicationName(QStringLiteral("velmora"));                                         \
        app.setApplicationDisplayName(QStringLiteral("Velmora"));                                  \
        installSkinFontSubstitutes();                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
