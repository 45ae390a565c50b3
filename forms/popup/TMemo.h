#pragma once

#include <QPlainTextEdit>

// The system's plain multi-line text box: editable, word-wrapping, no scroll
// bars, Tab moves the focus instead of inserting a tab.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // Appends text as one line: the text, then a line break, with the caret
    // after it. The view stays where it was: a message added to an empty box
    // shows from its first line, and what lies below the box's height comes
    // into view as the caret is moved down or the wheel turned.
    void addLine(const QString& text);

signals:
    // A left press and release, both inside the box.
    void clicked();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintFrameOnDevicePixels();

    bool m_leftPressed = false;
};
