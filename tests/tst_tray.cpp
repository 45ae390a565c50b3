#include "CoolTrayIcon.h"
#include "DBusMenu.h"
#include "FakeStatusNotifierWatcher.h"
#include "Forms.h"
#include "ProgramIcon.h"
#include "StatusNotifierItem.h"
#include "TbsSkinPopupMenu.h"
#include "TestMain.h"
#include "WebAddresses.h"

#include <QAbstractButton>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtEndian>

#include <optional>

namespace {
// The ways a person brings the main window back from the tray.
enum class Route
{
    MenuItem,       // "設置"
    DoubleClick,    // a double-click reported by an XEmbed host
    HostActivation, // a StatusNotifierItem host's activation (no double-clicks there)
};

enum class Start
{
    Hidden,
    Visible,
    Minimised,
};

// What the session offers the icon.
enum class Area
{
    None,
    ShowsIcon,
    WatcherWithoutHost,
    RefusesItem,
    DropsItemEachTime,
    // A watcher that draws the items itself, with no host name on the bus.
    WatcherDrawsItems,
    // The host's name left the bus; the watcher still says a host is there.
    HostNameGone,
};

// How the tray a hidden window sits in goes away.
enum class TrayLoss
{
    // The panel ends, and the watcher goes on saying that a host is there.
    HostNameLeaves,
    // The host unregisters, and the watcher says so.
    HostUnregisters,
    // The watcher ends with its host.
    WatcherEnds,
    // The panel ends and is back a moment later.
    PanelRestartsAtOnce,
};

struct Tray : Forms
{
    // The notification area, a StatusNotifierWatcher of the test's own.
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;

    explicit Tray(Area area = Area::ShowsIcon) { setArea(area); }

    // Ends the watcher there is, and starts one for the area.
    void setArea(Area area)
    {
        watcher.reset();
        if (area == Area::None)
            return;
        watcher = std::make_unique<FakeStatusNotifierWatcher>(
            area != Area::WatcherWithoutHost, area == Area::WatcherDrawsItems
                                                  ? FakeStatusNotifierWatcher::HostName::None
                                                  : FakeStatusNotifierWatcher::HostName::Held);
        if (area == Area::RefusesItem)
            watcher->setItems(FakeStatusNotifierWatcher::Items::Refuse);
        else if (area == Area::DropsItemEachTime)
            watcher->setItems(FakeStatusNotifierWatcher::Items::DropEach);
        if (!watcher->isServing())
            qFatal("the fake watcher could not take the watcher's name");
    }

    // Waits until a host shows the icon.
    bool iconShown() const
    {
        return QTest::qWaitFor([this] { return icon()->isShown(); });
    }

    TCoolTrayIcon* icon() const { return form->CoolTrayIcon1; }
    QMenu* menu() const { return form->bsSkinPopupMenu1; }
    QAction* item(const char* name) const { return form->findChild<QAction*>(QLatin1String(name)); }

    void bringBack(Route route) const
    {
        switch (route) {
        case Route::MenuItem:
            item("N1")->trigger();
            break;
        case Route::DoubleClick:
            icon()->activate(QSystemTrayIcon::DoubleClick, QPoint(600, 500));
            break;
        case Route::HostActivation:
            // Off screen there is no X11 tray, so an activation is what a
            // StatusNotifierItem host would send.
            icon()->activate(QSystemTrayIcon::Trigger, QPoint(600, 500));
            break;
        }
    }

    // Shows the main window, lets it become active, then puts another
    // window in front of it.
    bool showBehindAnother(QWidget& other)
    {
        form->showAtDesignPlace();
        if (!QTest::qWaitForWindowExposed(form))
            return false;
        other.setGeometry(100, 100, 200, 100);
        other.show();
        other.activateWindow();
        return QTest::qWaitForWindowActive(&other);
    }
};

// The icon's host at the moment a window is first exposed.
class HostAtFirstExposure : public QObject
{
public:
    HostAtFirstExposure(QWindow* window, TCoolTrayIcon* icon)
        : m_icon(icon)
    {
        window->installEventFilter(this);
    }
    std::optional<TCoolTrayIcon::Host> host;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!host && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            host = m_icon->host();
        return false;
    }

private:
    TCoolTrayIcon* m_icon;
};

// The bytes of a little-endian field in a byte array.
template <typename T>
T field(const QByteArray& data, qsizetype offset)
{
    return qFromLittleEndian<T>(data.constData() + offset);
}
} // namespace

Q_DECLARE_METATYPE(Area)
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(TrayLoss)
Q_DECLARE_METATYPE(TCoolTrayIcon::Action)

