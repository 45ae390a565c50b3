#include "Unit1.h"

#include "ui_Unit1.h"

#include "Banner.h"
#include "Clock.h"
#include "ClockText.h"
#include "CoolTrayIcon.h"
#include "PngImage.h"
#include "ProgramIcon.h"
#include "RegionalSettings.h"
#include "RepaintSettle.h"
#include "ScreenAreas.h"
#include "TbsBusinessSkinForm.h"
#include "TbsSkinData.h"
#include "TbsSkinPopupMenu.h"
#include "TbsSkinStatusPanel.h"
#include "Unit2.h"
#include "UrlOpener.h"
#include "WebAddresses.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include <utility>

TForm1* Form1 = nullptr;

const QUrl TForm1::HomePage =
    QUrl::fromEncoded(QByteArray(WebAddresses::HomePage), QUrl::StrictMode);
const QUrl TForm1::Forum = QUrl::fromEncoded(QByteArray(WebAddresses::Forum), QUrl::StrictMode);

namespace {
const QString Start = QStringLiteral("開始");
const QString Stop = QStringLiteral("停止");
const QString Banner = QStringLiteral(":/velmora/banner.png");
} // namespace

TForm1::TForm1(Clock& clock, RegionalSettings& regional, UrlOpener& urlOpener, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , m_clock(clock)
    , m_regional(regional)
    , m_urlOpener(urlOpener)
    , m_timeSeparator(regional.timeSeparator())
{
    ui->setupUi(this);

    // The blog link shows and opens the home page, the banner the forum.
    ui->bsSkinLinkLabel1->setText(HomePage.toString(QUrl::FullyEncoded));
    ui->bsSkinLinkLabel1->setUrl(HomePage);
    ui->bsSkinLinkLabel1->setUrlOpener(&m_urlOpener);
    // The banner's picture is set here rather than in the layout: the layout's
    // loader would load every image plugin to read it.
    ui->bsSkinLinkImage1->setPixmap(QPixmap::fromImage(readPng(Banner)));
    ui->bsSkinLinkImage1->setDrawing(paintBanner);
    ui->bsSkinLinkImage1->setUrl(Forum);
    ui->bsSkinLinkImage1->setUrlOpener(&m_urlOpener);

    m_slots = {{
        {ui->SetTimeEdit1, ui->Tixitext1, ui->bsSkinButton1, &T1},
        {ui->SetTimeEdit2, ui->Tixitext2, ui->bsSkinButton2, &T2},
        {ui->SetTimeEdit3, ui->Tixitext3, ui->bsSkinButton3, &T3},
        {ui->SetTimeEdit4, ui->Tixitext4, ui->bsSkinButton4, &T4},
        {ui->SetTimeEdit5, ui->Tixitext5, ui->bsSkinButton5, &T5},
    }};
    for (const ReminderSlot& slot : m_slots)
        connect(this, &TForm1::clockTextChanged, slot.timer, &ClockSubscription::clockTextChanged);
    connect(&T1, &ClockSubscription::timeout, this, &TForm1::T1Timer);
    connect(&T2, &ClockSubscription::timeout, this, &TForm1::T2Timer);
    connect(&T3, &ClockSubscription::timeout, this, &TForm1::T3Timer);
    connect(&T4, &ClockSubscription::timeout, this, &TForm1::T4Timer);
    connect(&T5, &ClockSubscription::timeout, this, &TForm1::T5Timer);

    connect(&m_clock, &Clock::tick, this, &TForm1::Timer1Timer);

    bsSkinPopupMenu1 = new TbsSkinPopupMenu(this);
    bsSkinPopupMenu1->setObjectName(QStringLiteral("bsSkinPopupMenu1"));
    bsSkinPopupMenu1->addActions({ui->N1, ui->N2, ui->N3});

    // The icon takes its place in the notification area once the window is
    // on screen: finding the trays waits for nothing the window needs.
    CoolTrayIcon1 = new TCoolTrayIcon(this);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    CoolTrayIcon1->setHint(QStringLiteral("Velmora"));
    CoolTrayIcon1->setIcon(programIcon());
    CoolTrayIcon1->setPopupMenu(bsSkinPopupMenu1);
    connect(CoolTrayIcon1, &TCoolTrayIcon::doubleClicked, this, &TForm1::CoolTrayIcon1DblClick);
    connect(CoolTrayIcon1, &TCoolTrayIcon::shownChanged, this, &TForm1::CoolTrayIcon1ShownChanged);
    m_trayGone.setSingleShot(true);
    m_trayGone.setInterval(TrayGoneWait);
    connect(&m_trayGone, &QTimer::timeout, this, &TForm1::trayGone);
    CoolTrayIcon1->setIconVisible(true);

    // The skin, loaded once, draws the window, its controls and its menus
    // from before the window is first shown.
    bsSkinData1 = TbsSkinData::fromStoredSkin(QStringLiteral("skin.ini"));
    bsBusinessSkinForm1 = new TbsBusinessSkinForm(this);
    bsBusinessSkinForm1->setSkinData(bsSkinData1.get());

    // The first refresh comes as soon as events are dispatched, not at the
    // next whole second.
    QMetaObject::invokeMethod(this, &TForm1::Timer1Timer, Qt::QueuedConnection);
}

TForm1::~TForm1()
{
    // The skinned controls and menus go before the skin they are drawn with.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QString TForm1::clockText() const
{
    return ui->bsSkinStatusPanel2->text();
}

void TForm1::showAtDesignPlace()
{
    // The layout's place is measured from the primary monitor's corner,
    // wherever that monitor stands on the desktop.
    setGeometry(
        QRect(ScreenAreas::origin(ScreenAreas::instance().monitors()) + DesignPlace, size()));
    show();
}

void TForm1::Show()
{
    const bool wasHidden = !isVisible();
    if (wasHidden)
        show();
    if (isMinimized())
        return;
    raise();
    if (wasHidden)
        activateWindow();
}

void TForm1::FormClose() {}

void TForm1::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
    // The icon leaves the notification area before the loop ends, not only
    // when the windows are torn down: an icon still docked has been seen to
    // keep Qt 6.4's loop from ending on quit().
    CoolTrayIcon1->setIconVisible(false);
    // Closing the main window ends the program, whatever else is showing.
    QCoreApplication::quit();
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        m_timeSeparator = m_regional.timeSeparator();
    QWidget::changeEvent(event);
}

void TForm1::Timer1Timer()
{
    TbsSkinStatusPanel* panel = ui->bsSkinStatusPanel2;
    const QDateTime now = m_clock.now();
    const QString text = formatClockText(now.time(), m_timeSeparator);
    if (text == panel->text())
        return;
    panel->setText(text);
    // Paint now rather than at the next pass of the event loop, so the new
    // second shows the moment it begins.
    panel->repaint();
    emit clockTextChanged();

    // The work the next second would otherwise do between its wake-up and
    // the screen, done now while nothing is due.
    settleRepaint(panel);
    panel->prepareText(formatClockText(now.addSecs(1).time(), m_timeSeparator));
}

void TForm1::toggle(int index)
{
    const ReminderSlot& slot = m_slots[size_t(index)];
    if (slot.button->text() == Start) {
        slot.button->setText(Stop);
        slot.timer->start();
        slot.timeEdit->setEnabled(false);
        slot.messageEdit->setEnabled(false);
    } else {
        slot.button->setText(Start);
        slot.timer->stop();
        slot.timeEdit->setEnabled(true);
        slot.messageEdit->setEnabled(true);
    }
}

void TForm1::dueCheck(int index)
{
    const ReminderSlot& slot = m_slots[size_t(index)];
    if (ui->bsSkinStatusPanel2->text() != slot.timeEdit->text())
        return;
    slot.timer->stop();
    Form2->Show();
    Form2->Memo1->clear();
    Form2->Memo1->addLine(slot.messageEdit->text());
    slot.timeEdit->setEnabled(true);
    slot.messageEdit->setEnabled(true);
    slot.button->setText(Start);
}

void TForm1::tpClick()
{
    // A hidden window comes back only through the tray icon. Where no tray
    // shows the icon (no tray at all, a host that dropped it, a watcher with
    // no host), the window goes to its taskbar entry instead, as the
    // minimise button sends it, so that it is always one click away.
    Form1->m_hiddenInTray = Form1->CoolTrayIcon1->isShown();
    if (Form1->m_hiddenInTray)
        Form1->hide();
    else
        Form1->bsBusinessSkinForm1->minimize();
}

void TForm1::N1Click()
{
    Form1->Show();
}

void TForm1::N2Click()
{
    m_urlOpener.open(HomePage);
}

void TForm1::N3Click()
{
    Form1->close();
}

void TForm1::CoolTrayIcon1DblClick()
{
    Form1->Show();
}

void TForm1::CoolTrayIcon1ShownChanged(bool shown)
{
    // The same holds when the tray goes while the window is hidden in it (the
    // panel ended, crashed or is being restarted): unless a tray shows the
    // icon again within a moment, the window comes back to its taskbar entry.
    // An icon taken away on purpose, as the program ends, brings nothing back.
    if (shown)
        Form1->m_trayGone.stop();
    else if (Form1->m_hiddenInTray && Form1->CoolTrayIcon1->iconVisible())
        Form1->m_trayGone.start();
}

void TForm1::trayGone()
{
    if (Form1->CoolTrayIcon1->isShown())
        return;
    const bool hiddenInTray = std::exchange(Form1->m_hiddenInTray, false);
    if (hiddenInTray && Form1->isHidden())
        Form1->bsBusinessSkinForm1->minimize();
}
