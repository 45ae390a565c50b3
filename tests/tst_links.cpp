// Pointer events go through the window, as a person's do: the window finds
// the control under the pointer, sends it enter and leave, and grabs the
// pointer for the control a button was pressed on.
#define QTEST_QPA_MOUSE_HANDLING

#include "Forms.h"
#include "LinkHint.h"
#include "TbsSkinLinkImage.h"
#include "TbsSkinLinkLabel.h"
#include "TestMain.h"
#include "WebAddresses.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolTip>

namespace {
// Over the time labels, away from both links.
const QPoint Away(40, 100);
// A fill no text of the program is drawn in.
const QColor Fill(0x12, 0x34, 0x56);

// Places the form, asks for activation and waits up to QTest's default timeout. It returns false
// if the window never becomes active, so callers wrap it in QVERIFY.
bool showActive(Forms& f)
{
    f.form->showAtDesignPlace();
    f.form->activateWindow();
    return QTest::qWaitForWindowActive(f.form);
}

// What the widget paints itself, over Fill.
QImage painted(QWidget* w)
{
    QImage image(w->size(), QImage::Format_RGB32);
    image.fill(Fill);
    // Empty render flags leave out the widget's background, so every pixel that still equals Fill
    // was left untouched by the widget's own painting.
    w->render(&image, {}, {}, QWidget::RenderFlags());
    return image;
}

// The colours of everything painted over Fill.
QSet<QRgb> inkColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Each distinct colour counts once, so a label drawn in a single text colour yields a
            // set of exactly one entry.
            if (image.pixel(x, y) != Fill.rgb())
                colours.insert(image.pixel(x, y));
        }
    }
    return colours;
}

// The longest row of ink without a gap: an underline spans the whole text,
// a letter at most its own width.
int longestInkRun(const QImage& image)
{
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            // A Fill pixel resets the count. A row of 25 adjacent ink pixels therefore gives 25,
            // which is past the 20 the tests treat as an underline.
            run = image.pixel(x, y) == Fill.rgb() ? 0 : run + 1;
            longest = qMax(longest, run);
        }
    }
    return longest;
}

// When a link's hint window and Qt's own tool tip were shown and hidden, in
// milliseconds from the watch's start.
class HintWatch : public QObject
{
public:
    HintWatch()
    {
        // Filtering on the application sees events for every object, including top-level hint
        // windows created later, so the watch need not know the hint in advance.
        qApp->installEventFilter(this);
        clock.start();
    }
    ~HintWatch() override { qApp->removeEventFilter(this); }

    QElapsedTimer clock;
    qint64 shown = -1;
    qint64 hidden = -1;
    qint64 qtToolTipShown = -1;
    QString text;

protected:
    // Only the first show and the first hide after it are kept, and -1 means not seen yet.
    // QTipLabel is the class name of Qt's own tool tip window. Returning false lets every event go
    // on to its target.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (auto* hint = qobject_cast<HintWindow*>(object)) {
            if (event->type() == QEvent::Show && shown < 0) {
                shown = clock.elapsed();
                text = hint->text();
            } else if (event->type() == QEvent::Hide && shown >= 0 && hidden < 0) {
                hidden = clock.elapsed();
            }
        } else if (event->type() == QEvent::Show && object->inherits("QTipLabel")
                   && qtToolTipShown < 0) {
            qtToolTipShown = clock.elapsed();
        }
        return false;
    }
};

QByteArray addressOf(const QString& control)
{
    // Any name other than the blog label maps to the forum address, which covers the banner rows.
    return QByteArray(control == QLatin1String("bsSkinLinkLabel1") ? WebAddresses::HomePage
                                                                   : WebAddresses::Forum);
}

enum class Gesture
{
    Click,
    DoubleClick,
    ReleaseOutside,
    ReleaseBackOver,
    RightClick,
    MiddleClick,
};
} // namespace

// Registers Gesture with the meta-type system, which QTest::addColumn<Gesture> and QFETCH need to
// carry it in the data table.
Q_DECLARE_METATYPE(Gesture)

class TestLinks : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function, so every test starts with this check.
    void init() { failOnBrokenBindings(); }

    void blogLinkTurnsBlueUnderPointer_neverUnderlined();
    void blogLinkBoxTakesCaptionsSize_data();
    void blogLinkBoxTakesCaptionsSize();
    void bannerIsItsPictureAtNaturalSize_sameUnderPointer();

    void click_data();
    void click();
    void emptyAddressOpensNothing_data();
    void emptyAddressOpensNothing();

    void hintAfterRest_closesAfterItsTime_data();
    void hintAfterRest_closesAfterItsTime();
    void hintClosesOnLeaveOrPress_data();
    void hintClosesOnLeaveOrPress();
    void otherToolTipsKeepPlatformTimings();
};