class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnBrokenBindings(); }

    void iconSetUpWithTheWindow();
    void iconJoinsTheTrayAfterTheWindowsFirstFrame();
    void menuHoldsThreeItemsInOrder();

    void bringBack_data();
    void bringBack();
    void hiddenWindowComesBackUnchanged();

    void trayButton_data();
    void trayButton();
    void iconShownFollowsTheWatcher();
    void iconShownFollowsTheHostsNames();
    void hiddenWindowComesBackWhenTheTrayGoes_data();
    void hiddenWindowComesBackWhenTheTrayGoes();
    void droppedItemAnnouncedAgainWithBackoff();

    void activations_data();
    void activations();

    void rightPressOpensMenuOnFirstItem();
    void menuByKeyboard_data();
    void menuByKeyboard();
    void choiceClosesMenuBeforeHandlerRuns();
    void onlyLeftButtonChooses();

    void homePageOpensAndLeavesWindowAsIs_data();
    void homePageOpensAndLeavesWindowAsIs();
    void homePageIsTheBlogLinkAddress();

    void exitEndsLoopAndRemovesIcon_data();
    void exitEndsLoopAndRemovesIcon();

    void dbusMenuIsTheTrayMenu();
    void dbusMenuEvents_data();
    void dbusMenuEvents();
    void dbusMenuFollowsTheActions();
    void dbusMenuLabels_data();
    void dbusMenuLabels();
    void dbusMenuAnswersEveryCall_data();
    void dbusMenuAnswersEveryCall();
    void itemImagesAreArgbInNetworkOrder();

    void tipIsCutAt127Bytes_data();
    void tipIsCutAt127Bytes();

    void iconFileHasPublishedLayout_data();
    void iconFileHasPublishedLayout();
    void programIconFitsEachSize();
    void programIconHoldsTheIconFilesImages_data();
    void programIconHoldsTheIconFilesImages();
};

void TestTray::iconSetUpWithTheWindow()
{
    Tray t;
    QVERIFY(!t.form->isVisible());
    QVERIFY(t.icon()->iconVisible());
    QCOMPARE(t.icon()->tip(), QStringLiteral("Velmora"));
    QVERIFY(!t.icon()->icon().isNull());
    QCOMPARE(t.icon()->popupMenu(), t.menu());
    // Owned by the main window, so it goes with the window, before the
    // application object.
    QCOMPARE(t.icon()->parent(), t.form);
}

void TestTray::iconJoinsTheTrayAfterTheWindowsFirstFrame()
{
    // Looking for a tray and docking in it would hold up the window's first
    // frame: the icon is asked for while the window is built and added
    // right after that frame.
    {
        Tray t;
        QCOMPARE(t.icon()->host(), TCoolTrayIcon::Host::None);
        t.form->showAtDesignPlace();
        HostAtFirstExposure seen(t.form->windowHandle(), t.icon());
        QVERIFY(QTest::qWaitForWindowExposed(t.form));
        QCOMPARE(seen.host, TCoolTrayIcon::Host::None);
        QTRY_COMPARE(t.icon()->host(), TCoolTrayIcon::Host::StatusNotifier);
        QVERIFY(t.iconShown());
    }
    // A window that is not shown keeps no icon waiting for long.
    {
        Tray t;
        QVERIFY(t.iconShown());
        QVERIFY(!t.form->isVisible());
    }
}

void TestTray::menuHoldsThreeItemsInOrder()
{
    Tray t;
    const QList<QAction*> actions = t.menu()->actions();
    QCOMPARE(actions.size(), 3);
    const QStringList names{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3")};
    const QStringList texts{QStringLiteral("設置"), QStringLiteral("主頁"), QStringLiteral("退出")};
    for (int i = 0; i < 3; ++i) {
        QAction* a = actions.at(i);
        QCOMPARE(a->objectName(), names.at(i));
        QCOMPARE(a->text(), texts.at(i));
        QVERIFY(a->isEnabled());
        QVERIFY(a->isVisible());
        QVERIFY(!a->isSeparator());
        QVERIFY(!a->menu());
        QVERIFY(a->shortcut().isEmpty());
        QVERIFY(a->icon().isNull());
    }
}

void TestTray::bringBack_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<Start>("start");

    const std::pair<const char*, Route> routes[] = {
        {"menu", Route::MenuItem},
        {"double-click", Route::DoubleClick},
        {"host activation", Route::HostActivation},
    };
    const std::pair<const char*, Start> starts[] = {
        {"hidden", Start::Hidden},
        {"visible behind another", Start::Visible},
        {"minimised", Start::Minimised},
    };
    for (const auto& [routeName, route] : routes) {
        for (const auto& [startName, start] : starts)
            QTest::addRow("%s, %s", routeName, startName) << route << start;
    }
}

void TestTray::bringBack()
{
    QFETCH(Route, route);
    QFETCH(Start, start);
    Tray t;
    QWidget other;
    QVERIFY(t.showBehindAnother(other));
    t.form->move(400, 300);
    const QPoint place = t.form->pos();

    switch (start) {
    case Start::Hidden:
        QVERIFY(t.iconShown());
        t.child<QAbstractButton>("tp")->click();
        QVERIFY(!t.form->isVisible());
        break;
    case Start::Visible:
        break;
    case Start::Minimised:
        t.form->showMinimized();
        QTRY_VERIFY(t.form->isMinimized());
        break;
    }

    t.bringBack(route);

    QVERIFY(t.form->isVisible());
    QCOMPARE(t.form->pos(), place);
    switch (start) {
    case Start::Hidden:
        // Back in front and active.
        QTRY_VERIFY(t.form->isActiveWindow());
        QVERIFY(!t.form->isMinimized());
        break;
    case Start::Visible:
        // Only raised: the window the person works in keeps the focus.
        QTest::qWait(50);
        QVERIFY(other.isActiveWindow());
        QVERIFY(!t.form->isMinimized());
        break;
    case Start::Minimised:
        QTest::qWait(50);
        QVERIFY(t.form->isMinimized());
        break;
    }
}

