#include "ProgramIcon.h"

#include "PngImage.h"

#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QtEndian>

#include <utility>

namespace {

// The width and height a PNG file gives in its header, without decoding it.
QSize pngHeaderSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Signature (8 bytes), then the IHDR chunk: length, type, width, height.
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    return {int(qFromBigEndian<quint32>(head.constData() + 16)),
            int(qFromBigEndian<quint32>(head.constData() + 20))};
}

// An icon whose images are decoded only when one is first asked for. A
// window or a tray wants two or three sizes of the dozen the program
// carries, and the large ones (up to 512 px) would take longer to decode at
// start-up than everything else the icon is for.
class FileIconEngine : public QIconEngine
{
public:
    explicit FileIconEngine(QMap<int, QString> files)
        : m_files(std::move(files))
    {
    }

    QIconEngine* clone() const override { return new FileIconEngine(*this); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(mode);
        Q_UNUSED(state);
        QList<QSize> sizes;
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
            sizes.append(QSize(it.key(), it.key()));
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(mode);
        Q_UNUSED(state);
        const int best = bestSize(size);
        if (best <= 0)
            return {};
        return QSize(best, best).boundedTo(size);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const int best = bestSize(size);
        if (best <= 0)
            return {};
        QPixmap image = decoded(best);
        if (image.isNull())
            return {};
        if (image.width() > size.width() || image.height() > size.height())
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Normal)
            return image;
        // Disabled and selected looks come from the style, as for any icon.
        return QIcon(image).pixmap(image.size(), mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap image = pixmap(rect.size() * dpr, mode, state);
        if (!image.isNull())
            painter->drawPixmap(rect, image);
    }

private:
    // The smallest image at least as large as asked for, else the largest.
    int bestSize(const QSize& size) const
    {
        const int wanted = qMax(size.width(), size.height());
        const auto it = m_files.lowerBound(wanted);
        if (it != m_files.cend())
            return it.key();
        return m_files.isEmpty() ? 0 : m_files.lastKey();
    }

    QPixmap decoded(int size)
    {
        auto it = m_pixmaps.constFind(size);
        if (it == m_pixmaps.cend())
            it = m_pixmaps.insert(size, QPixmap::fromImage(readPng(m_files.value(size))));
        return *it;
    }

    QMap<int, QString> m_files;
    QMap<int, QPixmap> m_pixmaps;
};

} // namespace

namespace {

// Each size's file, from the first folder that holds it.
QMap<int, QString> iconFiles(const QStringList& themeFolders, const QString& name)
{
    QMap<int, QString> bySize;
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
            const QString path = theme.filePath(sizeFolder + QStringLiteral("/apps/") + name
                                                + QStringLiteral(".png"));
            if (pngHeaderSize(path) == QSize(size, size))
                bySize.insert(size, path);
        }
    }
    return bySize;
}

QIcon iconOf(QMap<int, QString> bySize)
{
    if (bySize.isEmpty())
        return {};
    return QIcon(new FileIconEngine(std::move(bySize)));
}

} // namespace

QIcon iconFromFiles(const QStringList& themeFolders, const QString& name)
{
    return iconOf(iconFiles(themeFolders, name));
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
