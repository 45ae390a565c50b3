#pragma once

#include "Application.h"
#include "SkinFonts.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>

// A binding in a layout file that names a missing signal or slot only warns
// when the window is built; here it fails the test run.
inline void velmoraFailOnBrokenBindings(QtMsgType type, const QMessageLogContext&,
                                        const QString& message)
{
    const QByteArray local = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", local.constData());
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("No such slot"))
            || message.contains(QLatin1String("No such signal")))) {
        std::fprintf(stderr, "FAIL: broken signal/slot binding\n");
        std::abort();
    }
    if (type == QtFatalMsg)
        std::abort();
}

// Like QTEST_MAIN, with the program's own application object, title and
// fonts, so widgets are built as the program builds them.
#define VELMORA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        qInstallMessageHandler(velmoraFailOnBrokenBindings);                                       \
        Application app(argc, argv);                                                               \
        app.setApplicationName(QStringLiteral("velmora"));                                         \
        app.setApplicationDisplayName(QStringLiteral("Velmora"));                                  \
        installSkinFontSubstitutes();                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
