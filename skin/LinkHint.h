#pragma once

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <chrono>

// The small window a hint shows in: the platform's tool-tip panel, font and
// colours, plain text, and a tool tip to a screen reader.
class HintWindow : public QLabel
{
    Q_OBJECT
public:
    explicit HintWindow(QWidget* owner);

    // Shows the text with the window's top-left corner near the pointer,
    // inside the screen.
    void showAt(const QPoint& pointer, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The hint of a link control. When the pointer has rested on the control for
// ShowDelay, the control's tool tip text opens in a hint window near the
// pointer; it closes after ShowTime, when the pointer leaves the control or
// at a button press, and opens again on the pointer's next visit. Qt's own
// tool tips wake after 700 ms and stay 10 s; every other control keeps them,
// so the control's Qt tool tip event is taken here rather than the
// application's timings changed.
class LinkHint : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds ShowDelay{500};
    static constexpr std::chrono::milliseconds ShowTime{2500};

    explicit LinkHint(QWidget* control);

    // The hint window while it is open, otherwise null.
    HintWindow* openWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();
    void close();

    QWidget* m_control;
    QTimer m_wake;
    QTimer m_expire;
    QPointer<HintWindow> m_window;
    QPoint m_pointer;
    // The hint has been shown, or a press cancelled it, on this visit.
    bool m_spent = false;
};