void TestTray::hiddenWindowComesBackUnchanged()
{
    Tray t;
    t.form->showAtDesignPlace();
    auto* time = t.child<QLineEdit>("SetTimeEdit2");
    auto* message = t.child<QLineEdit>("Tixitext2");
    auto* button = t.child<QAbstractButton>("bsSkinButton2");
    time->setText(QStringLiteral("23:59:59"));
    message->setText(QStringLiteral("牙醫"));
    button->click();

    QVERIFY(t.iconShown());
    t.child<QAbstractButton>("tp")->click();
    t.clock.advance(3000);
    t.bringBack(Route::DoubleClick);

    QVERIFY(t.form->isVisible());
    QCOMPARE(time->text(), QStringLiteral("23:59:59"));
    QCOMPARE(message->text(), QStringLiteral("牙醫"));
    QCOMPARE(button->text(), QStringLiteral("停止"));
    QVERIFY(!time->isEnabled());
    QCOMPARE(t.form->clockText(), QStringLiteral("13:15:03"));
}

void TestTray::trayButton_data()
{
    QTest::addColumn<Area>("area");
    QTest::addColumn<bool>("hides");

    QTest::newRow("icon shown: hidden into the tray") << Area::ShowsIcon << true;
    QTest::newRow("no notification area: minimised") << Area::None << false;
    QTest::newRow("host gone: minimised") << Area::WatcherWithoutHost << false;
    QTest::newRow("item refused: minimised") << Area::RefusesItem << false;
    QTest::newRow("item dropped each time: minimised") << Area::DropsItemEachTime << false;
    QTest::newRow("watcher draws the items itself: hidden into the tray")
        << Area::WatcherDrawsItems << true;
    QTest::newRow("host's name gone, watcher still says a host: minimised")
        << Area::HostNameGone << false;
}

void TestTray::trayButton()
{
    QFETCH(Area, area);
    QFETCH(bool, hides);
    Tray t(area);
    t.form->showAtDesignPlace();
    QVERIFY(QTest::qWaitForWindowExposed(t.form));
    switch (area) {
    case Area::None:
        break;
    case Area::ShowsIcon:
    case Area::WatcherDrawsItems:
        QVERIFY(t.iconShown());
        break;
    case Area::HostNameGone:
        QVERIFY(t.iconShown());
        t.watcher->dropHostName();
        QTRY_VERIFY(!t.icon()->isShown());
        break;
    case Area::WatcherWithoutHost:
        // Shown until the host goes, so the watcher has surely been heard.
        t.watcher->setHostRegistered(true);
        QVERIFY(t.iconShown());
        t.watcher->setHostRegistered(false);
        QTRY_VERIFY(!t.icon()->isShown());
        break;
    case Area::RefusesItem:
    case Area::DropsItemEachTime:
        // Announced once more: the first answer has been heard.
        QTRY_VERIFY(t.watcher->announcements() >= 2);
        break;
    }
    const QPoint place = t.form->pos();

    t.child<QAbstractButton>("tp")->click();

    if (hides) {
        QVERIFY(!t.form->isVisible());
        QVERIFY(!t.form->isMinimized());
    } else {
        // On its taskbar entry, from where it comes back as it was.
        QTRY_VERIFY(t.form->isMinimized());
        QVERIFY(t.form->isVisible());
        QVERIFY(!t.icon()->isShown());
        t.form->showNormal();
        QTRY_VERIFY(!t.form->isMinimized());
        QCOMPARE(t.form->pos(), place);
    }
}

void TestTray::iconShownFollowsTheWatcher()
{
    Tray t(Area::WatcherWithoutHost);
    // Listed, but there is no host to draw it.
    QTRY_COMPARE(t.watcher->items().size(), 1);
    QVERIFY(!t.icon()->isShown());
    QSignalSpy changes(t.icon(), &TCoolTrayIcon::shownChanged);

    t.watcher->setHostRegistered(true);
    QVERIFY(t.iconShown());
    t.watcher->setHostRegistered(false);
    QTRY_VERIFY(!t.icon()->isShown());
    t.watcher->setHostRegistered(true);
    QVERIFY(t.iconShown());

    // Forgotten with a signal, or only taken off the list: the item is
    // announced again and shown again.
    for (const bool announce : {true, false}) {
        const int announcements = t.watcher->announcements();
        t.watcher->forgetItems(announce);
        QTRY_VERIFY(!t.icon()->isShown());
        QVERIFY(t.iconShown());
        QCOMPARE(t.watcher->announcements(), announcements + 1);
        QCOMPARE(t.watcher->items().size(), 1);
    }

    t.setArea(Area::None);
    QTRY_VERIFY(!t.icon()->isShown());
    QCOMPARE(changes.size(), 8);
    for (int i = 0; i < changes.size(); ++i)
        QCOMPARE(changes.at(i).at(0).toBool(), i % 2 == 0);
}

void TestTray::iconShownFollowsTheHostsNames()
{
    Tray t;
    QVERIFY(t.iconShown());
    QVERIFY(!t.watcher->hostName().isEmpty());

    // The panel ends: its host's name leaves the bus, while the watcher
    // (kded5, on KDE) still lists the item and says a host is registered.
    t.watcher->dropHostName();
    QTRY_VERIFY(!t.icon()->isShown());
    QVERIFY(t.watcher->hostRegistered());
    QCOMPARE(t.watcher->items().size(), 1);

    // The panel starts again.
    t.watcher->setHostRegistered(true);
    QVERIFY(t.iconShown());

    // A watcher that draws its items itself takes over: no host name there
    // means nothing, and its word is taken.
    t.setArea(Area::None);
    QTRY_VERIFY(!t.icon()->isShown());
    t.setArea(Area::WatcherDrawsItems);
    QVERIFY(t.iconShown());
    QVERIFY(t.watcher->hostName().isEmpty());
}

