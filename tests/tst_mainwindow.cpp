/*
 * Tests the main form as built: its frameless size and placement, each control's class, parent,
 * geometry and text from a table, the stacking of overlapping groups, the font, and the read-only
 * tips box. It then tests keyboard focus and the Tab order, including the slots skipped once
 * armed, and the eight-character limit on time edits. That limit is checked through typed
 * input-method commits, clipboard pastes and accessibility edits, while message edits take any
 * paste verbatim. Each test builds a fresh Forms, and the focus tests first show and activate it
 * through showActive.
 */
#include "Accessibility.h"
#include "Forms.h"
#include "TestMain.h"
#include "WebAddresses.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFontInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>

namespace {
// Picks the text property by widget type. The five types share no base among them, so the order of
// checks does not matter, and any other type yields an empty string.
QString shownText(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(w))
        return memo->toPlainText();
    return {};
}

// Sixteen controls in Tab order; every time edit and message edit precedes the buttons.
const char* const FocusOrder[] = {
    "SetTimeEdit1",  "SetTimeEdit2",  "SetTimeEdit3",  "SetTimeEdit4",
    "SetTimeEdit5",  "Tixitext1",     "Tixitext2",     "Tixitext3",
    "Tixitext4",     "Tixitext5",     "bsSkinButton1", "bsSkinButton2",
    "bsSkinButton3", "bsSkinButton4", "bsSkinButton5", "tp",
};
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnBrokenBindings(); }

    void window();
    void controls_data();
    void controls();
    void creationOrderPutsLaterGroupsOnTop();
    void skinnedTextUsesCrispSongFace();
    void tipsBox();

    void tabOrder();
    void tabSkipsArmedSlot();
    void tabSelectsWholeText();
    void activationFocusesFirstTimeEdit();

    void timeEditKeepsEightCharacters_data();
    void timeEditKeepsEightCharacters();
    void pastedTextIsCutAtEight_data();
    void pastedTextIsCutAtEight();
    void messageEditKeepsAnyPasteVerbatim();
    void enterAndEscapeInsertNothing();
    void screenReaderEditsAsAPersonTypes_data();
    void screenReaderEditsAsAPersonTypes();
};

