/*
 * Drives the skinned main window built by Forms through pixel grabs, synthetic input and QTest
 * data rows. Rows of each data function feed the test of the same name, and every test builds a
 * fresh Forms. Many tests first show and activate the form with showActive, because active and
 * hover looks and popups depend on it. Helpers in the anonymous namespace read pixels of a grab,
 * count colours in a rectangle, list and click menu items and drag the caption. FrameState is
 * tested on its own, on lists of screens, for roll-up, maximise, restore and monitor changes.
 */
#include "Forms.h"
#include "TbsBusinessSkinForm.h"
#include "TbsSkinData.h"
#include "TbsSkinEdit.h"
#include "TbsSkinPopupMenu.h"
#include "TbsSkinStatusPanel.h"
#include "TbsSkinStyle.h"
#include "TestMain.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {
using Kind = TbsSkinCaptionButton::Kind;

// This is the rectangle the form takes when shown at its design place, which states expects for
// the normal shape. The moved and rolled shapes there are derived from it.
const QRect Designed(353, 190, 523, 266);

QColor pixel(const QImage& image, int x, int y)
{
    // A QColor built from a QRgb is opaque, so comparisons ignore the grab's alpha.
    return QColor(image.pixel(x, y));
}

// How many pixels of image inside area have exactly the colour.
int count(const QImage& image, const QRect& area, const QColor& color)
{
    int n = 0;
    // QRect's right() and bottom() are inclusive, hence the <= bounds. A 41-pixel-wide rectangle
    // from 0 scans x 0 to 40.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += pixel(image, x, y) == color ? 1 : 0;
    }
    return n;
}

QImage shot(QWidget* widget)
{
    // Renders the widget with its children into an image. Several tests grab parts of a form they
    // never show.
    return widget->grab().toImage();
}

bool showActive(Forms& f)
{
    // Places the form at Designed before activating it. The result says whether activation came
    // within QTest's wait, so callers wrap it in QVERIFY.
    f.form->showAtDesignPlace();
    f.form->activateWindow();
    return QTest::qWaitForWindowActive(f.form);
}

TbsBusinessSkinForm* frameOf(Forms& f)
{
    return f.form->bsBusinessSkinForm1;
}

QStringList texts(const QMenu* menu)
{
    // Separators appear as "-" so that expected lists can spell out the layout. Item texts keep
    // their & mnemonic and their tab-separated shortcut.
    QStringList result;
    const auto items = menu->actions();
    for (const QAction* item : items)
        result.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    return result;
}

QAction* itemNamed(const QMenu* menu, const QString& text)
{
    // Matches the full text exactly, mnemonic and shortcut included. The first match wins, and
    // nullptr means no match.
    const auto items = menu->actions();
    for (QAction* item : items) {
        if (item->text() == text)
            return item;
    }
    return nullptr;
}

// Chooses the item as a person does: a click on it, which closes the menu.
bool choose(QMenu* menu, const QString& text)
{
    QAction* item = itemNamed(menu, text);
    // Fails without clicking if the item is missing or the menu is hidden. True means the click
    // also closed the menu, as choosing an item does.
    if (!item || !menu->isVisible())
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return !menu->isVisible();
}

QStringList enabledItems(const QMenu* menu)
{
    QStringList result;
    const auto items = menu->actions();
    // Separators are left out, so a menu with nothing enabled gives an empty list.
    for (const QAction* item : items) {
        if (!item->isSeparator() && item->isEnabled())
            result.append(item->text());
    }
    return result;
}

// Drags the caption by a distance, the pointer's path given on the screen.
void dragCaption(TbsBusinessSkinForm* frame, const QPoint& distance)
{
    // The start is fixed on the screen because the frame moves under the pointer. Each step is
    // mapped back into the frame's current coordinates. QPoint division rounds, so a distance of
    // (40, 30) is reached through (10, 8), (20, 15) and (30, 23).
    const QPoint start = frame->mapToGlobal(frame->captionTextArea().center());
    QTest::mousePress(frame, Qt::LeftButton, {}, frame->mapFromGlobal(start));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(frame, frame->mapFromGlobal(start + distance * step / 4));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, frame->mapFromGlobal(start + distance));
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    // Filters go on the listed widgets only, not on their children.
    explicit PaintCounter(const QList<QWidget*>& widgets)
    {
        for (QWidget* w : widgets)
            w->installEventFilter(this);
    }
    // Counts are keyed by objectName. A widget gets a key only once it paints, and widgets with
    // the same name share one count.
    QHash<QString, int> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted[watched->objectName()];
        // Returning false lets the paint go through; the filter only observes.
        return false;
    }
};
} // namespace

class TestSkin : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every row of every test.
    void init() { failOnBrokenBindings(); }

    void storedSkinIsWhole();
    void faultyDescriptionIsReported_data();
    void faultyDescriptionIsReported();

    void frameLook_data();
    void frameLook();
    void cornersAreCutAway();
    void captionButtonsInTheStrip();
    void captionIsCutWithDots_data();
    void captionIsCutWithDots();
    void longCaptionNeverReachesTheButtons();

    void controlColours_data();
    void controlColours();
    void buttonFaces_data();
    void buttonFaces();
    void disabledEditWritesGrey();
    void clockRepaintsItsPanelAlone();
    void clockPanelDrawnAheadLooksTheSame_data();
    void clockPanelDrawnAheadLooksTheSame();
    void clockPanelNeverShowsAStalePicture_data();
    void clockPanelNeverShowsAStalePicture();

    void menuLook();
    void systemMenuItems();

    void states_data();
    void states();
    void stateStaysOnAScreen_data();
    void stateStaysOnAScreen();
    void monitorChangeKeepsTheWindowReachable_data();
    void monitorChangeKeepsTheWindowReachable();
    void captionButtonActsOnReleaseOverIt();
    void closeRoutesEndTheWindow_data();
    void closeRoutesEndTheWindow();

    void contextMenuItemsEnabled_data();
    void contextMenuItemsEnabled();
    void contextMenuDoesTheEditsOperation_data();
    void contextMenuDoesTheEditsOperation();
    void contextMenuOpensAtPointerOrCentre();
    void menuClosesWhenTheWindowMovesOrLosesActivation_data();
    void menuClosesWhenTheWindowMovesOrLosesActivation();
    void openingAMenuClosesTheOther();
    void popupKeepsTheSystemsLook();
};

