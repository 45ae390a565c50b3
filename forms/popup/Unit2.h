#pragma once

#include "ScreenAreas.h"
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
// after start, and is later shown there. Its places are measured from the
// corner of the primary monitor, or of the monitor the person works on
// when it is shown.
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

    // Visible, raised and activated at its place on the monitor the person
    // works on (pulled inside that monitor's work area where it would stick
    // out). A screen reader is told what the text box holds once the handler
    // that showed the pop-up has filled it.
    void Show();

    // Where the pop-up belongs: its offset from the corner of the monitor
    // it is shown on. Only the slide changes it.
    QPoint designedPlace() const { return m_designedPlace; }

    // What a screen reader says of a message: all of it, or its beginning
    // when it is longer than a person would listen to.
    static QString spokenMessage(const QString& text);
    static constexpr qsizetype SpokenCharacters = 200;
    // How long the pop-up waits to be activated before it announces itself.
    static constexpr std::chrono::milliseconds ActivationWait{1000};

    // Where a window of this size with this designed place is shown on these
    // monitors: at that offset from the corner of the monitor `anchor` (the
    // window the person works in) lies on most, the primary one when it lies
    // on none, and pulled inside that monitor's work area where it would
    // stick out of it. The designed place itself stays as it is.
    static QRect placeOnScreen(const QPoint& designed, const QSize& size,
                               const QList<ScreenAreas::Monitor>& monitors, const QRect& anchor);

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
    // Moves the window to its place: on the monitor it is shown on while it
    // shows, on the primary one while it is hidden.
    void followDesignedPlace();
    void keepOnMonitors();
    void moveTo(const QPoint& place);
    void releaseNativeWindowWhenHidden();

    std::unique_ptr<Ui::TForm2> ui;
    QTimer Timer1;
    QPoint m_designedPlace = StartGeometry.topLeft();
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
