#pragma once

#include "ClockSubscription.h"

#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>

class Clock;
class RegionalSettings;
class TbsBusinessSkinForm;
class TbsSkinButton;
class TbsSkinData;
class TbsSkinEdit;
class TbsSkinPopupMenu;
class TCoolTrayIcon;
class UrlOpener;

namespace Ui {
class TForm1;
}

// The main window: five reminder slots, the clock, the tray button, and the
// tray icon with its menu, drawn with the program's skin in a frame of its
// own.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    static constexpr QPoint DesignPlace{353, 190};
    // The maker's home page, opened by the tray menu's "主頁" and the blog
    // link, and the forum, opened by the banner: the build's settings.
    static const QUrl HomePage;
    static const QUrl Forum;
    // How long a window hidden into the tray waits, once no tray shows the
    // icon, for a tray to show it again (another one taking it over, a panel
    // that restarts at once) before it comes back to its taskbar entry.
    static constexpr std::chrono::milliseconds TrayGoneWait{750};

    // Web addresses go through the opener, to the desktop's default browser.
    TForm1(Clock& clock, RegionalSettings& regional, UrlOpener& urlOpener,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The clock text now showing in the status bar.
    QString clockText() const;

    // Shows the window at its designed place on the primary monitor.
    void showAtDesignPlace();

    // Shows the window the way the tray does: a hidden window comes back at
    // its last place, in front and active; a visible one is only raised; a
    // minimised program stays minimised.
    void Show();

    // The icon in the notification area, and the menu its right button opens.
    TCoolTrayIcon* CoolTrayIcon1 = nullptr;
    TbsSkinPopupMenu* bsSkinPopupMenu1 = nullptr;

    // The skin in use, and the frame drawn with it.
    std::unique_ptr<TbsSkinData> bsSkinData1;
    TbsBusinessSkinForm* bsBusinessSkinForm1 = nullptr;

public slots:
    void FormClose();

    void Timer1Timer();

    void bsSkinButton1Click() { toggle(0); }
    void bsSkinButton2Click() { toggle(1); }
    void bsSkinButton3Click() { toggle(2); }
    void bsSkinButton4Click() { toggle(3); }
    void bsSkinButton5Click() { toggle(4); }

    void T1Timer() { dueCheck(0); }
    void T2Timer() { dueCheck(1); }
    void T3Timer() { dueCheck(2); }
    void T4Timer() { dueCheck(3); }
    void T5Timer() { dueCheck(4); }

    void tpClick();
    void N1Click();
    void N2Click();
    void N3Click();
    void CoolTrayIcon1DblClick();
    void CoolTrayIcon1ShownChanged(bool shown);

signals:
    // The clock shows a new text.
    void clockTextChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct ReminderSlot
    {
        TbsSkinEdit* timeEdit;
        TbsSkinEdit* messageEdit;
        TbsSkinButton* button;
        ClockSubscription* timer;
    };

    void toggle(int slot);
    void dueCheck(int slot);
    void trayGone();

    std::unique_ptr<Ui::TForm1> ui;
    Clock& m_clock;
    RegionalSettings& m_regional;
    UrlOpener& m_urlOpener;
    QString m_timeSeparator;
    ClockSubscription T1, T2, T3, T4, T5;
    std::array<ReminderSlot, 5> m_slots{};
    // Hidden by 托盤 and not shown since.
    bool m_hiddenInTray = false;
    QTimer m_trayGone;
};

// The main window, set before its construction begins.
extern TForm1* Form1;