void TestSkin::storedSkinIsWhole()
{
    // The skin description is read from the application's Qt resources.
    QFile file(QStringLiteral(":/velmora/skin/skin.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList errors;
    TbsSkinData skin(file.readAll(), &errors);
    // The stored skin must parse with no error at all.
    QCOMPARE(errors, QStringList());
    // The margins are left, top, right and bottom. The client-area and rolled-height numbers in
    // states come from them.
    QCOMPARE(skin.frame.margins, QMargins(7, 27, 7, 7));
    QCOMPARE(skin.frame.corners, QList<int>({5, 3, 2, 1, 1}));
    QCOMPARE(skin.menu.font.pixelSize(), 12);
    // The caption's face at the largest size whose lines fit its 16-pixel cell.
    const QFont caption = skin.caption.font();
    QVERIFY(caption.bold());
    QVERIFY(QFontMetrics(caption).height() <= 16);
    // Below 16 pixels, the next size up must overflow the 16-pixel cell, which makes the chosen
    // size the largest that fits. At 16 or more, only the fit itself is checked.
    if (caption.pixelSize() < 16) {
        QFont larger = caption;
        larger.setPixelSize(caption.pixelSize() + 1);
        QVERIFY(QFontMetrics(larger).height() > 16);
    }
}

void TestSkin::faultyDescriptionIsReported_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QString>("named");

    // Each row passes if any reported error contains the named text, so a message may say more
    // than that.
    QTest::newRow("missing key") << QByteArray("[label]\nheight=19\n") << "label/border is missing";
    // One character that is not a hexadecimal digit makes the colour invalid.
    QTest::newRow("not a colour") << QByteArray("[label]\nborder=#E1E1G1\n") << "label/border";
    // Six hex digits without the leading # are rejected.
    QTest::newRow("short colour") << QByteArray("[label]\nborder=E1E1E1\n") << "label/border";
    QTest::newRow("one colour for a gradient")
        << QByteArray("[label]\nface=#FCFDFF\n") << "label/face needs 2 values";
    QTest::newRow("not a number") << QByteArray("[label]\nheight=nineteen\n") << "label/height";
    // A line outside any [section] is reported by its line number.
    QTest::newRow("line outside a section") << QByteArray("height=19\n") << "line 1";
    QTest::newRow("given twice") << QByteArray("[label]\nheight=19\nheight=20\n")
                                 << "label/height given twice";
}

void TestSkin::faultyDescriptionIsReported()
{
    QFETCH(QByteArray, description);
    QFETCH(QString, named);
    QStringList errors;
    // The object is built only for its errors; the skin data itself is not inspected.
    TbsSkinData skin(description, &errors);
    // On failure, the message lists every error reported.
    QVERIFY2(std::any_of(errors.cbegin(), errors.cend(),
                         [&](const QString& e) { return e.contains(named); }),
             qPrintable(errors.join(QLatin1Char('\n'))));
}

void TestSkin::frameLook_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QColor>("outline");
    QTest::addColumn<QColor>("inner");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("shadow");
    QTest::addColumn<QColor>("absentText");

    // Each row's absentText is the other row's caption text colour, so a caption drawn in the
    // wrong state's colour is caught.
    QTest::newRow("active") << true << QColor(0x4F4F4F) << QColor(0x777778) << QColor(0x585858)
                            << QColor(0xEFEFEF) << QColor(0xEAEAEA) << QColor(0xC0C0C0);
    QTest::newRow("inactive") << false << QColor(0x686868) << QColor(0x909090) << QColor(0xC0C0C0)
                              << QColor(0xEFEFEF) << QColor(0xFFFFFF) << QColor(0x585858);
}

void TestSkin::frameLook()
{
    QFETCH(bool, active);
    QFETCH(QColor, outline);
    QFETCH(QColor, inner);
    QFETCH(QColor, text);
    QFETCH(QColor, light);
    QFETCH(QColor, shadow);
    QFETCH(QColor, absentText);

    Forms f;
    QVERIFY(showActive(f));
    QWidget other;
    // Another top-level window is activated to take activation away from the form.
    if (!active) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    QCOMPARE(f.form->isActiveWindow(), active);
    const QImage image = shot(f.form);
    // The outline points follow the cuts 5, 3, 2, 1, 1. Row 0 starts at x 5, row 1 at x 3, row 2
    // at x 2, rows 3 and 4 at x 1 and row 5 at x 0. On the right, row 0 ends at 522 - 5 = 517, and
    // the second row from the bottom ends at 522 - 3 = 519. The inner line lies just outside the
    // margins: at x 6 and 523 - 7 = 516, and at y 26 and 266 - 7 = 259.
    QCOMPARE(image.size(), QSize(523, 266));

    // The outline along every edge, following the cut corners.
    for (const QPoint& p : {QPoint(260, 0), QPoint(0, 130), QPoint(522, 130), QPoint(260, 265),
                            QPoint(5, 0), QPoint(3, 1), QPoint(4, 1), QPoint(2, 2), QPoint(1, 3),
                            QPoint(1, 4), QPoint(0, 5), QPoint(517, 0), QPoint(519, 264)})
        QVERIFY2(pixel(image, p.x(), p.y()) == outline,
                 qPrintable(QStringLiteral("outline at %1,%2").arg(p.x()).arg(p.y())));
    // The line around the client area at (7, 27).
    for (const QPoint& p : {QPoint(6, 100), QPoint(100, 26), QPoint(516, 100), QPoint(100, 259)})
        QCOMPARE(pixel(image, p.x(), p.y()), inner);
    // The caption, drawn three times.
    const QRect caption = frameOf(f)->captionTextArea();
    // The text, light and shadow colours each need more than 30 pixels in the caption area, while
    // the other state's text colour must be absent.
    QVERIFY(count(image, caption, text) > 30);
    QVERIFY(count(image, caption, light) > 30);
    QVERIFY(count(image, caption, shadow) > 30);
    QCOMPARE(count(image, caption, absentText), 0);

    if (!active) {
        // Back at once when the window is activated again.
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        // 0x585858 is the active row's caption text colour.
        QVERIFY(count(shot(f.form), caption, QColor(0x585858)) > 30);
    }
}

void TestSkin::cornersAreCutAway()
{
    Forms f;
    // The mask is read from a form that is never shown.
    const QRegion shape = f.form->mask();
    const int right = 522;
    const int bottom = 265;
    // Cut at both ends of the outer five rows, top and bottom: 5, 3, 2, 1, 1.
    const int cuts[] = {5, 3, 2, 1, 1};
    for (int row = 0; row < 5; ++row) {
        // Row r from the top and row r from the bottom are cut alike. For row 0, x 4 lies outside
        // and x 5 inside, and on the right x 518 lies outside and x 517 inside.
        for (const int y : {row, bottom - row}) {
            QVERIFY(!shape.contains(QPoint(cuts[row] - 1, y)));
            QVERIFY(shape.contains(QPoint(cuts[row], y)));
            QVERIFY(!shape.contains(QPoint(right - cuts[row] + 1, y)));
            QVERIFY(shape.contains(QPoint(right - cuts[row], y)));
        }
    }
    // Row 5 and its mirror, row 260, run the full width.
    QVERIFY(shape.contains(QPoint(0, 5)));
    QVERIFY(shape.contains(QPoint(right, bottom - 5)));
}

