#include "PngImage.h"
#include "StartupWarmUp.h"
#include "TestMain.h"

#include <QFontDatabase>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <future>

namespace {
using namespace std::chrono_literals;

// A warm-up made before the application object, told to start with it, and
// how often it ran its work.
StartupWarmUp* warmUpBeforeApplication = nullptr;
std::atomic<int> ranWithApplication = 0;

QImage filled(QColor colour)
{
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// PNG files in a folder of the test's own, which a test may write over.
class Pictures
{
public:
    QString write(const QString& name, const QImage& image)
    {
        const QString path = m_dir.filePath(name);
        return image.save(path, "png") ? path : QString();
    }

private:
    QTemporaryDir m_dir;
};
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void picturesDecodedAheadAreTakenOnce();
    void aPictureNotYetDecodedIsDecodedByItsReader();
    void readersWaitForPicturesBeingDecoded();
    void warmUpEndsWhenTheApplicationNeverStarts();
    void warmUpBuildsTheFontListOnceStarted();
    void warmUpStartsWithTheApplicationObject();
};

void TestStartup::picturesDecodedAheadAreTakenOnce()
{
    Pictures files;
    const QString red = files.write(QStringLiteral("red.png"), filled(Qt::red));
    const QString blue = files.write(QStringLiteral("blue.png"), filled(Qt::blue));
    QVERIFY(!red.isEmpty() && !blue.isEmpty());

    PngPreload preload({red, blue});
    preload.decode();
    // What is read now is what was decoded ahead, not the file as it is.
    QVERIFY(!files.write(QStringLiteral("red.png"), filled(Qt::green)).isEmpty());
    const QImage decodedAhead = readPng(red);
    QCOMPARE(decodedAhead.size(), QSize(24, 16));
    QCOMPARE(decodedAhead.pixelColor(23, 15), QColor(Qt::red));
    QCOMPARE(readPng(blue).pixelColor(0, 0), QColor(Qt::blue));
    // Taken once: the next reader reads the file again.
    QCOMPARE(readPng(red).pixelColor(0, 0), QColor(Qt::green));
}

void TestStartup::aPictureNotYetDecodedIsDecodedByItsReader()
{
    Pictures files;
    const QString first = files.write(QStringLiteral("first.png"), filled(Qt::red));
    const QString second = files.write(QStringLiteral("second.png"), filled(Qt::blue));

    // Declared first so that, should the reader wait, the preload goes first
    // and lets it go rather than the test hanging.
    std::future<QImage> read;
    PngPreload preload({first, second});
    // Nobody decodes: a reader that waited for its turn would wait forever.
    read = std::async(std::launch::async, [&] { return readPng(second); });
    QCOMPARE(read.wait_for(10s), std::future_status::ready);
    QCOMPARE(read.get().pixelColor(0, 0), QColor(Qt::blue));

    // The preload then skips it, and still hands over the other.
    QVERIFY(!files.write(QStringLiteral("second.png"), filled(Qt::green)).isEmpty());
    preload.decode();
    QCOMPARE(readPng(first).pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(readPng(second).pixelColor(0, 0), QColor(Qt::green));
}

void TestStartup::readersWaitForPicturesBeingDecoded()
{
    // Noise, so that each takes a few milliseconds to decode and a reader
    // following the preload finds most of them being decoded.
    Pictures files;
    QStringList paths;
    QRandomGenerator random(19);
    for (int i = 0; i < 8; ++i) {
        QImage image(384, 384, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = random.generate() | 0xff000000u;
        }
        image.setPixelColor(0, 0, QColor(i * 30, 0, 0));
        paths.append(files.write(QStringLiteral("%1.png").arg(i), image));
    }

    for (int round = 0; round < 20; ++round) {
        std::future<void> decoding;
        PngPreload preload(paths);
        decoding = std::async(std::launch::async, [&] { preload.decode(); });
        for (int i = 0; i < paths.size(); ++i) {
            const QImage image = readPng(paths.at(i));
            QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("round %1, picture %2")
                                                     .arg(round)
                                                     .arg(i)));
            QCOMPARE(image.pixelColor(0, 0), QColor(i * 30, 0, 0));
        }
        QCOMPARE(decoding.wait_for(10s), std::future_status::ready);
    }
}

void TestStartup::warmUpEndsWhenTheApplicationNeverStarts()
{
    std::atomic<int> ran = 0;
    auto ending = std::async(std::launch::async, [&] {
        StartupWarmUp warmUp([&] { ++ran; });
        warmUp.waitForFontConfig();
        // An error box, say, and the program ends before its window is built.
    });
    QCOMPARE(ending.wait_for(30s), std::future_status::ready);
    QCOMPARE(ran.load(), 0);
}

void TestStartup::warmUpBuildsTheFontListOnceStarted()
{
    std::atomic<int> ran = 0;
    QThread* ranOn = nullptr;
    QStringList familiesThen;
    {
        StartupWarmUp warmUp([&] {
            ranOn = QThread::currentThread();
            familiesThen = QFontDatabase::families();
            // Slow on purpose: finishing must wait for it.
            QThread::msleep(100);
            ++ran;
        });
        warmUp.waitForFontConfig();
        warmUp.applicationStarted();
        warmUp.applicationStarted();
        warmUp.finish();
        QCOMPARE(ran.load(), 1);
    }
    QCOMPARE(ran.load(), 1);
    QVERIFY(ranOn != QThread::currentThread());
    QVERIFY(familiesThen.contains(QStringLiteral("AR PL UMing TW")));
}

void TestStartup::warmUpStartsWithTheApplicationObject()
{
    // Nobody called applicationStarted(): the application object's
    // constructor started it.
    QVERIFY(warmUpBeforeApplication);
    warmUpBeforeApplication->finish();
    QCOMPARE(ranWithApplication.load(), 1);
}

int main(int argc, char** argv)
{
    StartupWarmUp warmUp([] { ++ranWithApplication; });
    warmUp.startWithApplication();
    warmUpBeforeApplication = &warmUp;
    VELMORA_TEST_RUN(TestStartup)
}

#include "tst_startup.moc"
