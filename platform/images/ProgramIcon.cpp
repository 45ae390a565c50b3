#include "ProgramIcon.h"

#include "PngImage.h"

#include <QDir>
#include <QMap>
#include <QPixmap>

QIcon iconFromFiles(const QStringList& themeFolders, const QString& name)
{
    QMap<int, QImage> bySize;
    for (const QString& folder : themeFolders) {
        const QDir theme(folder);
        const auto sizes = theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& sizeFolder : sizes) {
            // "<N>x<N>"; parsed by hand, since a regular expression here would
            // load and compile a whole engine for one start-up.
            const qsizetype x = sizeFolder.indexOf(u'x');
            bool ok = x > 0;
            const int size = ok ? QStringView(sizeFolder).left(x).toInt(&ok) : 0;
            if (!ok || size <= 0
                || QStringView(sizeFolder).mid(x + 1) != QStringView(sizeFolder).left(x)
                || bySize.contains(size))
                continue;
            const QImage image = readPng(theme.filePath(sizeFolder + QStringLiteral("/apps/") + name
                                                        + QStringLiteral(".png")));
            if (!image.isNull() && image.width() == size && image.height() == size)
                bySize.insert(size, image);
        }
    }

    QIcon icon;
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
    return iconFromFiles(
        {QStringLiteral(":/velmora/ico"), QStringLiteral(":/velmora/icons/hicolor")},
        QStringLiteral("velmora"));
}