void TestLinks::blogLinkTurnsBlueUnderPointer_neverUnderlined()
{
    Forms f;
    QVERIFY(showActive(f));
    auto* link = f.child<TbsSkinLinkLabel>("bsSkinLinkLabel1");
    QVERIFY(link->font().underline()); // as stored; the link leaves the line out
    const QRgb windowText = link->palette().color(QPalette::WindowText).rgb();
    const QRgb blue = qRgb(0, 0, 255);
    // Room below the text, where an underline would show.
    const int height = link->height();
    // Renders at 8 pixels taller so that a line under the text would land inside the image, then
    // restores the height so the layout is unchanged.
    const auto look = [&] {
        link->resize(link->width(), height + 8);
        const QImage image = painted(link);
        link->resize(link->width(), height);
        return image;
    };

    QTest::mouseMove(f.form, Away);
    QCOMPARE(inkColours(look()), QSet<QRgb>{windowText});
    QVERIFY2(longestInkRun(look()) < 20, "an underline");

    QTest::mouseMove(link, QPoint(20, 6));
    QVERIFY(link->isHovered());
    // Under the pointer the ink turns pure blue and nothing of the window text colour is left.
    QCOMPARE(inkColours(look()), QSet<QRgb>{blue});
    QVERIFY2(longestInkRun(look()) < 20, "an underline under the pointer");

    QTest::mouseMove(f.form, Away);
    QVERIFY(!link->isHovered());
    QCOMPARE(inkColours(look()), QSet<QRgb>{windowText});
}

void TestLinks::blogLinkBoxTakesCaptionsSize_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");

    // 6 pixels for each character of the 12-pixel font, 12 for a Chinese one.
    QTest::newRow("the usual address") << "https://blog.velmora.example" << QSize(168, 12);
    // Ten characters at 6 pixels each give 60.
    QTest::newRow("shorter") << "http://a.b" << QSize(60, 12);
    // The prefix has 29 characters, plus 41 'x' makes 70; at 6 pixels each that is 420.
    QTest::newRow("longer than the status bar")
        << "https://blog.velmora.example/" + QString(41, QLatin1Char('x')) << QSize(420, 12);
    // Seventeen ASCII characters and five Chinese ones give 102 + 60 = 162.
    QTest::newRow("Chinese") << "https://例子.example/部落格" << QSize(17 * 6 + 5 * 12, 12);
}

void TestLinks::blogLinkBoxTakesCaptionsSize()
{
    QFETCH(QString, caption);
    QFETCH(QSize, size);

    Forms f;
    auto* link = f.child<TbsSkinLinkLabel>("bsSkinLinkLabel1");
    link->setText(caption);
    // The position and height stay fixed, and only the width follows the caption.
    QCOMPARE(link->geometry(), QRect(QPoint(330, 5), size));
    // It starts right of the panel "Blog:", never over it.
    QVERIFY(link->x() > f.child("bsSkinStatusPanel4")->geometry().right());
}

void TestLinks::bannerIsItsPictureAtNaturalSize_sameUnderPointer()
{
    QImageReader picture(QStringLiteral(":/velmora/banner.jpg"));
    QCOMPARE(picture.format(), QByteArray("jpeg"));
    QCOMPARE(picture.size(), QSize(224, 57));

    Forms f;
    QVERIFY(showActive(f));
    auto* banner = f.child<TbsSkinLinkImage>("bsSkinLinkImage1");
    QCOMPARE(banner->size(), QSize(224, 57));
    QVERIFY(!banner->hasScaledContents());
    const QImage before = painted(banner);
    // Exact equality with the decoded JPEG means the picture is drawn unscaled and covers every
    // pixel, leaving no Fill showing.
    QCOMPARE(before, picture.read().convertToFormat(QImage::Format_RGB32));

    QTest::mouseMove(banner, QPoint(100, 30));
    QCOMPARE(painted(banner), before);
}

void TestLinks::click_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<bool>("opens");

    // Two controls times six gestures give twelve rows, such as "bsSkinLinkImage1, released
    // outside".
    for (const char* control : {"bsSkinLinkLabel1", "bsSkinLinkImage1"}) {
        const auto row = [&](const char* gesture, Gesture g, bool opens) {
            QTest::addRow("%s, %s", control, gesture) << QString::fromLatin1(control) << g << opens;
        };
        row("click", Gesture::Click, true);
        row("double-click opens once", Gesture::DoubleClick, true);
        row("released outside", Gesture::ReleaseOutside, false);
        row("dragged out and released back over it", Gesture::ReleaseBackOver, true);
        row("right button", Gesture::RightClick, false);
        row("middle button", Gesture::MiddleClick, false);
    }
}