void TestMainWindow::window()
{
    Forms f;
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Velmora"));
    // The designed client area inside the skin's frame: 7 pixels left,
    // right and bottom, 27 at the top.
    QCOMPARE(f.form->size(), QSize(523, 266));
    QVERIFY(f.form->windowFlags().testFlag(Qt::FramelessWindowHint));
    f.form->showAtDesignPlace();
    // The client area sits at global (360, 217), that is (353 + 7, 190 + 27): the frame's left and
    // top widths. The form's 523 by 266 is 509 + 7 + 7 by 232 + 27 + 7.
    QCOMPARE(f.form->geometry(), QRect(353, 190, 523, 266));
    auto* client = f.child("clientArea");
    QCOMPARE(client->size(), QSize(509, 232));
    QCOMPARE(client->mapToGlobal(QPoint(0, 0)), QPoint(360, 217));
    QVERIFY(!f.popup->isVisible());
}

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    const auto row = [](const char* name, const char* cls, const char* parent, QRect geometry,
                        const QString& text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls)
                            << QString::fromLatin1(parent) << geometry << text;
    };
    // Group boxes 1 and 2 overlap at x 208 to 216, and groups 2 and 3 share x 448.
    row("bsSkinGroupBox1", "TbsSkinGroupBox", "clientArea", {0, 0, 217, 209}, "時間設置");
    row("bsSkinGroupBox2", "TbsSkinGroupBox", "clientArea", {208, 0, 241, 209}, "提醒內容");
    row("bsSkinStatusBar1", "TbsSkinStatusBar", "clientArea", {0, 213, 509, 19}, "");
    row("bsSkinGroupBox3", "TbsSkinGroupBox", "clientArea", {448, 0, 57, 209}, "控制按鈕");

    row("bsSkinLabel1", "TbsSkinLabel", "bsSkinGroupBox1", {8, 23, 64, 19}, "提醒時間1:");
    row("bsSkinLabel2", "TbsSkinLabel", "bsSkinGroupBox1", {7, 48, 65, 19}, "提醒時間2:");
    row("bsSkinLabel3", "TbsSkinLabel", "bsSkinGroupBox1", {7, 72, 65, 19}, "提醒時間3:");
    row("bsSkinLabel4", "TbsSkinLabel", "bsSkinGroupBox1", {7, 96, 65, 19}, "提醒時間4:");
    row("bsSkinLabel5", "TbsSkinLabel", "bsSkinGroupBox1", {7, 120, 65, 19}, "提醒時間5:");
    row("SetTimeEdit1", "TbsSkinEdit", "bsSkinGroupBox1", {81, 24, 121, 16}, "00:00:00");
    row("SetTimeEdit2", "TbsSkinEdit", "bsSkinGroupBox1", {81, 48, 121, 16}, "00:00:00");
    row("SetTimeEdit3", "TbsSkinEdit", "bsSkinGroupBox1", {80, 73, 121, 16}, "00:00:00");
    row("SetTimeEdit4", "TbsSkinEdit", "bsSkinGroupBox1", {80, 97, 121, 16}, "00:00:00");
    row("SetTimeEdit5", "TbsSkinEdit", "bsSkinGroupBox1", {80, 121, 121, 16}, "00:00:00");
    row("bsSkinMemo1", "TbsSkinMemo", "bsSkinGroupBox1", {8, 144, 193, 57},
        "提示:時間格式為 hh:mm:ss\n\n使用中如發現Bug,請到Blog上留言！\n\n");

    const QString message = QStringLiteral("請輸入要提醒的相關內容...");
    row("bsSkinLinkImage1", "TbsSkinLinkImage", "bsSkinGroupBox2", {8, 144, 224, 57}, "");
    row("Tixitext1", "TbsSkinEdit", "bsSkinGroupBox2", {8, 24, 225, 16}, message);
    row("Tixitext2", "TbsSkinEdit", "bsSkinGroupBox2", {8, 48, 225, 16}, message);
    row("Tixitext3", "TbsSkinEdit", "bsSkinGroupBox2", {8, 72, 225, 16}, message);
    row("Tixitext4", "TbsSkinEdit", "bsSkinGroupBox2", {8, 96, 225, 16}, message);
    row("Tixitext5", "TbsSkinEdit", "bsSkinGroupBox2", {8, 120, 225, 16}, message);

    row("bsSkinButton1", "TbsSkinButton", "bsSkinGroupBox3", {8, 24, 41, 21}, "開始");
    row("bsSkinButton2", "TbsSkinButton", "bsSkinGroupBox3", {8, 48, 41, 21}, "開始");
    row("bsSkinButton3", "TbsSkinButton", "bsSkinGroupBox3", {8, 72, 41, 21}, "開始");
    row("bsSkinButton4", "TbsSkinButton", "bsSkinGroupBox3", {8, 96, 41, 21}, "開始");
    row("bsSkinButton5", "TbsSkinButton", "bsSkinGroupBox3", {8, 120, 41, 21}, "開始");
    row("tp", "TbsSkinButton", "bsSkinGroupBox3", {8, 144, 41, 21}, "托盤");

    row("bsSkinStatusPanel1", "TbsSkinStatusPanel", "bsSkinStatusBar1", {0, 0, 65, 19},
        "系統時間:");
    row("bsSkinStatusPanel2", "TbsSkinStatusPanel", "bsSkinStatusBar1", {65, 0, 56, 19},
        "00:00:00");
    row("bsSkinStatusPanel4", "TbsSkinStatusPanel", "bsSkinStatusBar1", {289, 0, 40, 19}, "Blog:");
    // The caption is the build's home-page address, in ASCII once encoded:
    // 6 pixels a character in the 12-pixel font, 168 for the usual 28.
    const QString homePage = QString::fromLatin1(WebAddresses::HomePage);
    // The width is 6 pixels per character of the address, so a 28-character address gives 168.
    row("bsSkinLinkLabel1", "TbsSkinLinkLabel", "bsSkinStatusBar1",
        {330, 5, 6 * int(homePage.size()), 12}, homePage);
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    Forms f;
    auto* w = f.form->findChild<QWidget*>(name);
    QVERIFY(w);
    // The class name comes from the meta object, so each row also checks which skin class was
    // instantiated.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(shownText(w), text);
}

