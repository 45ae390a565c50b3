/*
 * Checks RestingMemory: fontMappings parses a /proc maps listing into address ranges of font
 * files, and release gives back the resident pages of mappings it finds. The tests make a real
 * private mapping of a temporary font file through MappedFile and read its resident size through
 * residentKb. Dropped pages must read back with the file's content, while pages written through a
 * writable private mapping must keep what was written. A RestingMemory object watching a widget
 * must release after a short delay, both at the start and once the widget is hidden.
 */
#include "Forms.h"
#include "RestingMemory.h"
#include "TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using Range = RestingMemory::Range;

class TestRestingMemory : public QObject
{
    Q_OBJECT
private slots:
    void fontMappings_data();
    void fontMappings();
    void release_dropsReadOnlyFontPagesAndKeepsTheirContent();
    void release_keepsPagesAMappingWroteTo();
    void windowsAreBuiltWithoutImagePlugins();
    void restComesAfterTheStartAndAfterAWindowIsHidden();
};

namespace {

// Resident kB of the mapping that starts at `address`, from /proc/self/smaps.
int residentKb(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray start = QByteArray::number(quintptr(address), 16) + '-';
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (!line.isEmpty() && !line.contains(':'))
            inside = false;
        if (line.startsWith(start))
            inside = true;
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').constFirst().toInt();
    }
    return -1;
}

struct MappedFile
{
    // 64 pages of 4096 bytes, 262144 bytes or 256 kB, the least resident size expected once every
    // page is read.
    static constexpr size_t Size = 64 * 4096;

    // The file is written with patterned content and then mapped privately with the given
    // protection. The descriptor is closed right after mmap, since the mapping does not need it.
    // If open or mmap fails, data stays null and readsBack returns false.
    MappedFile(const QString& path, int protection)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The i / 4096 term adds the page index, so pages differ from one another, and a page read
        // from the wrong offset would not compare equal.
        for (size_t i = 0; i < Size; ++i)
            content.append(char(i * 7 + i / 4096));
        file.write(content);
        file.close();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        data = static_cast<char*>(::mmap(nullptr, Size, protection, MAP_PRIVATE, fd, 0));
        ::close(fd);
        if (data == MAP_FAILED)
            data = nullptr;
    }
    ~MappedFile()
    {
        if (data)
            ::munmap(data, Size);
    }
    // Reads every page, as drawing text reads a font's tables.
    bool readsBack() const { return data && QByteArray(data, qsizetype(Size)) == content; }

    QByteArray content;
    char* data = nullptr;
};

} // namespace

void TestRestingMemory::fontMappings_data()
{
    QTest::addColumn<QByteArray>("maps");
    QTest::addColumn<QList<Range>>("expected");

    // Expected ranges come only from private read-only (r--p) mappings of a file whose name ends
    // in a font extension, in either case. Writable, executable, shared, deleted and anonymous
    // entries give none.
    const QByteArray uming = "7f0000000000-7f0001000000 r--p 00000000 08:01 1234     "
                             "/usr/share/fonts/truetype/arphic/uming.ttc\n";
    QTest::newRow("read-only collection")
        << uming << QList<Range>{{0x7f0000000000, 0x7f0001000000}};
    QTest::newRow("several fonts, other mappings between")
        << QByteArray("55d000000000-55d000001000 r--p 00000000 08:01 10 /usr/bin/velmora\n"
                      "7f1000000000-7f1000040000 r--p 00000000 08:01 11 /opt/f/DejaVuSans.TTF\n"
                      "7f2000000000-7f2000021000 rw-p 00000000 00:00 0 \n"
                      "7f3000000000-7f3000002000 r--p 00000000 08:01 12 /usr/share/fonts/a.otf\n"
                      "7f4000000000-7f4000003000 r--p 00000000 08:01 13 /usr/share/fonts/b.pcf\n"
                      "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0 [stack]")
        << QList<Range>{{0x7f1000000000, 0x7f1000040000},
                        {0x7f3000000000, 0x7f3000002000},
                        {0x7f4000000000, 0x7f4000003000}};
    // Pages a mapping wrote to exist nowhere else; code is left to the loader.
    QTest::newRow("writable") << QByteArray("7f00-8f00 rw-p 00000000 08:01 1 /f/a.ttf\n")
                              << QList<Range>();
    QTest::newRow("executable") << QByteArray("7f00-8f00 r-xp 00000000 08:01 1 /f/a.ttf\n")
                                << QList<Range>();
    QTest::newRow("shared") << QByteArray("7f00-8f00 r--s 00000000 08:01 1 /f/a.ttf\n")
                            << QList<Range>();
    QTest::newRow("not a font") << QByteArray(
        "7f00-8f00 r--p 00000000 08:01 1 /var/cache/fontconfig/x.cache-8\n"
        "7f00-8f00 r--p 00000000 08:01 1 /usr/lib/libfreetype.so.6\n"
        "7f00-8f00 r--p 00000000 08:01 1 /f/ttf\n")
                                << QList<Range>();
    QTest::newRow("deleted font file")
        << QByteArray("7f00-8f00 r--p 00000000 08:01 1 /f/a.ttf (deleted)\n") << QList<Range>();
    QTest::newRow("anonymous, named like a font")
        << QByteArray("7f00-8f00 r--p 00000000 00:00 0 [anon:a.ttf]\n") << QList<Range>();
    // Lines with no end, no start, a non-hex start, or a start above the end give no range, and
    // neither do blank lines.
    QTest::newRow("malformed") << QByteArray(
        "\n\nnonsense\n7f00 r--p 0 08:01 1 /f/a.ttf\n-8f00 r--p 0 08:01 1 /f/a.ttf\n"
        "zz-8f00 r--p 0 08:01 1 /f/a.ttf\n8f00-7f00 r--p 0 08:01 1 /f/a.ttf")
                               << QList<Range>();
    // A path with spaces still counts, and the last line needs no newline.
    QTest::newRow("path with spaces, no final newline")
        << QByteArray("7f00-8f00 r--p 00000000 08:01 1   /home/a b/My Font.ttf")
        << QList<Range>{{0x7f00, 0x8f00}};
    QTest::newRow("empty") << QByteArray() << QList<Range>();
}

