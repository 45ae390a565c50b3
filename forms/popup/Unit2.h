#pragma once

#include "TMemo.h"
#include "WindowMoves.h"

#include <QRect>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

namespace Ui {
class TForm2;
}

// The pop-up that shows a due reminder's message: a borderless window filled
// by one text box. It slides up to its resting place once, hidden, right
// after start, and is later shown there.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRect StartGeometry{830, 740, 200, 150};
    // The slide moves the window up while its top lies within this band.
    static constexpr int SlideTop = 740;
    static constexpr int SlideBottom = 620;
    static constexpr int SlideStep = 5;

    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Visible, raised and activated, where it stands (pulled onto the screen
    // if it would stick out of it). A screen reader is told what the text box
    // holds once the handler that showed the pop-up has filled it.
    void Show();

    // What a screen reader says of a message: all of it, or its beginning
    // when it is longer than a person would listen to.
    static QString spokenMessage(const QString& text);
    static constexpr qsizetype SpokenCharacters = 200;
    // How long the pop-up waits to be activated before it announces itself.
    static constexpr std::chrono::milliseconds ActivationWait{1000};

    // The place a window of this geometry takes on a desktop whose screens
    // offer these work areas: on the screen of `anchor` (the screen the user
    // works on) at the same offset from that screen's corner when the window
    // lies on another screen, and pulled inside the work area where it would
    // stick out of it.
    static QRect placeOnScreen(const QRect& window, const QList<QRect>& workAreas,
                               const QRect& anchor);

    TMemo* Memo1 = nullptr;

public slots:
    void FormCreate();
    void Timer1Timer();
    void Memo1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void announce();
    void moveTo(const QPoint& place);
    void moveTop(int top);
    void keepOnScreen();
    void releaseNativeWindowWhenHidden();

    std::unique_ptr<Ui::TForm2> ui;
    QTimer Timer1;
    bool m_announcePending = false;
    bool m_wasActive = false;
    QTimer m_activationWait;
    // Where the program put the window, whatever the window manager made of it.
    QPoint m_place;
    WindowMoves m_moves{this};
    // The window manager keeps a hidden pop-up where it was made: it is
    // made where it is shown instead.
    bool m_madeWhenShown = false;
};

// The pop-up, set before its construction begins.
extern TForm2* Form2;