void TestMainWindow::creationOrderPutsLaterGroupsOnTop()
{
    Forms f;
    // Where the groups overlap, the one built later is drawn over the other.
    const QWidget* client = f.child("clientArea");
    // x 212 lies in group 1 (0 to 216) and in group 2 (208 to 448); the later group, 2, is the one
    // found.
    QCOMPARE(client->childAt(212, 100), f.child("bsSkinGroupBox2"));
    // Group 2 ends at 208 + 241 - 1 = 448, where group 3 begins, and group 3 wins.
    QCOMPARE(client->childAt(448, 100), f.child("bsSkinGroupBox3"));
    QCOMPARE(client->childAt(3, 100), f.child("bsSkinGroupBox1"));
}

void TestMainWindow::skinnedTextUsesCrispSongFace()
{
    Forms f;
    for (const char* name : {"bsSkinLabel1", "SetTimeEdit1", "Tixitext3", "bsSkinButton2",
                             "bsSkinStatusPanel2", "bsSkinGroupBox1", "bsSkinLinkLabel1"}) {
        const QFont font = f.child(name)->font();
        const QFontInfo info(font);
        // QFontInfo reports the font actually resolved, so a missing family fails here even when
        // the requested one looks right.
        QVERIFY2(info.family().startsWith(QLatin1String("AR PL UMing")), name);
        QCOMPARE(info.pixelSize(), 12);
        QVERIFY2(font.styleStrategy() & QFont::NoAntialias, name);
    }
}

void TestMainWindow::tipsBox()
{
    Forms f;
    auto* memo = f.child<QPlainTextEdit>("bsSkinMemo1");
    QVERIFY(!memo->isEnabled());
    // The text holds four line breaks, giving five blocks, two of them empty at the end.
    QCOMPARE(memo->document()->blockCount(), 5);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QString before = memo->toPlainText();
    // Clicking and typing into the disabled memo must change nothing and must not give it focus.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::keyClicks(memo, QStringLiteral("x"));
    QCOMPARE(memo->toPlainText(), before);
    QVERIFY(!memo->hasFocus());
}

namespace {
// Shows the window, waits until it is active, and returns the focus chain a
// person walks with the Tab key, starting from the focused control.
QStringList walkTab(Forms& f, int steps)
{
    QStringList seen;
    for (int i = 0; i < steps; ++i) {
        QWidget* focus = QApplication::focusWidget();
        seen.append(focus ? focus->objectName() : QStringLiteral("<none>"));
        QTest::keyClick(focus ? focus : f.form, Qt::Key_Tab);
    }
    return seen;
}

// Places and activates the form, returning false if it does not become active within QTest's
// default wait.
bool showActive(Forms& f)
{
    f.form->showAtDesignPlace();
    f.form->activateWindow();
    return QTest::qWaitForWindowActive(f.form);
}
} // namespace

void TestMainWindow::tabOrder()
{
    Forms f;
    QVERIFY(showActive(f));
    QStringList expected;
    for (const char* name : FocusOrder)
        expected.append(QString::fromLatin1(name));
    // Seventeen steps: all sixteen controls, then wrapping back to the first.
    expected.append(QStringLiteral("SetTimeEdit1")); // and round again
    QCOMPARE(walkTab(f, int(expected.size())), expected);
}