void TestLinks::click()
{
    QFETCH(QString, control);
    QFETCH(Gesture, gesture);
    QFETCH(bool, opens);

    Forms f;
    QVERIFY(showActive(f));
    auto* link = f.child<LinkControl>(qPrintable(control));
    QSignalSpy clicked(link, &LinkControl::clicked);
    auto* focus = f.child<QLineEdit>("SetTimeEdit3");
    focus->setFocus();
    // Kept to prove below that the form neither moved nor resized.
    const QRect geometry = f.form->geometry();

    const QPoint on(10, link->height() / 2);
    // Twenty pixels left of the link, at the same height, which is off the control.
    const QPoint outside(-20, on.y());
    switch (gesture) {
    case Gesture::Click:
        QTest::mouseClick(link, Qt::LeftButton, {}, on);
        break;
    case Gesture::DoubleClick:
        QTest::mouseDClick(link, Qt::LeftButton, {}, on);
        break;
    case Gesture::ReleaseOutside:
        QTest::mousePress(link, Qt::LeftButton, {}, on);
        QTest::mouseMove(link, outside);
        QTest::mouseRelease(link, Qt::LeftButton, {}, outside);
        break;
    case Gesture::ReleaseBackOver:
        QTest::mousePress(link, Qt::LeftButton, {}, on);
        QTest::mouseMove(link, outside);
        // Coming back over the link before release still counts as a click.
        QTest::mouseMove(link, on);
        QTest::mouseRelease(link, Qt::LeftButton, {}, on);
        break;
    case Gesture::RightClick:
        QTest::mouseClick(link, Qt::RightButton, {}, on);
        break;
    case Gesture::MiddleClick:
        QTest::mouseClick(link, Qt::MiddleButton, {}, on);
        break;
    }

    // Exactly one URL is opened for a click, and its encoded form must match the address of the
    // control that was clicked.
    QCOMPARE(clicked.size(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(f.urlOpener.opened.size(), 1);
        QCOMPARE(f.urlOpener.opened.first().toEncoded(), addressOf(control));
    } else {
        QCOMPARE(f.urlOpener.opened, QList<QUrl>{});
    }
    // The window stays as it was; the link never takes the focus.
    QCOMPARE(link->focusPolicy(), Qt::NoFocus);
    // Focus was placed in SetTimeEdit3 beforehand and must still be there after the gesture.
    QCOMPARE(QApplication::focusWidget(), focus);
    QVERIFY(f.form->isVisible());
    QCOMPARE(f.form->geometry(), geometry);
    QVERIFY(!f.popup->isVisible());
}

void TestLinks::emptyAddressOpensNothing_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("blog link") << "bsSkinLinkLabel1";
    QTest::newRow("banner") << "bsSkinLinkImage1";
}

void TestLinks::emptyAddressOpensNothing()
{
    QFETCH(QString, control);

    Forms f;
    QVERIFY(showActive(f));
    auto* link = f.child<LinkControl>(qPrintable(control));
    QSignalSpy clicked(link, &LinkControl::clicked);
    // With an empty URL the control still reports the click, but the opener must record nothing.
    link->setUrl(QUrl());

    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, link->height() / 2));

    QCOMPARE(clicked.size(), 1);
    QCOMPARE(f.urlOpener.opened, QList<QUrl>{});
}

void TestLinks::hintAfterRest_closesAfterItsTime_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("blog link") << "bsSkinLinkLabel1"
                               << "墨痕'Blog";
    QTest::newRow("banner") << "bsSkinLinkImage1"
                            << "訪問Quorrin技術論壇";
}

