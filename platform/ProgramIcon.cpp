/*
 * Builds the program's icon from an ICO file plus per-size PNGs in a theme folder, keeping one
 * square image per pixel size. Sizes already taken from the ICO win over theme images of the same
 * size. withImagesUpTo copies an icon, keeping only its sizes up to a limit.
 */
#include "ProgramIcon.h"

#include <QDir>
#include <QImageReader>
#include <QMap>
#include <QPixmap>

QIcon iconFromFiles(const QString& icoPath, const QString& themeFolder, const QString& name)
{
    QMap<int, QImage> bySize;

    QImageReader ico(icoPath, "ico");
    for (int i = 0; i < ico.imageCount(); ++i) {
        // An image that cannot be reached ends the scan, so later ICO images are not read.
        if (!ico.jumpToImage(i))
            break;
        const QImage image = ico.read();
        // A later image of the same size replaces an earlier one: the deep
        // images follow the 256-colour ones.
        if (!image.isNull() && image.width() == image.height())
            bySize.insert(image.width(), image);
    }

    const QDir theme(themeFolder);
    const auto folders = theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        // "<N>x<N>"; parsed by hand, since a regular expression here would
        // load and compile a whole engine for one start-up.
        const qsizetype x = folder.indexOf(u'x');
        bool ok = x > 0;
        const int size = ok ? QStringView(folder).left(x).toInt(&ok) : 0;
        // A folder "48x48" yields 48; "48x32", "x48" and "0x0" are skipped, as is any size the ICO
        // already gave.
        if (!ok || size <= 0 || QStringView(folder).mid(x + 1) != QStringView(folder).left(x)
            || bySize.contains(size))
            continue;
        const QImage image(
            theme.filePath(folder + QStringLiteral("/apps/") + name + QStringLiteral(".png")));
        if (!image.isNull() && image.width() == size && image.height() == size)
            bySize.insert(size, image);
    }

    QIcon icon;
    // QMap iterates in ascending key order, so the pixmaps go in smallest first.
    for (const QImage& image : std::as_const(bySize))
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QIcon withImagesUpTo(const QIcon& icon, int largestSize)
{
    QIcon smaller;
    const auto sizes = icon.availableSizes();
    for (const QSize& size : sizes) {
        if (size.width() <= largestSize && size.height() <= largestSize)
            smaller.addPixmap(icon.pixmap(size, 1.0));
    }
    return smaller;
}

QIcon programIcon()
{
    return iconFromFiles(QStringLiteral(":/velmora/velmora.ico"),
                         QStringLiteral(":/velmora/icons/hicolor"), QStringLiteral("velmora"));
}