void TestTray::hiddenWindowComesBackWhenTheTrayGoes_data()
{
    QTest::addColumn<TrayLoss>("loss");
    QTest::addColumn<bool>("comesBack");

    QTest::newRow("host's name leaves, the watcher says nothing")
        << TrayLoss::HostNameLeaves << true;
    QTest::newRow("host unregisters") << TrayLoss::HostUnregisters << true;
    QTest::newRow("watcher ends") << TrayLoss::WatcherEnds << true;
    QTest::newRow("panel restarts at once: stays in the tray")
        << TrayLoss::PanelRestartsAtOnce << false;
}

void TestTray::hiddenWindowComesBackWhenTheTrayGoes()
{
    QFETCH(TrayLoss, loss);
    QFETCH(bool, comesBack);
    Tray t;
    t.form->showAtDesignPlace();
    QVERIFY(QTest::qWaitForWindowExposed(t.form));
    t.form->move(400, 300);
    const QPoint place = t.form->pos();
    QVERIFY(t.iconShown());
    t.child<QAbstractButton>("tp")->click();
    QVERIFY(!t.form->isVisible());

    switch (loss) {
    case TrayLoss::HostNameLeaves:
    case TrayLoss::PanelRestartsAtOnce:
        t.watcher->dropHostName();
        break;
    case TrayLoss::HostUnregisters:
        t.watcher->setHostRegistered(false);
        break;
    case TrayLoss::WatcherEnds:
        t.setArea(Area::None);
        break;
    }
    QTRY_VERIFY(!t.icon()->isShown());

    if (!comesBack) {
        QTest::qWait(100);
        t.watcher->setHostRegistered(true);
        QVERIFY(t.iconShown());
        // Past the time the window waits for a tray.
        QTest::qWait(int(TForm1::TrayGoneWait.count()) + 250);
        QVERIFY(!t.form->isVisible());
        return;
    }

    // Back on its taskbar entry, as 托盤 sends it where there is no tray.
    QTRY_VERIFY_WITH_TIMEOUT(t.form->isVisible(), 2000);
    QTRY_VERIFY(t.form->isMinimized());

    // A tray again: the icon is shown there, the window stays where it is.
    if (loss == TrayLoss::WatcherEnds)
        t.setArea(Area::ShowsIcon);
    else
        t.watcher->setHostRegistered(true);
    QVERIFY(t.iconShown());
    QVERIFY(t.form->isMinimized());

    // Restored from the taskbar entry, as it was.
    t.form->showNormal();
    QTRY_VERIFY(!t.form->isMinimized());
    QCOMPARE(t.form->pos(), place);
}

void TestTray::droppedItemAnnouncedAgainWithBackoff()
{
    qint64 now = 0;
    const RegistrationBackoff backoff({{20, 40, 80}, 1000}, [&now] { return now; });
    Tray t(Area::None);
    t.icon()->setRegistrationBackoff(backoff);

    // A host that drops the item after every announcement gets three more,
    // each later than the one before, and then no more.
    t.setArea(Area::DropsItemEachTime);
    QTRY_COMPARE(t.watcher->announcements(), 4);
    QTest::qWait(500);
    QCOMPARE(t.watcher->announcements(), 4);
    QVERIFY(!t.icon()->isShown());

    t.setArea(Area::ShowsIcon);
    QVERIFY(t.iconShown());
    QCOMPARE(t.watcher->announcements(), 1);
    const StatusNotifierItem* item = t.icon()->statusNotifierItem();

    // Losses soon after one another count on; a loss after the item had
    // stayed registered a while counts as the first again.
    for (const qint64 registeredFor : {0, 999, 1000}) {
        now += registeredFor;
        const int announcements = t.watcher->announcements();
        const int attempts = item->attemptsInARow();
        t.watcher->forgetItems(true);
        QTRY_COMPARE(t.watcher->announcements(), announcements + 1);
        QVERIFY(t.iconShown());
        QCOMPARE(item->attemptsInARow(), registeredFor < 1000 ? attempts + 1 : 1);
    }
}

void TestTray::activations_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("hostReportsDoubleClicks");
    QTest::addColumn<TCoolTrayIcon::Action>("action");

    using A = TCoolTrayIcon::Action;
    QTest::newRow("XEmbed single click") << QSystemTrayIcon::Trigger << true << A::None;
    QTest::newRow("XEmbed double-click") << QSystemTrayIcon::DoubleClick << true << A::DoubleClick;
    QTest::newRow("XEmbed right press") << QSystemTrayIcon::Context << true << A::Menu;
    QTest::newRow("XEmbed middle button") << QSystemTrayIcon::MiddleClick << true << A::None;
    QTest::newRow("SNI activation") << QSystemTrayIcon::Trigger << false << A::DoubleClick;
    QTest::newRow("SNI context menu") << QSystemTrayIcon::Context << false << A::Menu;
    QTest::newRow("SNI secondary activation") << QSystemTrayIcon::MiddleClick << false << A::None;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false << A::None;
}