void TestRestingMemory::fontMappings()
{
    QFETCH(QByteArray, maps);
    QFETCH(QList<Range>, expected);
    QCOMPARE(RestingMemory::fontMappings(maps), expected);
}

void TestRestingMemory::release_dropsReadOnlyFontPagesAndKeepsTheirContent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MappedFile font(dir.filePath(QStringLiteral("touched.ttf")), PROT_READ);
    QVERIFY(font.readsBack());
    QVERIFY(residentKb(font.data) >= int(MappedFile::Size / 1024));

    QVERIFY(RestingMemory::release() >= 1);
    // The pages were clean file pages under a read-only private mapping, so they can all be
    // dropped.
    QCOMPARE(residentKb(font.data), 0);
    // A later touch reads the file again.
    QVERIFY(font.readsBack());
}

void TestRestingMemory::release_keepsPagesAMappingWroteTo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MappedFile font(dir.filePath(QStringLiteral("patched.ttf")), PROT_READ | PROT_WRITE);
    QVERIFY(font.data);
    // Writing gives this page a private copy that the file does not hold.
    font.data[5000] = 'x';
    RestingMemory::release();
    // Had release dropped that page, reading it would bring back the file's byte instead of the x.
    QCOMPARE(font.data[5000], 'x');
}

void TestRestingMemory::windowsAreBuiltWithoutImagePlugins()
{
    // Nothing else in this test reads an image. A plugin loaded once stays
    // loaded, with the libraries it pulls in (libjpeg, Qt SVG).
    Forms f;
    f.form->show();
    f.popup->Show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form));
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray text = maps.readAll();
    // The whole maps text is the failure message, showing which plugin was loaded.
    QVERIFY2(!text.contains("/imageformats/"), text.constData());
}

void TestRestingMemory::restComesAfterTheStartAndAfterAWindowIsHidden()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MappedFile font(dir.filePath(QStringLiteral("drawn.ttf")), PROT_READ);
    QVERIFY(font.readsBack());

    // The 50 ms passed in is the delay the later QTRY polls wait out.
    RestingMemory memory(std::chrono::milliseconds(50));
    QWidget window;
    memory.watch(&window);
    // The window is never shown here, yet the release still follows the start.
    QTRY_COMPARE(residentKb(font.data), 0);

    // Drawn from again while shown; given back once hidden.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Reading while the window is shown makes the pages resident again.
    QVERIFY(font.readsBack());
    QVERIFY(residentKb(font.data) > 0);
    window.hide();
    QTRY_COMPARE(residentKb(font.data), 0);
    QVERIFY(font.readsBack());
}

VELMORA_TEST_MAIN(TestRestingMemory)
#include "tst_restingmemory.moc"
