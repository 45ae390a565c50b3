#pragma once

#include "CreateForm.h"
#include "MockClock.h"
#include "MockUrlOpener.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QWidget>
#include <memory>

// Both windows of the program, built as the program builds them, with a
// clock that stands still until the test moves it.
struct Forms
{
    MockClock clock{QDateTime(QDate(2026, 12, 11), QTime(13, 15, 0, 400))};
    FixedRegionalSettings regional;
    MockUrlOpener urlOpener;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> popup;

    explicit Forms(const QString& separator = QStringLiteral(":"))
        : regional(separator)
    {
        createMainWindow();
        popup.reset(createForm(Form2));
    }
    ~Forms()
    {
        popup.reset();
        form.reset();
        Form1 = nullptr;
        Form2 = nullptr;
    }

    void createMainWindow()
    {
        form.reset();
        form.reset(createForm(Form1, clock, regional, urlOpener));
    }

    template <typename T = QWidget>
    T* child(const char* name) const
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control named %s", name);
        return w;
    }
};
