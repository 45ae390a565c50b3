#pragma once

#include "Application.h"
#include "MockClock.h"
#include "MockUrlOpener.h"
#include "Project1.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QWidget>

// Both windows of the program, built by the program's own start-up step,
// with a clock that stands still until the test moves it. The test's
// application object is the program's (TestMain.h).
struct Forms
{
    MockClock clock{QDateTime(QDate(2026, 12, 11), QTime(13, 15, 0, 400))};
    FixedRegionalSettings regional;
    MockUrlOpener urlOpener;
    TForm1* form = nullptr;
    TForm2* popup = nullptr;

    explicit Forms(const QString& separator = QStringLiteral(":"))
        : regional(separator)
    {
        createWindows();
    }
    ~Forms() { destroyWindows(); }
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    // Builds both windows again, as a new start would.
    void createWindows()
    {
        destroyWindows();
        ::createWindows(application(), clock, regional, urlOpener);
        form = Form1;
        popup = Form2;
    }

    template <typename T = QWidget>
    T* child(const char* name) const
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control named %s", name);
        return w;
    }

private:
    static Application& application()
    {
        auto* app = qobject_cast<Application*>(QCoreApplication::instance());
        if (!app)
            qFatal("the test's application object is not the program's");
        return *app;
    }

    void destroyWindows()
    {
        application().destroyForms();
        form = nullptr;
        popup = nullptr;
        Form1 = nullptr;
        Form2 = nullptr;
    }
};
