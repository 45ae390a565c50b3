#pragma once

#include "CreateForm.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

class ErrorBox;

// The application object: title, event loop, the error box for errors that
// escape a handler, and the windows it owns.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // The box that reports escaped errors. Takes ownership.
    void setErrorBox(std::unique_ptr<ErrorBox> box);
    ErrorBox& errorBox() const { return *m_errorBox; }

    // Reports an error message the way an escaped exception is reported.
    void reportError(const QString& message);

    // Creates a window owned by the application (see createForm()).
    template <typename T, typename... Args>
    T* createForm(T*& reference, Args&&... args)
    {
        m_forms.append(::createForm(reference, std::forward<Args>(args)...));
        return reference;
    }

    // Destroys the owned windows in reverse order of creation.
    void destroyForms();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::unique_ptr<ErrorBox> m_errorBox;
    QList<QPointer<QWidget>> m_forms;
};