void TestTray::activations()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, hostReportsDoubleClicks);
    QFETCH(TCoolTrayIcon::Action, action);
    QCOMPARE(TCoolTrayIcon::actionFor(reason, hostReportsDoubleClicks), action);
}

void TestTray::rightPressOpensMenuOnFirstItem()
{
    Tray t;
    QSignalSpy pressed(t.icon(), &TCoolTrayIcon::mousePressed);
    QSignalSpy shown(t.icon(), &TCoolTrayIcon::doubleClicked);

    t.icon()->activate(QSystemTrayIcon::Context, QPoint(600, 500));

    QTRY_VERIFY(t.menu()->isVisible());
    QCOMPARE(t.menu()->activeAction(), t.item("N1"));
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(pressed.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    QCOMPARE(shown.size(), 0);
    QVERIFY(!t.form->isVisible());
    t.menu()->close();
}

void TestTray::menuByKeyboard_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("mainWindowShown");
    QTest::addColumn<bool>("homePageOpened");

    QTest::newRow("Esc closes, nothing chosen") << QList<int>{Qt::Key_Escape} << false << false;
    QTest::newRow("Enter chooses 設置") << QList<int>{Qt::Key_Return} << true << false;
    QTest::newRow("Down, Enter chooses 主頁")
        << QList<int>{Qt::Key_Down, Qt::Key_Return} << false << true;
    QTest::newRow("Down, Up, Enter chooses 設置")
        << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Enter} << true << false;
}

void TestTray::menuByKeyboard()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, mainWindowShown);
    QFETCH(bool, homePageOpened);
    Tray t;

    t.icon()->popupMenuAt(QPoint(600, 500));
    QTRY_VERIFY(t.menu()->isVisible());
    for (int key : keys)
        QTest::keyClick(t.menu(), Qt::Key(key));

    QTRY_VERIFY(!t.menu()->isVisible());
    QCOMPARE(t.form->isVisible(), mainWindowShown);
    QCOMPARE(t.urlOpener.opened.size(), homePageOpened ? 1 : 0);
}

namespace {
// As a hand does: the pointer comes onto the point in the menu in a few steps
// after the menu opened. From Qt 6.8 on, a menu takes a click where the
// pointer has not moved since it opened for the end of the click that opened
// it, and closes without choosing.
void glideInto(QMenu* menu, QPoint to)
{
    constexpr int Steps = 8;
    for (int step = 1; step <= Steps; ++step)
        QTest::mouseMove(menu->windowHandle(), to * step / Steps);
}
} // namespace

void TestTray::choiceClosesMenuBeforeHandlerRuns()
{
    Tray t;
    bool menuVisibleInHandler = true;
    connect(t.item("N2"), &QAction::triggered, t.form,
            [&] { menuVisibleInHandler = t.menu()->isVisible(); });

    t.icon()->popupMenuAt(QPoint(600, 500));
    QTRY_VERIFY(t.menu()->isVisible());
    const QPoint at = t.menu()->actionGeometry(t.item("N2")).center();
    glideInto(t.menu(), at);
    QTest::mouseClick(t.menu(), Qt::LeftButton, {}, at);

    QCOMPARE(t.urlOpener.opened, QList<QUrl>{TForm1::HomePage});
    QVERIFY(!menuVisibleInHandler);
}

void TestTray::onlyLeftButtonChooses()
{
    Tray t;
    t.icon()->popupMenuAt(QPoint(600, 500));
    QTRY_VERIFY(t.menu()->isVisible());
    const QPoint at = t.menu()->actionGeometry(t.item("N2")).center();
    glideInto(t.menu(), at);

    QTest::mouseClick(t.menu(), Qt::RightButton, {}, at);
    QTest::mouseClick(t.menu(), Qt::MiddleButton, {}, at);
    QVERIFY(t.menu()->isVisible());
    QVERIFY(t.urlOpener.opened.isEmpty());

    QTest::mouseClick(t.menu(), Qt::LeftButton, {}, at);
    QVERIFY(!t.menu()->isVisible());
    QCOMPARE(t.urlOpener.opened, QList<QUrl>{TForm1::HomePage});
}

void TestTray::homePageOpensAndLeavesWindowAsIs_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("visible") << false;
    QTest::newRow("hidden in the tray") << true;
}

void TestTray::homePageOpensAndLeavesWindowAsIs()
{
    QFETCH(bool, hidden);
    Tray t;
    t.form->showAtDesignPlace();
    QVERIFY(QTest::qWaitForWindowExposed(t.form));
    if (hidden) {
        QVERIFY(t.iconShown());
        t.child<QAbstractButton>("tp")->click();
    }
    const QRect geometry = t.form->geometry();

    t.item("N2")->trigger();

    QCOMPARE(t.urlOpener.opened, QList<QUrl>{TForm1::HomePage});
    QCOMPARE(t.form->isVisible(), !hidden);
    QCOMPARE(t.form->geometry(), geometry);
    QVERIFY(!t.popup->isVisible());
}

void TestTray::homePageIsTheBlogLinkAddress()
{
    Tray t;
    QCOMPARE(TForm1::HomePage.toEncoded(), QByteArray(WebAddresses::HomePage));
    QCOMPARE(t.child("bsSkinLinkLabel1")->property("url").toUrl(), TForm1::HomePage);
}

void TestTray::exitEndsLoopAndRemovesIcon_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("visible") << false;
    QTest::newRow("hidden in the tray") << true;
}

