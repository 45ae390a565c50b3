#include "ProgramIcon.h"

#include <QDir>
#include <QImageReader>
#include <QMap>
#include <QPixmap>

namespace {
QMap<int, QImage> imagesFromFiles(const QString& icoPath, const QString& themeFolder,
                                  const QString& name)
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

    const QDir theme(themeFolder);
    const auto folders = theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        // "<N>x<N>"; parsed by hand, since a regular expression here would
        // load and compile a whole engine for one start-up.
        const qsizetype x = folder.indexOf(u'x');
        bool ok = x > 0;
        const int size = ok ? QStringView(folder).left(x).toInt(&ok) : 0;
        if (!ok || size <= 0 || QStringView(folder).mid(x + 1) != QStringView(folder).left(x)
            || bySize.contains(size))
            continue;
        const QImage image(
            theme.filePath(folder + QStringLiteral("/apps/") + name + QStringLiteral(".png")));
        if (!image.isNull() && image.width() == size && image.height() == size)
            bySize.insert(size, image);
    }

    return bySize;
}

QIcon iconOf(const QMap<int, QImage>& bySize, int largestSize)
{
    QIcon icon;
    for (auto it = bySize.cbegin(); it != bySize.cend(); ++it) {
        if (largestSize <= 0 || it.key() <= largestSize)
            icon.addPixmap(QPixmap::fromImage(it.value()));
    }
    return icon;
}
} // namespace

QIcon iconFromFiles(const QString& icoPath, const QString& themeFolder, const QString& name)
{
    return iconOf(imagesFromFiles(icoPath, themeFolder, name), 0);
}

QIcon programIcon(int largestSize)
{
    return iconOf(imagesFromFiles(QStringLiteral(":/velmora/velmora.ico"),
                                  QStringLiteral(":/velmora/icons/hicolor"),
                                  QStringLiteral("velmora")),
                  largestSize);
}