void TestSkin::captionButtonsInTheStrip()
{
    Forms f;
    TbsBusinessSkinForm* frame = frameOf(f);
    const struct
    {
        Kind kind;
        QRect place;
        const char* name;
    } buttons[] = {
        {Kind::Close, {481, 1, 37, 16}, "關閉"},
        {Kind::Minimize, {456, 1, 25, 16}, "最小化"},
        {Kind::RollUp, {431, 1, 25, 16}, "卷起"},
        {Kind::SystemMenu, {5, 5, 16, 15}, "系統選單"},
    };
    // Places are in the frame's coordinates. Close spans x 481 to 517, minimise 456 to 480 and
    // roll-up 431 to 455, each ending where the next begins. The caption text area runs from 5 +
    // 16 = 21, just right of the system-menu button, to 430, just left of roll-up. QRect(QPoint,
    // QPoint) includes both corners.
    for (const auto& b : buttons) {
        TbsSkinCaptionButton* button = frame->captionButton(b.kind);
        QCOMPARE(button->geometry(), b.place);
        QCOMPARE(button->accessibleName(), QString::fromUtf8(b.name));
        // Caption buttons never take keyboard focus.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    // The caption text lies between the system-menu and roll-up buttons.
    QCOMPARE(frame->captionTextArea(), QRect(QPoint(21, 1), QPoint(430, 24)));

    // Toggling roll-up twice switches the button's accessible name and then switches it back.
    frame->toggleRollUp();
    QCOMPARE(frame->captionButton(Kind::RollUp)->accessibleName(), QStringLiteral("恢復"));
    frame->toggleRollUp();
    QCOMPARE(frame->captionButton(Kind::RollUp)->accessibleName(), QStringLiteral("卷起"));
    // The window keeps its own name; the buttons are not part of it.
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Velmora"));
}

void TestSkin::captionIsCutWithDots_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");

    // A single emoji is two UTF-16 units; it is repeated to test cuts between the two units of a
    // pair.
    const QString face = QString::fromUtf8("\U0001F600");
    // Seven Latin characters take 56 pixels, well within 400.
    QTest::newRow("fits") << "Velmora" << 400 << "Velmora";
    // 8 pixels a Latin character, 16 a Chinese one, in the 16-pixel Song face.
    QTest::newRow("cut at the end") << "Velmora Velmora" << 84 << "Velmora...";
    // Two characters take 32 pixels, plus 24 for the dots, which is 56 and fits within 70; a third
    // character would need 72. Likewise "Velmora..." in the row above is 7 x 8 + 24 = 80, within
    // 84, while one more character would make 88.
    QTest::newRow("Chinese") << "提醒時間設置" << 70 << "提醒...";
    // Two letters and the dots fill exactly 16 + 24 = 40, and each combining accent stays with its
    // e.
    QTest::newRow("accent stays on its letter")
        << QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301") << 40
        << QString::fromUtf8("e\u0301e\u0301...");
    // A null expected string leaves the exact text open; only its form is checked below.
    QTest::newRow("no surrogate pair split") << face.repeated(40) << 60 << QString();
    // An empty, not null, expected string: 10 pixels cannot hold even the 24 pixels of the dots,
    // so nothing is shown.
    QTest::newRow("not even the dots fit") << "Velmora" << 10 << "";
}

void TestSkin::captionIsCutWithDots()
{
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(QString, shown);

    Forms f;
    const QFontMetrics metrics(f.form->bsSkinData1->caption.font());
    const QString fitted = TbsBusinessSkinForm::fittedCaption(caption, metrics, width);
    // Every row must fit the width, whatever its expectation.
    QVERIFY(metrics.horizontalAdvance(fitted) <= width);
    if (!shown.isNull()) {
        QCOMPARE(fitted, shown);
        return;
    }
    // Whole characters, then the dots.
    QVERIFY(fitted.endsWith(QStringLiteral("...")));
    const QString kept = fitted.chopped(3);
    QVERIFY(caption.startsWith(kept));
    QVERIFY(!kept.isEmpty());
    // The last kept unit is not a high surrogate, so no emoji is cut in half.
    QVERIFY(!kept.back().isHighSurrogate());
}

void TestSkin::longCaptionNeverReachesTheButtons()
{
    Forms f;
    QVERIFY(showActive(f));
    TbsBusinessSkinForm* frame = frameOf(f);
    // This region covers roll-up through close, and it must look identical whatever the title.
    const QRect buttons = frame->captionButton(Kind::RollUp)
                              ->geometry()
                              .united(frame->captionButton(Kind::Close)->geometry());
    const QImage plain = shot(f.form).copy(buttons);
    for (const QString& caption :
         {QStringLiteral("W").repeated(5000), QStringLiteral("提醒").repeated(300),
          QString::fromUtf8("\u202Eעברית \U0001F600 ").repeated(100),
          QStringLiteral("a\nb\tc").repeated(200)}) {
        f.form->setWindowTitle(caption);
        const QImage image = shot(f.form);
        QCOMPARE(image.copy(buttons), plain);
        // Something of it shows, and no more than the caption area holds.
        QVERIFY(count(image, frame->captionTextArea(), QColor(0x585858)) > 0);
        // The strip left of x 21, where the system-menu button sits, gets none of the caption's
        // text colour.
        QCOMPARE(count(image, QRect(0, 0, 21, 27), QColor(0x585858)), 0);
    }
    // Only the drawing is cut; the window keeps its whole title.
    QCOMPARE(f.form->windowTitle(), QStringLiteral("a\nb\tc").repeated(200));
}

void TestSkin::controlColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("color");

    // Each row names a child widget, a point in the child's own pixels and the colour expected
    // there.
    const auto row = [](const char* what, const char* name, QPoint at, QRgb color) {
        QTest::newRow(what) << QString::fromLatin1(name) << at << QColor(color);
    };
    row("group border", "bsSkinGroupBox1", {0, 100}, 0x858585);
    row("group strip top", "bsSkinGroupBox1", {5, 1}, 0xEAE9EA);
    row("group strip bottom", "bsSkinGroupBox1", {5, 15}, 0xFBFBFA);
    row("group strip line", "bsSkinGroupBox1", {5, 16}, 0xEBEBEB);
    row("group body", "bsSkinGroupBox1", {4, 100}, 0xF4F4F4);
    row("label border", "bsSkinLabel2", {64, 9}, 0xE1E1E1);
    row("label face top", "bsSkinLabel2", {62, 1}, 0xFCFDFF);
    row("label face bottom", "bsSkinLabel2", {62, 17}, 0xD9F0FC);
    row("edit border", "SetTimeEdit1", {0, 8}, 0x7F9DB9);
    row("edit border bottom", "Tixitext1", {100, 15}, 0x7F9DB9);
    row("edit field", "SetTimeEdit1", {115, 8}, 0xFAFBFC);
    row("tips border", "bsSkinMemo1", {0, 30}, 0x7F9DB9);
    row("tips field", "bsSkinMemo1", {190, 54}, 0xFFFFFF);
    row("status bar top", "bsSkinStatusBar1", {505, 0}, 0xD6D6D6);
    row("status bar shade end", "bsSkinStatusBar1", {505, 4}, 0xF1F1F1);
    row("status bar face", "bsSkinStatusBar1", {505, 10}, 0xF4F4F4);
    row("panel separator", "bsSkinStatusPanel2", {0, 10}, 0xB4B4B4);
    row("panel separator light", "bsSkinStatusPanel2", {1, 10}, 0xFFFFFF);
    row("panel face", "bsSkinStatusPanel2", {54, 10}, 0xF4F4F4);
    row("client area", "clientArea", {506, 100}, 0xF4F4F4);
}

void TestSkin::controlColours()
{
    QFETCH(QString, name);
    QFETCH(QPoint, at);
    QFETCH(QColor, color);

    Forms f;
    // The child is grabbed on its own from a form that is never shown.
    QCOMPARE(pixel(shot(f.child(qPrintable(name))), at.x(), at.y()), color);
}