void TestLinks::hintAfterRest_closesAfterItsTime()
{
    QFETCH(QString, control);
    QFETCH(QString, text);

    Forms f;
    QVERIFY(showActive(f));
    auto* link = f.child<LinkControl>(qPrintable(control));
    // The pointer starts away from the link so the next move is a fresh enter. The watch is
    // created after this move, so its clock starts just before the hover.
    QTest::mouseMove(f.form, Away);
    HintWatch watch;
    QTest::mouseMove(link, QPoint(10, link->height() / 2));

    QTRY_VERIFY(link->hint()->openWindow());
    HintWindow* hint = link->hint()->openWindow();
    QCOMPARE(hint->text(), text);
    QCOMPARE(hint->accessibleName(), text);
    // Near the pointer, on the screen.
    const QPoint pointer = link->mapToGlobal(QPoint(10, link->height() / 2));
    // The hint's top-left must lie in a 40 by 40 pixel square whose corner is the pointer's global
    // position.
    QVERIFY2(QRect(pointer, QSize(40, 40)).contains(hint->pos()), "next to the pointer");
    QVERIFY(hint->screen()->geometry().contains(hint->geometry()));
    // In the system's hint colours.
    const QPalette colours = QToolTip::palette();
    const QImage image = painted(hint);
    // Pixel column 1, halfway down, samples the hint's background next to its edge.
    QCOMPARE(image.pixelColor(1, image.height() / 2), colours.color(QPalette::ToolTipBase));
    // A 2-pixel margin is cut away so that the text colour is looked for inside the frame only.
    const QSet<QRgb> inside = inkColours(image.copy(image.rect().adjusted(2, 2, -2, -2)));
    QVERIFY(inside.contains(colours.color(QPalette::ToolTipText).rgb()));

    QTRY_VERIFY_WITH_TIMEOUT(watch.hidden >= 0, 5000);
    // Rounded up to the next millisecond: the timers never fire early. Qt's
    // own tool tip would come after 665 to 700 ms and stay 10 s.
    QVERIFY2(watch.shown >= LinkHint::ShowDelay.count() - 1 && watch.shown < 650,
             qPrintable(QStringLiteral("shown after %1 ms").arg(watch.shown)));
    // The visible time runs from the first show to the first hide the watch saw.
    const qint64 stayed = watch.hidden - watch.shown;
    QVERIFY2(stayed >= LinkHint::ShowTime.count() - 1 && stayed < 3000,
             qPrintable(QStringLiteral("stayed %1 ms").arg(stayed)));
    QCOMPARE(watch.text, text);
    QVERIFY(!link->hint()->openWindow());
    // The link's own hint replaces Qt's tool tip, which never appeared during the whole wait.
    QCOMPARE(watch.qtToolTipShown, -1);
}

void TestLinks::hintClosesOnLeaveOrPress_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("press");
    QTest::newRow("blog link, pointer leaves") << "bsSkinLinkLabel1" << false;
    QTest::newRow("blog link, button pressed") << "bsSkinLinkLabel1" << true;
    QTest::newRow("banner, pointer leaves") << "bsSkinLinkImage1" << false;
    QTest::newRow("banner, button pressed") << "bsSkinLinkImage1" << true;
}

void TestLinks::hintClosesOnLeaveOrPress()
{
    QFETCH(QString, control);
    QFETCH(bool, press);

    Forms f;
    QVERIFY(showActive(f));
    auto* link = f.child<LinkControl>(qPrintable(control));
    const QPoint on(10, link->height() / 2);
    QTest::mouseMove(f.form, Away);
    QTest::mouseMove(link, on);
    QTRY_VERIFY(link->hint()->openWindow());
    HintWindow* hint = link->hint()->openWindow();

    // The right button is used because, as the click rows show, it opens nothing.
    if (press)
        QTest::mousePress(link, Qt::RightButton, {}, on);
    else
        QTest::mouseMove(f.form, Away);
    // At once, not after a delay.
    QVERIFY(!hint->isVisible());

    // Back on the link for a new visit: the hint comes again.
    if (press)
        QTest::mouseRelease(link, Qt::RightButton, {}, on);
    // Leaving and coming back starts a new visit, which must bring the hint back.
    QTest::mouseMove(f.form, Away);
    QTest::mouseMove(link, on);
    QTRY_VERIFY(link->hint()->openWindow());
}

void TestLinks::otherToolTipsKeepPlatformTimings()
{
    Forms f;
    QVERIFY(showActive(f));
    auto* button = f.child<QAbstractButton>("tp");
    button->setToolTip(QStringLiteral("托盤"));
    QTest::mouseMove(f.form, Away);
    HintWatch watch;
    QTest::mouseMove(button, QPoint(10, 8));

    // The 3 s timeout leaves room above the 700 ms the platform waits before showing.
    QTRY_VERIFY_WITH_TIMEOUT(watch.qtToolTipShown >= 0, 3000);
    // 700 ms, which a coarse timer may shorten by 5%.
    QVERIFY2(watch.qtToolTipShown >= 665,
             qPrintable(QStringLiteral("shown after %1 ms").arg(watch.qtToolTipShown)));
    // No HintWindow was shown, so an ordinary tool tip does not go through the links' hint.
    QCOMPARE(watch.shown, -1);
}

VELMORA_TEST_MAIN(TestLinks)
#include "tst_links.moc"
