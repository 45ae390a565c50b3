#pragma once

#include <QString>

// Reports an error that escaped an event handler. The application owns one;
// tests install their own to see what a person would have been shown.
class ErrorBox
{
public:
    virtual ~ErrorBox();

    // Shows the message, modally, and returns once it is dismissed.
    virtual void show(const QString& caption, const QString& text) = 0;

    // The text shown for an error message: a full stop is appended when the
    // message's last character sorts after "." ("Disk full" -> "Disk full.",
    // while "Done." and "Stop!" stay as they are).
    static QString textFor(const QString& message);
};

// The real box: error icon, one OK button.
class MessageBoxErrorBox : public ErrorBox
{
public:
    void show(const QString& caption, const QString& text) override;
};