void TestTray::exitEndsLoopAndRemovesIcon()
{
    QFETCH(bool, hidden);
    Tray t;
    t.form->showAtDesignPlace();
    if (hidden) {
        QVERIFY(t.iconShown());
        t.child<QAbstractButton>("tp")->click();
        QVERIFY(!t.form->isVisible());
    }

    QTimer::singleShot(0, t.item("N3"), &QAction::trigger);
    // Should the loop not end, this ends it with another code.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(3); });
    guard.start(5000);
    const int code = QCoreApplication::exec();

    QCOMPARE(code, 0);
    QVERIFY(!t.icon()->iconVisible());
    // The icon taken away as the program ends brings no window back.
    QTest::qWait(int(TForm1::TrayGoneWait.count()) + 250);
    QVERIFY(!t.form->isVisible());
}

void TestTray::dbusMenuIsTheTrayMenu()
{
    Tray t;
    DBusMenuObject object;
    DBusMenu menu(t.menu(), &object);

    DBusMenuLayout layout;
    QCOMPARE(menu.GetLayout(0, -1, {}, layout), menu.revision());
    QCOMPARE(layout.id, 0);
    QCOMPARE(layout.properties.value(QStringLiteral("children-display")).toString(),
             QStringLiteral("submenu"));
    const QStringList texts{QStringLiteral("設置"), QStringLiteral("主頁"), QStringLiteral("退出")};
    QCOMPARE(layout.children.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const DBusMenuLayout& item = layout.children.at(i);
        QCOMPARE(item.id, i + 1);
        QCOMPARE(item.properties.value(QStringLiteral("label")).toString(), texts.at(i));
        QCOMPARE(item.properties.value(QStringLiteral("enabled")), QVariant(true));
        QCOMPARE(item.properties.value(QStringLiteral("visible")), QVariant(true));
        QVERIFY(item.children.isEmpty());
    }

    // One entry, only the properties asked for.
    menu.GetLayout(2, -1, {QStringLiteral("label")}, layout);
    QCOMPARE(layout.id, 2);
    QCOMPARE(layout.properties, (QVariantMap{{QStringLiteral("label"), QStringLiteral("主頁")}}));
    QVERIFY(layout.children.isEmpty());
    const QList<DBusMenuItemProperties> group =
        menu.GetGroupProperties({3, 7}, {QStringLiteral("label")});
    QCOMPARE(group.size(), 1);
    QCOMPARE(group.at(0).id, 3);
    QCOMPARE(menu.GetProperty(1, QStringLiteral("label")).variant().toString(), texts.at(0));
}

void TestTray::dbusMenuEvents_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<bool>("mainWindowShown");
    QTest::addColumn<bool>("homePageOpened");
    QTest::addColumn<QList<int>>("unknownIds");

    QTest::newRow("設置 clicked") << QList<int>{1} << "clicked" << true << false << QList<int>{};
    QTest::newRow("主頁 clicked") << QList<int>{2} << "clicked" << false << true << QList<int>{};
    QTest::newRow("hovered chooses nothing")
        << QList<int>{1, 2} << "hovered" << false << false << QList<int>{};
    QTest::newRow("no such item") << QList<int>{0, 4, -1} << "clicked" << false << false
                                  << QList<int>{4, -1};
}

void TestTray::dbusMenuEvents()
{
    QFETCH(QList<int>, ids);
    QFETCH(QString, eventId);
    QFETCH(bool, mainWindowShown);
    QFETCH(bool, homePageOpened);
    QFETCH(QList<int>, unknownIds);
    Tray t;
    DBusMenuObject object;
    DBusMenu menu(t.menu(), &object);

    QList<DBusMenuEvent> events;
    for (int id : ids)
        events.append({id, eventId, QDBusVariant(0), 0});
    QCOMPARE(menu.EventGroup(events), unknownIds);

    // The action runs once the host has had its answer.
    QVERIFY(!t.form->isVisible());
    QTRY_COMPARE(t.form->isVisible(), mainWindowShown);
    QTRY_COMPARE(t.urlOpener.opened.size(), homePageOpened ? 1 : 0);
    QTest::qWait(50);
    QCOMPARE(t.form->isVisible(), mainWindowShown);
    QCOMPARE(t.urlOpener.opened.size(), homePageOpened ? 1 : 0);
    QVERIFY(!t.menu()->isVisible());
}

void TestTray::dbusMenuFollowsTheActions()
{
    Tray t;
    DBusMenuObject object;
    DBusMenu menu(t.menu(), &object);
    QSignalSpy updated(&menu, &DBusMenu::LayoutUpdated);
    const uint revision = menu.revision();

    // Two changes at once are announced once.
    t.item("N2")->setEnabled(false);
    t.item("N3")->setText(QStringLiteral("關閉"));
    QVERIFY(updated.wait());
    QTest::qWait(50);
    QCOMPARE(updated.size(), 1);
    QVERIFY(menu.revision() > revision);
    QCOMPARE(updated.at(0).at(0).toUInt(), menu.revision());
    QCOMPARE(updated.at(0).at(1).toInt(), 0);

    DBusMenuLayout layout;
    menu.GetLayout(0, -1, {}, layout);
    QCOMPARE(layout.children.at(1).properties.value(QStringLiteral("enabled")), QVariant(false));
    QCOMPARE(layout.children.at(2).properties.value(QStringLiteral("label")).toString(),
             QStringLiteral("關閉"));

    // A disabled item cannot be chosen from the host either.
    menu.Event(2, QStringLiteral("clicked"), QDBusVariant(0), 0);
    QTest::qWait(50);
    QVERIFY(t.urlOpener.opened.isEmpty());

    // Showing the menu changes nothing a host needs to know.
    t.icon()->popupMenuAt(QPoint(600, 500));
    QTRY_VERIFY(t.menu()->isVisible());
    t.menu()->close();
    QTest::qWait(50);
    QCOMPARE(updated.size(), 1);
}

