#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Reads a PNG image with the reader built into Qt. Any other way of loading
// an image, even one named as PNG, first loads every image plugin installed
// (to let one of them claim the format), and they then stay loaded for as
// long as the program runs. Null when the file is not a readable PNG.
//
// A picture a live PngPreload names is taken from it: decoded already, or
// waited for while it is being decoded, or decoded here when its turn has
// not come yet (then the preload skips it). Each is decoded once.
QImage readPng(const QString& path);

// Pictures the start-up is known to need, decoded ahead on another thread
// while the user-interface thread does something else. One at a time.
class PngPreload
{
public:
    explicit PngPreload(const QStringList& paths);
    // Whatever was not taken is dropped; readPng decodes it as usual.
    ~PngPreload();
    PngPreload(const PngPreload&) = delete;
    PngPreload& operator=(const PngPreload&) = delete;

    // Decodes the pictures in order, on the calling thread. Call it at most
    // once, and not after the preload is gone.
    void decode();

private:
    QStringList m_paths;
};