void TestMainWindow::tabSkipsArmedSlot()
{
    Forms f;
    QVERIFY(showActive(f));
    // Arming slot 2 takes its time edit and message edit out of the chain, leaving fourteen stops.
    f.child<QAbstractButton>("bsSkinButton2")->click();
    QStringList expected;
    for (const char* name : FocusOrder) {
        if (qstrcmp(name, "SetTimeEdit2") != 0 && qstrcmp(name, "Tixitext2") != 0)
            expected.append(QString::fromLatin1(name));
    }
    QCOMPARE(walkTab(f, int(expected.size())), expected);
}

void TestMainWindow::tabSelectsWholeText()
{
    Forms f;
    QVERIFY(showActive(f));
    auto* next = f.child<QLineEdit>("SetTimeEdit2");
    next->setText(QStringLiteral("12:00:00"));
    // The cursor sits mid-text with nothing selected, so a full selection afterwards comes from
    // the Tab.
    next->setCursorPosition(3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
    QCOMPARE(next->selectedText(), QStringLiteral("12:00:00"));
}

void TestMainWindow::activationFocusesFirstTimeEdit()
{
    Forms f;
    QVERIFY(showActive(f));
    auto* first = f.child<QLineEdit>("SetTimeEdit1");
    QCOMPARE(QApplication::focusWidget(), first);
    // On activation the first time edit gets focus with its whole text selected.
    QCOMPARE(first->selectedText(), QStringLiteral("00:00:00"));
}

void TestMainWindow::timeEditKeepsEightCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ninth character refused") << "12:34:567"
                                             << "12:34:56";
    QTest::newRow("short text kept") << "8:30"
                                     << "8:30";
    // The limit counts characters of any kind: eight of "abc def ghi" leave "abc def ".
    QTest::newRow("anything may be typed") << "abc def ghi"
                                           << "abc def ";
    QTest::newRow("Chinese counts one each") << "十二點三十分零五秒整"
                                             << "十二點三十分零五";
    // Each emoji is two UTF-16 units, yet eight of them are kept, so the limit counts graphemes.
    QTest::newRow("emoji count one each") << QString::fromUtf8("\U0001F600").repeated(9)
                                          << QString::fromUtf8("\U0001F600").repeated(8);
}

void TestMainWindow::timeEditKeepsEightCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    Forms f;
    auto* edit = f.child<QLineEdit>("SetTimeEdit1");
    edit->clear();
    // One character at a time, as a keyboard or an input method delivers them.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, typed);
    // toNextBoundary returns -1 after the last boundary, which ends the loop. Each pass commits
    // one grapheme from the previous boundary to the next.
    for (qsizetype from = 0, to = 0; (to = characters.toNextBoundary()) > 0; from = to) {
        QInputMethodEvent commit;
        commit.setCommitString(typed.mid(from, to - from));
        QApplication::sendEvent(edit, &commit);
    }
    QCOMPARE(edit->text(), expected);
}

void TestMainWindow::pastedTextIsCutAtEight_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");

    const QString face = QString::fromUtf8("\U0001F600");
    QTest::newRow("replaces all, cut at eight") << "" << 0 << "08:30:00 tomorrow"
                                                << "08:30:00";
    QTest::newRow("fills up what is left") << "08:" << 3 << "30:00:00"
                                           << "08:30:00";
    // Four slots remain, so the paste is cut to ":30:" and the tail "00" follows: "08" + ":30:" +
    // "00".
    QTest::newRow("inserted in the middle, cut at its end") << "0800" << 2 << ":30:00:"
                                                            << "08:30:00";
    QTest::newRow("emoji are one character each")
        << "" << 0 << face.repeated(9) << face.repeated(8);
    // One slot remains and is filled by a whole emoji, both of its UTF-16 units.
    QTest::newRow("no surrogate pair split") << "1234567" << 7 << face + face << "1234567" + face;
    // "e" with its combining accent is one grapheme and is kept whole; the "x" is dropped.
    QTest::newRow("accent stays on its letter")
        << "1234567" << 7 << QString::fromUtf8("e\u0301x") << QString::fromUtf8("1234567e\u0301");
    QTest::newRow("full edit refuses more") << "08:30:00" << 8 << "1"
                                            << "08:30:00";
}