void TestTray::dbusMenuLabels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << QStringLiteral("設置") << QStringLiteral("設置");
    QTest::newRow("access key") << QStringLiteral("&Open") << QStringLiteral("_Open");
    QTest::newRow("underscore") << QStringLiteral("a_b") << QStringLiteral("a__b");
    QTest::newRow("ampersand") << QStringLiteral("Fish && Chips") << QStringLiteral("Fish & Chips");
    QTest::newRow("trailing &") << QStringLiteral("end&") << QStringLiteral("end");
}

void TestTray::dbusMenuLabels()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QCOMPARE(DBusMenu::label(text), label);
}

void TestTray::dbusMenuAnswersEveryCall_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    // Empty when the call has a value for an answer.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QVariant>("value");

    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    const QString getProperty = QStringLiteral("GetProperty");
    QTest::newRow("an entry's property") << getProperty << QVariantList{1, QStringLiteral("label")}
                                         << QString() << QVariant(QStringLiteral("設置"));
    QTest::newRow("a property the entry leaves at its default")
        << getProperty << QVariantList{1, QStringLiteral("toggle-state")} << QString()
        << QVariant(-1);
    QTest::newRow("the root's default")
        << getProperty << QVariantList{0, QStringLiteral("visible")} << QString() << QVariant(true);
    QTest::newRow("no such property")
        << getProperty << QVariantList{1, QStringLiteral("no-such-property")} << invalid
        << QVariant();
    QTest::newRow("no such entry")
        << getProperty << QVariantList{4, QStringLiteral("label")} << invalid << QVariant();
    QTest::newRow("largest id") << getProperty << QVariantList{2147483647, QStringLiteral("label")}
                                << invalid << QVariant();
    QTest::newRow("layout below no entry")
        << QStringLiteral("GetLayout") << QVariantList{-1, -1, QStringList()} << invalid
        << QVariant();
    QTest::newRow("event for no entry")
        << QStringLiteral("Event")
        << QVariantList{4, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u}
        << invalid << QVariant();
}

void TestTray::dbusMenuAnswersEveryCall()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, error);
    QFETCH(QVariant, value);
    Tray t;
    QVERIFY(t.iconShown());

    // Asked over the bus as a host asks, which waits a second at most here.
    QDBusMessage call = QDBusMessage::createMethodCall(
        t.icon()->statusNotifierItem()->serviceName(), QLatin1String(StatusNotifierItem::MenuPath),
        QStringLiteral("com.canonical.dbusmenu"), method);
    call.setArguments(arguments);
    const QDBusPendingCall pending = t.watcher->connection().asyncCall(call, 1000);
    QTRY_VERIFY(pending.isFinished());

    const QDBusMessage reply = pending.reply();
    QCOMPARE(reply.errorName(), error);
    if (value.isValid())
        QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant(), value);
    QVERIFY(!t.form->isVisible());
    QVERIFY(t.urlOpener.opened.isEmpty());
}

void TestTray::itemImagesAreArgbInNetworkOrder()
{
    QPixmap small(16, 16);
    small.fill(QColor(255, 0, 0, 128));
    QPixmap large(128, 128);
    large.fill(Qt::blue);
    QIcon icon;
    icon.addPixmap(small);
    icon.addPixmap(large);

    const SniImages images = StatusNotifierItem::imagesFor(icon);
    QCOMPARE(images.size(), 1); // none above 64 pixels
    QCOMPARE(images.at(0).width, 16);
    QCOMPARE(images.at(0).height, 16);
    QCOMPARE(images.at(0).pixels.size(), 16 * 16 * 4);
    QCOMPARE(images.at(0).pixels.left(4), QByteArray("\x80\xff\x00\x00", 4));

    const SniImages program = StatusNotifierItem::imagesFor(programIcon());
    QVERIFY(!program.isEmpty());
    for (const SniImage& image : program)
        QVERIFY(image.width <= 64 && image.height <= 64);
}

void TestTray::tipIsCutAt127Bytes_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("showHint");
    QTest::addColumn<QString>("tip");

    const QString ascii127(127, QLatin1Char('a'));
    const QString han = QStringLiteral("提"); // 3 bytes in UTF-8
    const QString clef = QStringLiteral("𝄞"); // 4 bytes, two UTF-16 units
    QTest::newRow("program name") << QStringLiteral("Velmora") << true << QStringLiteral("Velmora");
    QTest::newRow("tips off") << QStringLiteral("Velmora") << false << QString();
    QTest::newRow("empty") << QString() << true << QString();
    QTest::newRow("127 bytes stay") << ascii127 << true << ascii127;
    QTest::newRow("128 bytes lose one") << ascii127 + QLatin1Char('b') << true << ascii127;
    // 42 characters are 126 bytes; the 43rd would make 129.
    QTest::newRow("three-byte characters") << han.repeated(50) << true << han.repeated(42);
    // 126 bytes, then a character of 4 bytes that must not be split.
    QTest::newRow("no half character")
        << QString(126, QLatin1Char('a')) + clef << true << QString(126, QLatin1Char('a'));
    QTest::newRow("four-byte characters") << clef.repeated(40) << true << clef.repeated(31);
}

