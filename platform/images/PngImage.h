#pragma once

#include <QImage>
#include <QString>

// Reads a PNG image with the reader built into Qt. Any other way of loading
// an image, even one named as PNG, first loads every image plugin installed
// (to let one of them claim the format), and they then stay loaded for as
// long as the program runs. Null when the file is not a readable PNG.
QImage readPng(const QString& path);