void TestMainWindow::pastedTextIsCutAtEight()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);

    Forms f;
    auto* edit = f.child<QLineEdit>("SetTimeEdit1");
    edit->setText(before);
    edit->setCursorPosition(cursor);
    QApplication::clipboard()->setText(pasted);
    edit->paste();
    QCOMPARE(edit->text(), expected);
}

void TestMainWindow::messageEditKeepsAnyPasteVerbatim()
{
    Forms f;
    auto* edit = f.child<QLineEdit>("Tixitext1");
    QString big;
    // Markup, bidirectional override marks, Hebrew, an emoji, tab, carriage return and a control
    // character must all survive unchanged.
    const QString chunk = QString::fromUtf8("<b>x</b> \u202Eעברית\u202C \U0001F600 \t\r\x01 ");
    // Repeats the chunk until the text reaches at least 1,048,576 UTF-16 units.
    while (big.size() < 1024 * 1024)
        big += chunk;
    edit->selectAll();
    QApplication::clipboard()->setText(big);
    edit->paste();
    QCOMPARE(edit->text().size(), big.size());
    QVERIFY(edit->text() == big);
}

void TestMainWindow::enterAndEscapeInsertNothing()
{
    Forms f;
    QVERIFY(showActive(f));
    for (const char* name : {"SetTimeEdit1", "Tixitext1"}) {
        auto* edit = f.child<QLineEdit>(name);
        edit->setFocus();
        edit->setText(QStringLiteral("08:30"));
        // Return, keypad Enter and Escape in turn, for both kinds of edit.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text(), QStringLiteral("08:30"));
    }
}

void TestMainWindow::screenReaderEditsAsAPersonTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString time = QStringLiteral("00:00:00");
    const QString message = QStringLiteral("請輸入要提醒的相關內容...");
    QTest::newRow("time replaced") << "SetTimeEdit1" << false << 0 << 8 << "12:34:56"
                                   << "12:34:56";
    QTest::newRow("ninth character refused") << "SetTimeEdit1" << false << 8 << 8 << "9" << time;
    QTest::newRow("longer time cut") << "SetTimeEdit1" << false << 0 << 8 << "12:34:56:78"
                                     << "12:34:56";
    // Replacing offsets 2 to 8 with nothing removes ":00:00" and leaves "00".
    QTest::newRow("time deleted") << "SetTimeEdit1" << false << 2 << 8 << QString()
                                  << QStringLiteral("00");
    QTest::newRow("message of any length") << "Tixitext1" << false << 0 << int(message.size())
                                           << QString(5000, u'長') << QString(5000, u'長');
    // Clicking bsSkinButton1 arms slot 1, after which its edits refuse any change through
    // accessibility.
    QTest::newRow("armed time refuses") << "SetTimeEdit1" << true << 0 << 8 << "12:34:56" << time;
    QTest::newRow("armed message refuses") << "Tixitext1" << true << 0 << 0 << "x" << message;
}

void TestMainWindow::screenReaderEditsAsAPersonTypes()
{
    QFETCH(QString, name);
    QFETCH(bool, armed);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    Accessibility accessibility({});
    Forms f;
    if (armed)
        f.child<QAbstractButton>("bsSkinButton1")->click();
    auto* edit = f.child<QLineEdit>(name.toLatin1().constData());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(iface && iface->editableTextInterface() && iface->textInterface());
    // replaceText takes character offsets from start to end, so the same length limits apply as
    // for typing.
    iface->editableTextInterface()->replaceText(start, end, text);
    QCOMPARE(edit->text(), expected);
    // Whatever it holds is one run of text, from the first character to the
    // last.
    int runStart = -1;
    int runEnd = -1;
    // Asks at the middle offset: for "00" that is offset 1, which must report a single run from 0
    // to 2.
    iface->textInterface()->attributes(int(expected.size()) / 2, &runStart, &runEnd);
    QCOMPARE(std::pair(runStart, runEnd), std::pair(0, int(expected.size())));
}

VELMORA_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
