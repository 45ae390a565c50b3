#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <new>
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

    // Creates a window owned by the application. The global reference is set
    // before the window's constructor runs, because handlers that run during
    // construction already reach the window through it.
    template <typename T, typename... Args>
    T* createForm(T*& reference, Args&&... args)
    {
        void* memory = ::operator new(sizeof(T));
        reference = static_cast<T*>(memory);
        try {
            new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        m_forms.append(reference);
        return reference;
    }

    // Destroys the owned windows in reverse order of creation.
    void destroyForms();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::unique_ptr<ErrorBox> m_errorBox;
    QList<QPointer<QWidget>> m_forms;
};