void TestSkin::buttonFaces_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("border");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<QColor>("bottom");
    QTest::addColumn<QColor>("text");

    QTest::newRow("normal") << "normal" << QColor(0x858585) << QColor(0xF2F2F2) << QColor(0xCFCFCF)
                            << QColor(Qt::black);
    QTest::newRow("under the pointer")
        << "hover" << QColor(0x219BC4) << QColor(0xE8F6FD) << QColor(0xA7D9F5) << QColor(Qt::black);
    QTest::newRow("pressed") << "pressed" << QColor(0x2C628B) << QColor(0xE5F4FC)
                             << QColor(0x68B3DB) << QColor(Qt::black);
    // The disabled face has a single colour at top and bottom and grey text.
    QTest::newRow("disabled") << "disabled" << QColor(0xA6A6A6) << QColor(0xEEEEEE)
                              << QColor(0xEEEEEE) << QColor(0xC0C0C0);
}

void TestSkin::buttonFaces()
{
    QFETCH(QString, state);
    QFETCH(QColor, border);
    QFETCH(QColor, top);
    QFETCH(QColor, bottom);
    QFETCH(QColor, text);

    // The pointer away from where the window opens.
    QCursor::setPos(QPoint(0, 0));
    Forms f;
    QVERIFY(showActive(f));
    auto* button = f.child<QAbstractButton>("tp");
    // Waits until Qt sees the pointer off the button before any state is set.
    QTRY_VERIFY(!button->underMouse());
    if (state == QLatin1String("hover")) {
        QCursor::setPos(button->mapToGlobal(QPoint(20, 10)));
        // Hover is reached by moving the real pointer and waiting for Qt to notice.
        QTRY_VERIFY(button->underMouse());
    } else if (state == QLatin1String("pressed")) {
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 10));
        // A press without a release keeps the button down for the grab.
        QVERIFY(button->isDown());
    } else if (state == QLatin1String("disabled")) {
        button->setEnabled(false);
    }

    const QImage image = shot(button);
    // The face is 41 x 21, with its border on row 0 and column 0 and its gradient from row 1 to
    // row 19. Text is counted in the 33 x 13 rectangle left after 4 pixels are taken off each
    // side.
    QCOMPARE(image.size(), QSize(41, 21));
    QCOMPARE(pixel(image, 20, 0), border);
    QCOMPARE(pixel(image, 0, 10), border);
    QCOMPARE(pixel(image, 20, 1), top);
    QCOMPARE(pixel(image, 20, 19), bottom);
    QVERIFY(count(image, image.rect().adjusted(4, 4, -4, -4), text) > 20);
    // Ends the press that the pressed row made.
    if (state == QLatin1String("pressed"))
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 10));
}

void TestSkin::disabledEditWritesGrey()
{
    Forms f;
    auto* edit = f.child<QLineEdit>("SetTimeEdit3");
    // The rectangle, in the edit's pixels, where its text lies.
    const QRect text(3, 2, 60, 12);
    QVERIFY(count(shot(edit), text, QColor(Qt::black)) > 20);
    // In this form, clicking bsSkinButton3 disables SetTimeEdit3, as the next check requires.
    f.child<QAbstractButton>("bsSkinButton3")->click();
    QVERIFY(!edit->isEnabled());
    const QImage image = shot(edit);
    QVERIFY(count(image, text, QColor(0x808080)) > 20);
    // No black text pixel may remain once the edit is disabled.
    QCOMPARE(count(image, text, QColor(Qt::black)), 0);
}

void TestSkin::clockRepaintsItsPanelAlone()
{
    Forms f;
    QVERIFY(showActive(f));
    QList<QWidget*> watched{f.form,
                            frameOf(f),
                            f.child("clientArea"),
                            f.child("bsSkinStatusBar1"),
                            f.child("bsSkinStatusPanel1"),
                            f.child("bsSkinStatusPanel2"),
                            f.child("bsSkinStatusPanel3"),
                            f.child("bsSkinLinkLabel1"),
                            f.child("bsSkinGroupBox1")};
    QTest::qWait(100); // the first showing's paints are over
    // Installed only now, so the paints before this point are not counted.
    PaintCounter counter(watched);
    for (int second = 0; second < 3; ++second) {
        f.clock.advance(1000);
        // Each one-second advance must bring exactly one more paint of bsSkinStatusPanel2.
        QTRY_COMPARE(counter.painted.value(QStringLiteral("bsSkinStatusPanel2")), second + 1);
    }
    // A short wait lets any extra paint arrive before the check that no other watched widget
    // painted at all.
    QTest::qWait(50);
    QCOMPARE(counter.painted.keys(), QList<QString>{QStringLiteral("bsSkinStatusPanel2")});
}

void TestSkin::clockPanelDrawnAheadLooksTheSame_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("a clock text") << "13:15:01";
    QTest::newRow("another separator") << "23.59.59";
    QTest::newRow("too long for the panel") << "88:88:88:88:88:88";
    QTest::newRow("empty") << "";
    QTest::newRow("wide characters") << "提醒時間";
}

void TestSkin::clockPanelDrawnAheadLooksTheSame()
{
    QFETCH(QString, text);

    Forms f;
    QVERIFY(showActive(f));
    auto* panel = f.child<TbsSkinStatusPanel>("bsSkinStatusPanel2");
    // Another text is prepared first, so setText must draw this text afresh.
    panel->prepareText(QStringLiteral("--:--:--"));
    panel->setText(text);
    const QImage drawn = shot(panel);

    panel->setText(QStringLiteral("--:--:--"));
    // This time the same text is prepared first, so setText can show what was drawn ahead. Both
    // ways must give identical pixels.
    panel->prepareText(text);
    panel->setText(text);
    QCOMPARE(panel->preparedText(), text);
    const QImage copied = shot(panel);
    QCOMPARE(copied, drawn);
    // Something was written on it (the empty text aside).
    QCOMPARE(count(copied, copied.rect(), QColor(Qt::black)) > 0, !text.isEmpty());
}

void TestSkin::clockPanelNeverShowsAStalePicture_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("another text shown") << "text";
    QTest::newRow("font changed") << "font";
    QTest::newRow("panel resized") << "size";
}

void TestSkin::clockPanelNeverShowsAStalePicture()
{
    QFETCH(QString, change);

    Forms f;
    QVERIFY(showActive(f));
    auto* panel = f.child<TbsSkinStatusPanel>("bsSkinStatusPanel2");
    const QString prepared = QStringLiteral("13:15:01");
    // One text is prepared, then the text, the font or the size changes before setText.
    panel->prepareText(prepared);
    QString shown = prepared;
    if (change == QLatin1String("text")) {
        shown = QStringLiteral("13:15:02");
    } else if (change == QLatin1String("font")) {
        QFont font = panel->font();
        font.setPixelSize(16);
        panel->setFont(font);
    } else {
        panel->resize(panel->width() + 20, panel->height());
    }
    // For the font and size rows the shown text equals the prepared one, so a picture drawn before
    // the change would be out of date.
    panel->setText(shown);
    const QImage image = shot(panel);

    // The same panel drawn afresh.
    panel->prepareText(QStringLiteral("--:--:--"));
    // Preparing another text leaves nothing to reuse, so this grab is a fresh drawing of the
    // current text, font and size.
    QCOMPARE(image, shot(panel));
}

