/*
 * Decodes one PNG file with Qt's built-in reader, format detection off.
 */
#include "PngImage.h"

#include <QImageReader>

QImage readPng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
