#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// Carets blink only for a while after the last key press, click or focus
// change, then stay lit, as GTK's cursor-blink-timeout does. A caret left
// blinking in an idle window repaints its edit twice a second for as long as
// the program runs, which costs more than the clock itself.
class CaretBlinkTimeout : public QObject
{
    Q_OBJECT
public:
    // GTK's default.
    static constexpr std::chrono::milliseconds DefaultTimeout{10'000};

    explicit CaretBlinkTimeout(std::chrono::milliseconds timeout = DefaultTimeout,
                               QObject* parent = nullptr);
    ~CaretBlinkTimeout() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopBlinking();

    int m_flashTime;
    QTimer m_idle;
};