void TestTray::tipIsCutAt127Bytes()
{
    QFETCH(QString, hint);
    QFETCH(bool, showHint);
    QFETCH(QString, tip);
    QCOMPARE(TCoolTrayIcon::tipFor(hint, showHint), tip);
    QVERIFY(TCoolTrayIcon::tipFor(hint, showHint).toUtf8().size() <= 127);
}

void TestTray::iconFileHasPublishedLayout_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<int>("bytes");

    QTest::newRow("1: 16 px, 8 bits") << 0 << 16 << 8 << 1384;
    QTest::newRow("2: 32 px, 8 bits") << 1 << 32 << 8 << 2216;
    QTest::newRow("3: 48 px, 8 bits") << 2 << 48 << 8 << 3752;
    QTest::newRow("4: 16 px, 32 bits") << 3 << 16 << 32 << 1128;
    QTest::newRow("5: 32 px, 32 bits") << 4 << 32 << 32 << 4264;
    QTest::newRow("6: 48 px, 32 bits") << 5 << 48 << 32 << 9640;
    QTest::newRow("7: 128 px, 32 bits") << 6 << 128 << 32 << 67624;
}

void TestTray::iconFileHasPublishedLayout()
{
    QFETCH(int, entry);
    QFETCH(int, size);
    QFETCH(int, bitsPerPixel);
    QFETCH(int, bytes);

    QFile file(QStringLiteral(":/velmora/velmora.ico"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    QCOMPARE(ico.size(), 90126);
    QCOMPARE(field<quint16>(ico, 0), 0);
    QCOMPARE(field<quint16>(ico, 2), 1); // an icon, not a cursor
    QCOMPARE(field<quint16>(ico, 4), 7);

    const qsizetype dir = 6 + 16 * entry;
    QCOMPARE(int(quint8(ico.at(dir))), size);
    QCOMPARE(int(quint8(ico.at(dir + 1))), size);
    QCOMPARE(int(quint8(ico.at(dir + 2))), 0); // colour count
    QCOMPARE(field<quint16>(ico, dir + 4), 1); // planes
    QCOMPARE(int(field<quint16>(ico, dir + 6)), bitsPerPixel);
    QCOMPARE(int(field<quint32>(ico, dir + 8)), bytes);

    // Images follow one another right after the directory, as bitmaps
    // (a 40-byte header of the same size and depth, twice the height for
    // the mask), none in PNG form.
    quint32 expectedOffset = 6 + 16 * 7;
    for (int i = 0; i < entry; ++i)
        expectedOffset += field<quint32>(ico, 6 + 16 * i + 8);
    const quint32 offset = field<quint32>(ico, dir + 12);
    QCOMPARE(offset, expectedOffset);
    QCOMPARE(field<quint32>(ico, offset), 40u);
    QCOMPARE(field<qint32>(ico, offset + 4), size);
    QCOMPARE(field<qint32>(ico, offset + 8), 2 * size);
    QCOMPARE(int(field<quint16>(ico, offset + 14)), bitsPerPixel);

    QImageReader reader(file.fileName(), "ico");
    QVERIFY(reader.jumpToImage(entry));
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(size, size));
    // The drawing fills the middle and leaves the corners clear.
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    QCOMPARE(qAlpha(image.pixel(size / 2, size - 1 - size / 4)), 255);
    QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);
}

void TestTray::programIconFitsEachSize()
{
    const QIcon icon = programIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));

    // At a size held at 8 and at 32 bits the deeper, later image is used:
    // only it has edges that are partly transparent.
    for (int size : {16, 32, 48}) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        bool partlyTransparent = false;
        for (int y = 0; y < size && !partlyTransparent; ++y) {
            for (int x = 0; x < size && !partlyTransparent; ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                partlyTransparent = alpha > 0 && alpha < 255;
            }
        }
        QVERIFY2(partlyTransparent, qPrintable(QString::number(size)));
    }
}

void TestTray::programIconHoldsTheIconFilesImages_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("size");

    // At a size held twice, the later, deeper image.
    QTest::newRow("16 px, 32 bits") << 3 << 16;
    QTest::newRow("32 px, 32 bits") << 4 << 32;
    QTest::newRow("48 px, 32 bits") << 5 << 48;
    QTest::newRow("128 px, 32 bits") << 6 << 128;
}

void TestTray::programIconHoldsTheIconFilesImages()
{
    QFETCH(int, entry);
    QFETCH(int, size);

    // The program reads the .ico's images as decoded when it was built; they
    // are the pixels Qt's reader gives for the file itself.
    QImageReader reader(QStringLiteral(":/velmora/velmora.ico"), "ico");
    QVERIFY(reader.jumpToImage(entry));
    const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(expected.size(), QSize(size, size));
    const QImage image = programIcon()
                             .pixmap(QSize(size, size), 1.0)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image, expected);
}

VELMORA_TEST_MAIN_ON_PRIVATE_BUS(TestTray)
#include "tst_tray.moc"
