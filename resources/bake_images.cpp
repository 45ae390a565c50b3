// Decodes the program's pictures at build time into PNG, the one format Qt
// reads without loading a plugin: a JPEG or an ICO decoded at start-up loads
// Qt's image plugins (and libjpeg), which then stay in memory for as long as
// the program runs. The pixels are those Qt's own readers give.
//
//   velmora-bake-images picture IN OUT.png
//   velmora-bake-images icon IN.ico OUTDIR NAME
//
// "icon" writes each square image of the .ico as OUTDIR/<N>x<N>/apps/NAME.png,
// laid out as an icon theme; of two images of one size the later one, the
// deeper image following the 256-colour one, is kept.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <cstdio>

namespace {

bool writePng(const QImage& image, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "png")) {
        std::fprintf(stderr, "velmora-bake-images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int picture(const QString& in, const QString& out)
{
    QImageReader reader(in);
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "velmora-bake-images: %s: %s\n", qPrintable(in),
                     qPrintable(reader.errorString()));
        return 1;
    }
    return writePng(image, out) ? 0 : 1;
}

int icon(const QString& in, const QString& outDir, const QString& name)
{
    QImageReader ico(in, "ico");
    QMap<int, QImage> bySize;
    for (int i = 0; i < ico.imageCount(); ++i) {
        if (!ico.jumpToImage(i))
            break;
        const QImage image = ico.read();
        if (!image.isNull() && image.width() == image.height())
            bySize.insert(image.width(), image);
    }
    if (bySize.isEmpty()) {
        std::fprintf(stderr, "velmora-bake-images: %s: no square image\n", qPrintable(in));
        return 1;
    }
    for (auto it = bySize.cbegin(); it != bySize.cend(); ++it) {
        const QString size = QString::number(it.key());
        if (!writePng(it.value(), QStringLiteral("%1/%2x%2/apps/%3.png").arg(outDir, size, name)))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("picture"))
        return picture(args.at(2), args.at(3));
    if (args.size() == 5 && args.at(1) == QLatin1String("icon"))
        return icon(args.at(2), args.at(3), args.at(4));
    std::fprintf(stderr, "usage: velmora-bake-images picture IN OUT.png\n"
                         "       velmora-bake-images icon IN.ico OUTDIR NAME\n");
    return 2;
}
