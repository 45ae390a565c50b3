#include "Application.h"

#include "ErrorBox.h"

#include <exception>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_errorBox(std::make_unique<MessageBoxErrorBox>())
{
    // Only closing the main window ends the program; closing the pop-up while
    // the main window sits in the tray must not.
    setQuitOnLastWindowClosed(false);
}

Application::~Application()
{
    destroyForms();
}

void Application::setErrorBox(std::unique_ptr<ErrorBox> box)
{
    m_errorBox = std::move(box);
}

void Application::reportError(const QString& message)
{
    m_errorBox->show(applicationDisplayName(), ErrorBox::textFor(message));
}

void Application::destroyForms()
{
    while (!m_forms.isEmpty()) {
        QPointer<QWidget> form = m_forms.takeLast();
        if (form)
            form->hide();
        delete form.data();
    }
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Qt delivers every event through here, so this is where an error that
    // escapes a handler ends up; dispatch goes on with whatever state the
    // handler left, as a person would expect of a desktop program.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(tr("Unknown error"));
    }
    return false;
}
