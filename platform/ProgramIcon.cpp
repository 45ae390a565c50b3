#include "ProgramIcon.h"

#include <QDir>
#include <QImageReader>
#include <QMap>
#include <QPixmap>
#include <QRegularExpression>

QIcon iconFromFiles(const QString& icoPath, const QString& themeFolder, const QString& name)
{
    QMap<int, QImage> bySize;

    QImageReader ico(icoPath, "ico");
    for (int i = 0; i < ico.imageCount(); ++i) {
        if (!ico.jumpToImage(i))
            break;
        const QImage image = ico.read();
        // A later image of the same size replaces an earlier one: the deep
        // images follow the 256-colour ones.
        if (!image.isNull() && image.width() == image.height())
            bySize.insert(image.width(), image);
    }

    static const QRegularExpression sizeFolder(QStringLiteral("^(\\d+)x\\1$"));
    const QDir theme(themeFolder);
    const auto folders = theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        const auto match = sizeFolder.match(folder);
        if (!match.hasMatch())
            continue;
        const int size = match.captured(1).toInt();
        if (bySize.contains(size))
            continue;
        const QImage image(
            theme.filePath(folder + QStringLiteral("/apps/") + name + QStringLiteral(".png")));
        if (!image.isNull() && image.width() == size && image.height() == size)
            bySize.insert(size, image);
    }

    QIcon icon;
    for (const QImage& image : std::as_const(bySize))
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QIcon programIcon()
{
    return iconFromFiles(QStringLiteral(":/velmora/velmora.ico"),
                         QStringLiteral(":/velmora/icons/hicolor"), QStringLiteral("velmora"));
}