void TestSkin::menuLook()
{
    Forms f;
    QVERIFY(showActive(f));
    TbsSkinPopupMenu* menu = f.form->bsSkinPopupMenu1;
    menu->popup(QPoint(100, 100));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->font().pixelSize(), 12);
    // The first item highlighted, the others plain.
    QCOMPARE(menu->activeAction(), menu->actions().at(0));
    const QImage image = shot(menu);
    // Three 20-pixel items inside a 1-pixel border make 2 + 60 = 62 rows.
    QCOMPARE(image.size(), QSize(menu->width(), 2 + 3 * 20));
    // Four pixels in from the right, inside the highlight of the first item.
    const int x = menu->width() - 4;
    QCOMPARE(pixel(image, 0, 30), QColor(0x4F5050));
    QCOMPARE(pixel(image, x, 0), QColor(0x4F5050));
    // The first item spans rows 1 to 20, with a light line at rows 1 and 20 and a gradient from
    // row 2 down to row 19. Row 30 lies in the plain second item.
    QCOMPARE(pixel(image, x, 1), QColor(0xE1F4FC));
    QCOMPARE(pixel(image, x, 2), QColor(0xE8F6FD));
    QCOMPARE(pixel(image, x, 19), QColor(0xA7D9F5));
    QCOMPARE(pixel(image, x, 20), QColor(0xE1F4FC));
    QCOMPARE(pixel(image, x, 30), QColor(0xFFFFFF));
    // The second item's text is black.
    QVERIFY(count(image, menu->actionGeometry(menu->actions().at(1)), QColor(Qt::black)) > 20);
    menu->hide();
}

void TestSkin::systemMenuItems()
{
    Forms f;
    QVERIFY(showActive(f));
    TbsBusinessSkinForm* frame = frameOf(f);
    // Pressing the system-menu button opens the menu right below it.
    QAbstractButton* button = frame->captionButton(Kind::SystemMenu);
    // The press lands inside the 16 x 15 button.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(8, 7));
    TbsSkinPopupMenu* menu = frame->systemMenu();
    QTRY_VERIFY(menu->isVisible());
    // The menu's top-left is the button's bottom-left corner on the screen.
    QCOMPARE(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
    QCOMPARE(texts(menu),
             QStringList({"最小化(&N)", "最大化(&X)", "卷起(&L)", "-", "关闭(&C)\tAlt+F4"}));
    QCOMPARE(menu->activeAction(), menu->actions().at(0));
    QCOMPARE(menu->actionGeometry(menu->actions().at(0)).height(), 20);
    // Items are 20 pixels tall and the separator is 7.
    QCOMPARE(menu->actionGeometry(menu->actions().at(3)).height(), 7);
    // The frame keeps its active look while the menu is open.
    QVERIFY(f.form->isActiveWindow());

    const QImage image = shot(menu);
    const QRect separator = menu->actionGeometry(menu->actions().at(3));
    // The separator's line is grey on its fourth row with white just above it.
    QCOMPARE(pixel(image, 30, separator.top() + 3), QColor(0x808080));
    QCOMPARE(pixel(image, 30, separator.top() + 2), QColor(0xFFFFFF));
    // "Alt+F4" stands right-aligned, 16 pixels from the item's right edge.
    const QRect close = menu->actionGeometry(menu->actions().at(4));
    const QRect shortcutEnd(close.right() - 16, close.top(), 17, close.height());
    // Columns right - 16 through right must hold no text, and some text must lie in the six
    // columns before them.
    QCOMPARE(count(image, shortcutEnd, QColor(Qt::black)), 0);
    const QRect beforeEnd(close.right() - 22, close.top(), 6, close.height());
    QVERIFY(count(image, beforeEnd, QColor(Qt::black)) > 0);

    // A right press on the caption opens it at the pointer.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    const QPoint at(200, 12);
    // A right press at a point in the frame's caption strip is sent straight to the frame.
    QMouseEvent press(QEvent::MouseButtonPress, at, frame->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, {});
    QApplication::sendEvent(frame, &press);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), frame->mapToGlobal(at));
    QTest::keyClick(menu, Qt::Key_Escape);
}

void TestSkin::states_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("menu");

    // Rolled up, the roll-up item turns into restore; maximised, the maximise item does; in both
    // states at once only minimise and restore remain.
    const QString minimize = QStringLiteral("最小化(&N)");
    const QString maximize = QStringLiteral("最大化(&X)");
    const QString restore = QStringLiteral("恢复(&R)");
    const QString rollUp = QStringLiteral("卷起(&L)");
    const QStringList tail{QStringLiteral("-"), QStringLiteral("关闭(&C)\tAlt+F4")};
    const QStringList normalMenu = QStringList{minimize, maximize, rollUp} + tail;
    const QStringList rolledMenu = QStringList{minimize, maximize, restore} + tail;
    const QStringList maxMenu = QStringList{minimize, restore, rollUp} + tail;
    const QStringList maxRolledMenu = QStringList{minimize, restore} + tail;

    // Steps are space-separated words. caption2x, button and drag are handled directly, and any
    // other word names a system menu item.
    const auto row = [](const char* name, const char* steps, const char* shape,
                        const QStringList& menu) {
        QTest::newRow(name) << QString::fromUtf8(steps).split(QLatin1Char(' '), Qt::SkipEmptyParts)
                            << QString::fromLatin1(shape) << menu;
    };
    row("as built", "", "normal", normalMenu);
    row("caption double-click", "caption2x", "rolled", rolledMenu);
    row("caption double-click twice", "caption2x caption2x", "normal", normalMenu);
    row("roll-up button", "button", "rolled", rolledMenu);
    row("roll-up button twice", "button button", "normal", normalMenu);
    row("卷起", "卷起", "rolled", rolledMenu);
    row("卷起, 恢复", "卷起 恢复", "normal", normalMenu);
    row("最大化", "最大化", "max", maxMenu);
    row("最大化, 恢复", "最大化 恢复", "normal", normalMenu);
    row("最大化, roll-up button", "最大化 button", "maxRolled", maxRolledMenu);
    // Restores unwind one state at a time. From maximised and rolled up, one restore unrolls back
    // to maximised, and a second returns to normal.
    row("最大化, 卷起, 恢复", "最大化 卷起 恢复", "max", maxMenu);
    row("最大化, 卷起, 恢复 twice", "最大化 卷起 恢复 恢复", "normal", normalMenu);
    row("最大化, caption double-click twice", "最大化 caption2x caption2x", "max", maxMenu);
    row("卷起, 最大化", "卷起 最大化", "max", maxMenu);
    // Maximising a rolled-up window and then restoring it brings back the rolled-up shape.
    row("卷起, 最大化, 恢复", "卷起 最大化 恢复", "rolled", rolledMenu);
    row("卷起, 最大化, 恢复 twice", "卷起 最大化 恢复 恢复", "normal", normalMenu);
    row("卷起, 最大化, 卷起, 恢复 thrice", "卷起 最大化 卷起 恢复 恢复 恢复", "normal", normalMenu);
    row("dragged", "drag", "moved", normalMenu);
    row("dragged, rolled up and back", "drag 卷起 button", "moved", normalMenu);
    row("dragged, maximised and back", "drag 最大化 恢复", "moved", normalMenu);
    // Dragging a maximised window leaves it where it is.
    row("maximised does not move", "最大化 drag", "max", maxMenu);
    row("rolled up moves", "button drag", "movedRolled", rolledMenu);
}

