#include "ErrorBox.h"

#include <QMessageBox>

ErrorBox::~ErrorBox() = default;

QString ErrorBox::textFor(const QString& message)
{
    if (message.isEmpty())
        return message;
    // Compare whole code points, so a message ending in a character outside
    // the BMP is not judged by its low surrogate alone.
    const char32_t last = message.toUcs4().constLast();
    return last > U'.' ? message + u'.' : message;
}

void MessageBoxErrorBox::show(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