void TestSkin::states()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shape);
    QFETCH(QStringList, menu);

    Forms f;
    QVERIFY(showActive(f));
    TbsBusinessSkinForm* frame = frameOf(f);
    TbsSkinPopupMenu* systemMenu = frame->systemMenu();
    const QPoint caption = frame->captionTextArea().center();
    const QPoint dragged(40, 30);
    const QHash<QString, QString> items{{QStringLiteral("卷起"), QStringLiteral("卷起(&L)")},
                                        {QStringLiteral("恢复"), QStringLiteral("恢复(&R)")},
                                        {QStringLiteral("最大化"), QStringLiteral("最大化(&X)")}};
    for (const QString& step : std::as_const(steps)) {
        if (step == QLatin1String("caption2x")) {
            QTest::mouseDClick(frame, Qt::LeftButton, {}, caption);
        } else if (step == QLatin1String("button")) {
            QTest::mouseClick(frame->captionButton(Kind::RollUp), Qt::LeftButton);
        } else if (step == QLatin1String("drag")) {
            dragCaption(frame, dragged);
        } else {
            // The menu opens at the caption centre on the screen, then the item is clicked. A word
            // missing from items gives an empty text that choose rejects, and the failure names
            // the step.
            frame->popupSystemMenu(f.form->mapToGlobal(caption));
            QVERIFY2(choose(systemMenu, items.value(step)), qPrintable(step));
        }
    }

    const QScreen* screen = QGuiApplication::primaryScreen();
    // The work area here is the whole primary screen: one pixel less all round.
    QCOMPARE(screen->availableGeometry(), screen->geometry());
    // Maximised, the window leaves a one-pixel gap on each side of the screen here.
    const QRect max = screen->geometry().adjusted(1, 1, -1, -1);
    // The rolled height of 34 is the 27-pixel top margin plus the 7-pixel bottom margin.
    const QHash<QString, QRect> shapes{
        {QStringLiteral("normal"), Designed},
        {QStringLiteral("rolled"), QRect(Designed.topLeft(), QSize(523, 34))},
        {QStringLiteral("max"), max},
        {QStringLiteral("maxRolled"), QRect(max.topLeft(), QSize(max.width(), 34))},
        {QStringLiteral("moved"), Designed.translated(dragged)},
        {QStringLiteral("movedRolled"), QRect(Designed.topLeft() + dragged, QSize(523, 34))},
    };
    QCOMPARE(f.form->geometry(), shapes.value(shape));
    // Never resizable by the window manager: the size is the only one allowed.
    QCOMPARE(f.form->minimumSize(), f.form->size());
    QCOMPARE(f.form->maximumSize(), f.form->size());
    // The frame fits the window; the client area the rest; the status bar
    // lies along its bottom edge.
    QCOMPARE(frame->geometry(), f.form->rect());
    // The client area lies inside the margins of 7, 27, 7 and 7: width - 14 by height - 34, which
    // is 0 when rolled up.
    QWidget* client = f.child("clientArea");
    QCOMPARE(client->geometry(),
             QRect(7, 27, f.form->width() - 14, qMax(0, f.form->height() - 34)));
    // With no client height the status bar is not checked; otherwise it is a 19-pixel strip along
    // the client area's bottom.
    if (client->height() > 0)
        QCOMPARE(f.child("bsSkinStatusBar1")->geometry(),
                 QRect(0, client->height() - 19, client->width(), 19));
    // This group box keeps its place in every state.
    QCOMPARE(f.child("bsSkinGroupBox3")->geometry(), QRect(448, 0, 57, 209));
    // The mask is rebuilt for each size from the same corner cuts.
    QCOMPARE(f.form->mask(), TbsBusinessSkinForm::shape(f.form->size(), {5, 3, 2, 1, 1}));
    // The close button keeps 6 pixels from the right edge, ending at 517 on a 523-wide window.
    QCOMPARE(frame->captionButton(Kind::Close)->geometry().right(), f.form->width() - 6);
    // The roll-up button shows its restore faces exactly when the frame is rolled up.
    QCOMPARE(frame->captionButton(Kind::RollUp)->hasRestoreFaces(), frame->isRolledUp());

    // The menu is opened again to read its items in the final state.
    frame->popupSystemMenu(f.form->mapToGlobal(caption));
    QCOMPARE(texts(systemMenu), menu);
    systemMenu->hide();
}

void TestSkin::stateStaysOnAScreen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("result");

    // One monitor of 640 x 480 with a panel at its bottom.
    QTest::newRow("roll-up on a smaller screen keeps its place")
        << "rollUp" << QRect(353, 190, 523, 266) << QRect(353, 190, 523, 34);
    // None of the window lies on the 640-wide screen, so x becomes 640 - 523 = 117. y 300 stays,
    // since 300 + 34 fits above 450.
    QTest::newRow("roll-up where no monitor is any more")
        << "rollUp" << QRect(2000, 300, 523, 266) << QRect(117, 300, 523, 34);
    // Part of the window is still on the screen, so its place is kept.
    QTest::newRow("roll-up partly past the left edge stays")
        << "rollUp" << QRect(-400, 100, 523, 266) << QRect(-400, 100, 523, 34);
    // The work area stops 30 rows above the screen's bottom, and the window fills it with no
    // one-pixel gap.
    QTest::newRow("maximise fills the work area")
        << "maximize" << QRect(353, 190, 523, 266) << QRect(0, 0, 640, 450);
    QTest::newRow("maximise from a monitor that is gone")
        << "maximize" << QRect(2000, 300, 523, 266) << QRect(0, 0, 640, 450);
    // The remembered place is pulled into the work area: x 117 and y 450 - 266 = 184.
    QTest::newRow("restore to a place on a monitor that is gone")
        << "restore" << QRect(2000, 300, 523, 266) << QRect(117, 184, 523, 266);
    // A top above the screen is brought down to 0.
    QTest::newRow("restore above the screen")
        << "restore" << QRect(100, -200, 523, 266) << QRect(100, 0, 523, 266);
}

void TestSkin::stateStaysOnAScreen()
{
    QFETCH(QString, change);
    QFETCH(QRect, window);
    QFETCH(QRect, result);

    // The fields are geometry, work area and primary.
    const QList<FrameState::Screen> screens{{QRect(0, 0, 640, 480), QRect(0, 0, 640, 450), true}};
    FrameState state(QSize(200, 34), 27);
    if (change == QLatin1String("rollUp")) {
        QCOMPARE(state.rollUp(window, screens), result);
    } else if (change == QLatin1String("maximize")) {
        QCOMPARE(state.maximize(window, screens), result);
    } else {
        // Maximised while the window stood there, restored once that monitor
        // (or that much of the desktop) is gone.
        const QList<FrameState::Screen> before{
            {QRect(-1000, -1000, 4000, 3000), QRect(-1000, -1000, 4000, 3000), false}};
        // Maximising on the large screen records the window's rectangle, which restore then brings
        // inside the smaller screen.
        state.maximize(window, before);
        QCOMPARE(state.restore(QRect(0, 0, 640, 450), screens), result);
    }
}

void TestSkin::monitorChangeKeepsTheWindowReachable_data()
{
    using Monitor = FrameState::Screen;
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QList<Monitor>>("after");
    QTest::addColumn<QRect>("expected");

    // Two monitors side by side, a panel along the bottom of the left one,
    // the right one primary.
    const Monitor left{{0, 0, 1280, 1024}, {0, 0, 1280, 994}, false};
    const Monitor right{{1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}, true};
    // Once the left monitor is alone, it becomes primary.
    const Monitor leftAlone{left.geometry, left.workArea, true};
    const Monitor smallerRight{{1280, 0, 1024, 768}, {1280, 0, 1024, 768}, true};
    const QRect onRight = Designed.translated(1280, 0);
    QTest::newRow("its monitor stays: it stays")
        << QString() << onRight << QList<Monitor>{left, right} << onRight;
    QTest::newRow("across both monitors: it stays")
        << QString() << QRect(1000, 190, 523, 266) << QList<Monitor>{left, right}
        << QRect(1000, 190, 523, 266);
    // Now off every monitor, the window moves into the left work area at x 1280 - 523 = 757,
    // keeping y 190.
    QTest::newRow("its monitor gone: inside the work area of the one left")
        << QString() << onRight << QList<Monitor>{leftAlone} << QRect(757, 190, 523, 266);
    // The 52 columns from 1228 to 1279 on the remaining monitor are not enough. The window is
    // moved as if it were wholly off.
    QTest::newRow("the strip the window manager left on a monitor is not enough")
        << QString() << QRect(1228, 190, 523, 266) << QList<Monitor>{leftAlone}
        << QRect(757, 190, 523, 266);
    QTest::newRow("rolled up and its monitor gone")
        << QStringLiteral("rollUp") << onRight << QList<Monitor>{leftAlone}
        << QRect(757, 190, 523, 34);
    // The smaller monitor's work area is its whole geometry, so the one-pixel gap applies: 1281,
    // 1, 1024 - 2 and 768 - 2.
    QTest::newRow("maximised: fills its monitor again when it shrinks")
        << QStringLiteral("maximize") << onRight << QList<Monitor>{left, smallerRight}
        << QRect(1281, 1, 1022, 766);
    // The left work area differs from its geometry and is filled exactly, with no gap.
    QTest::newRow("maximised and its monitor gone: fills the nearest")
        << QStringLiteral("maximize") << onRight << QList<Monitor>{leftAlone}
        << QRect(0, 0, 1280, 994);
    // Rolled up while maximised, the window keeps only the 34-row caption strip at its maximised
    // place.
    QTest::newRow("maximised and rolled up keeps to the caption strip")
        << QStringLiteral("maximize,rollUp") << onRight << QList<Monitor>{left, smallerRight}
        << QRect(1281, 1, 1022, 34);
}

void TestSkin::monitorChangeKeepsTheWindowReachable()
{
    QFETCH(QString, steps);
    QFETCH(QRect, window);
    QFETCH(QList<FrameState::Screen>, after);
    QFETCH(QRect, expected);

    const QList<FrameState::Screen> before{{{0, 0, 1280, 1024}, {0, 0, 1280, 994}, false},
                                           {{1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}, true}};
    FrameState state(QSize(200, 34), 27);
    QRect current = window;
    // Steps are separated by commas here, not by spaces as in states.
    const QStringList done = steps.split(u',', Qt::SkipEmptyParts);
    for (const QString& step : done) {
        // Each step works on the rectangle that the previous one returned.
        current = step == QLatin1String("maximize") ? state.maximize(current, before)
                                                    : state.rollUp(current, before);
    }
    QCOMPARE(state.monitorsChanged(current, after), expected);
    // Nothing was undone: what the window was before comes back after.
    QCOMPARE(state.isMaximized(), done.contains(QStringLiteral("maximize")));
    QCOMPARE(state.isRolledUp(), done.endsWith(QStringLiteral("rollUp")));
}

void TestSkin::captionButtonActsOnReleaseOverIt()
{
    Forms f;
    QVERIFY(showActive(f));
    TbsBusinessSkinForm* frame = frameOf(f);
    QAbstractButton* button = frame->captionButton(Kind::RollUp);
    // Pressed on it, released elsewhere: nothing.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 8));
    // Moving off the button before the release cancels the click.
    QTest::mouseMove(button, QPoint(-60, 8));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-60, 8));
    QCOMPARE(f.form->height(), 266);
    // Pressed elsewhere, released over it: nothing either.
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(200, 12));
    // A release over the button without a press on it does nothing.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 8));
    QCOMPARE(f.form->height(), 266);
    // Pressed and released on it: it acts, on the release.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 8));
    // The press alone does not act.
    QCOMPARE(f.form->height(), 266);
    // A release at another point inside the button still counts, and the window rolls up to 34
    // rows.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(12, 9));
    QCOMPARE(f.form->height(), 34);
}

void TestSkin::closeRoutesEndTheWindow_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("close button") << "button";
    QTest::newRow("关闭(&C)") << "menu";
    QTest::newRow("double-click on the system-menu button") << "double-click";
}

void TestSkin::closeRoutesEndTheWindow()
{
    QFETCH(QString, route);
    Forms f;
    QVERIFY(showActive(f));
    TbsBusinessSkinForm* frame = frameOf(f);
    if (route == QLatin1String("button")) {
        QTest::mouseClick(frame->captionButton(Kind::Close), Qt::LeftButton);
    } else if (route == QLatin1String("menu")) {
        // The menu opens at a fixed screen point; the place does not matter for choosing.
        frame->popupSystemMenu(QPoint(400, 300));
        QVERIFY(choose(frame->systemMenu(), QStringLiteral("关闭(&C)\tAlt+F4")));
    } else {
        QTest::mouseDClick(frame->captionButton(Kind::SystemMenu), Qt::LeftButton);
    }
    // Each route must end with the form hidden.
    QTRY_VERIFY(!f.form->isVisible());
}

void TestSkin::contextMenuItemsEnabled_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("enabled");

    QTest::newRow("nothing selected, clipboard empty")
        << "08:30:00" << 0 << 0 << false << false << "" << QStringList{"全部选择"};
    // Paste needs text on the clipboard.
    QTest::newRow("nothing selected, text on the clipboard")
        << "08:30:00" << 3 << 0 << false << false << "x" << QStringList{"粘贴", "全部选择"};
    QTest::newRow("part selected") << "08:30:00" << 3 << 2 << false << false << ""
                                   << QStringList{"剪切", "复制", "删除", "全部选择"};
    // With everything selected, select-all has nothing left to do and is disabled.
    QTest::newRow("all selected") << "08:30:00" << 0 << 8 << false << false << "x"
                                  << QStringList{"剪切", "复制", "粘贴", "删除"};
    // Typing makes undo available.
    QTest::newRow("after typing, undo")
        << "08:30:00" << 0 << 0 << true << false << "" << QStringList{"撤销", "全部选择"};
    // Read-only disables cut, paste and delete, even with text on the clipboard.
    QTest::newRow("read-only: copy and select only")
        << "08:30:00" << 3 << 2 << false << true << "x" << QStringList{"复制", "全部选择"};
    // An empty edit enables nothing, not even select-all.
    QTest::newRow("empty edit") << "" << 0 << 0 << false << false << "" << QStringList{};
}

void TestSkin::contextMenuItemsEnabled()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(bool, typed);
    QFETCH(bool, readOnly);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, enabled);

    Forms f;
    auto* edit = f.child<TbsSkinEdit>("Tixitext2");
    edit->setText(text);
    // QLineEdit::setText leaves nothing to undo; a typed key adds an undo step.
    if (typed)
        QTest::keyClicks(edit, QStringLiteral("x"));
    edit->setSelection(selectionStart, selectionLength);
    edit->setReadOnly(readOnly);
    if (clipboard.isEmpty())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setText(clipboard);

    QMenu* menu = edit->contextMenu();
    // The item list is fixed; only the enabled subset varies.
    QCOMPARE(texts(menu),
             QStringList({"撤销", "-", "剪切", "复制", "粘贴", "删除", "-", "全部选择"}));
    QCOMPARE(enabledItems(menu), enabled);
}

void TestSkin::contextMenuDoesTheEditsOperation_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");

    // From "08:30:00", typed over "00:00:00", with "30" selected and "7"
    // on the clipboard.
    const auto row = [](const char* item, const char* text, const char* clipboard) {
        QTest::newRow(item) << QString::fromUtf8(item) << QString::fromUtf8(text)
                            << QString::fromUtf8(clipboard);
    };
    // Undo takes back the whole typing, returning to 00:00:00.
    row("撤销", "00:00:00", "7");
    // Cut removes the selected 30 and puts it on the clipboard.
    row("剪切", "08::00", "30");
    row("复制", "08:30:00", "30");
    // Paste replaces 30 with 7.
    row("粘贴", "08:7:00", "7");
    // Delete removes 30 and leaves the clipboard as it was.
    row("删除", "08::00", "7");
    row("全部选择", "08:30:00", "7");
}

void TestSkin::contextMenuDoesTheEditsOperation()
{
    QFETCH(QString, item);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);

    Forms f;
    QVERIFY(showActive(f));
    auto* edit = f.child<TbsSkinEdit>("SetTimeEdit2");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("08:30:00"));
    // Selects 30, the two characters from index 3.
    edit->setSelection(3, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("7"));

    // A mouse-reason context menu event opens the edit's own menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 8),
                            edit->mapToGlobal(QPoint(10, 8)));
    QApplication::sendEvent(edit, &event);
    QMenu* menu = edit->contextMenu();
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(choose(menu, item));
    QCOMPARE(edit->text(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // Select all must leave the whole text selected.
    if (item == QStringLiteral("全部选择"))
        QCOMPARE(edit->selectedText(), text);
}

void TestSkin::contextMenuOpensAtPointerOrCentre()
{
    Forms f;
    QVERIFY(showActive(f));
    auto* edit = f.child<TbsSkinEdit>("Tixitext4");
    edit->setFocus();
    QGuiApplication::clipboard()->clear();
    QMenu* menu = edit->contextMenu();

    // Shift+F10 opens the menu at the edit's centre.
    QTest::keyClick(edit, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), edit->mapToGlobal(edit->rect().center()));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // Opening and escaping leave the edit's text as it was.
    QCOMPARE(edit->text(), QStringLiteral("請輸入要提醒的相關內容..."));

    // A keyboard-reason event carries position 0, 0; the menu still opens at the centre.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
    QApplication::sendEvent(edit, &key);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), edit->mapToGlobal(edit->rect().center()));
    menu->hide();

    const QPoint pointer = edit->mapToGlobal(QPoint(30, 5));
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(30, 5), pointer);
    QApplication::sendEvent(edit, &mouse);
    QTRY_VERIFY(menu->isVisible());
    // A mouse-reason event opens the menu at the event's global position.
    QCOMPARE(menu->pos(), pointer);
    // Its first enabled item is highlighted.
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("全部选择"));
    menu->hide();
}

void TestSkin::menuClosesWhenTheWindowMovesOrLosesActivation_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("moved") << "move";
    QTest::newRow("resized") << "resize";
    QTest::newRow("another window activated") << "deactivate";
}

void TestSkin::menuClosesWhenTheWindowMovesOrLosesActivation()
{
    QFETCH(QString, event);
    Forms f;
    QVERIFY(showActive(f));
    // The form's popup menu and the frame's system menu are checked in turn.
    for (QMenu* menu : {static_cast<QMenu*>(f.form->bsSkinPopupMenu1),
                        static_cast<QMenu*>(frameOf(f)->systemMenu())}) {
        // The system menu is opened through the frame rather than by popup.
        if (menu == frameOf(f)->systemMenu())
            frameOf(f)->popupSystemMenu(QPoint(400, 300));
        else
            menu->popup(QPoint(400, 300));
        QTRY_VERIFY(menu->isVisible());
        QWidget other;
        if (event == QLatin1String("move")) {
            f.form->move(f.form->pos() + QPoint(10, 0));
        } else if (event == QLatin1String("resize")) {
            // Rolling up changes the window's height, which counts as the resize.
            frameOf(f)->toggleRollUp();
        } else {
            other.show();
            other.activateWindow();
        }
        // Each event must close the open menu.
        QTRY_VERIFY(!menu->isVisible());
        // If the menu has an item named 退出, closing the menu must not have chosen it, so the form
        // stays visible.
        QVERIFY(!itemNamed(menu, QStringLiteral("退出")) || f.form->isVisible());
        // Reactivated so that the next menu starts from an active window; other is destroyed at
        // the end of each pass.
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
    }
}

void TestSkin::openingAMenuClosesTheOther()
{
    Forms f;
    QVERIFY(showActive(f));
    TbsSkinPopupMenu* tray = f.form->bsSkinPopupMenu1;
    auto* edit = f.child<TbsSkinEdit>("Tixitext1");
    tray->popup(QPoint(400, 300));
    QTRY_VERIFY(tray->isVisible());
    // Opening the edit's context menu must close the other popup menu.
    edit->contextMenu()->popup(QPoint(200, 200));
    QTRY_VERIFY(edit->contextMenu()->isVisible());
    QVERIFY(!tray->isVisible());
    edit->contextMenu()->hide();
}

void TestSkin::popupKeepsTheSystemsLook()
{
    Forms f;
    // The skin is set on the main window's controls alone, never on the
    // application.
    QVERIFY(qApp->styleSheet().isEmpty());
    // The application keeps its own style, not the skin style.
    QVERIFY(!qobject_cast<TbsSkinStyle*>(QApplication::style()));
    // The popup window and its Memo1 use the application's style and palette.
    QCOMPARE(f.popup->style(), QApplication::style());
    QCOMPARE(f.popup->Memo1->style(), QApplication::style());
    QCOMPARE(f.popup->palette(), QApplication::palette(f.popup));
    // Controls on the main form do carry the skin style.
    QVERIFY(qobject_cast<TbsSkinStyle*>(f.child("SetTimeEdit1")->style()));
}

VELMORA_TEST_MAIN(TestSkin)
#include "tst_skin.moc"
