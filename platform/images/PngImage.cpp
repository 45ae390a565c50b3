#include "PngImage.h"

#include <QHash>
#include <QImageReader>

#include <condition_variable>
#include <mutex>

namespace {

QImage decodePng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The pictures of the live preload, by path, until a reader takes them.
struct Preloaded
{
    enum class State { Waiting, Decoding, Decoded };
    struct Picture
    {
        State state = State::Waiting;
        QImage image;
    };

    std::mutex mutex;
    std::condition_variable decoded;
    QHash<QString, Picture> pictures;
};

Preloaded& preloaded()
{
    static Preloaded registry;
    return registry;
}

} // namespace

QImage readPng(const QString& path)
{
    Preloaded& registry = preloaded();
    {
        std::unique_lock lock(registry.mutex);
        auto it = registry.pictures.find(path);
        if (it != registry.pictures.end() && it->state == Preloaded::State::Waiting) {
            // Its turn has not come: rather than wait for the pictures before
            // it, the reader decodes it, and the preload finds it gone.
            registry.pictures.erase(it);
        } else if (it != registry.pictures.end()) {
            registry.decoded.wait(lock, [&] {
                const auto found = registry.pictures.constFind(path);
                return found == registry.pictures.cend()
                    || found->state == Preloaded::State::Decoded;
            });
            // Gone only if the preload went meanwhile.
            it = registry.pictures.find(path);
            if (it != registry.pictures.end()) {
                QImage image = std::move(it->image);
                registry.pictures.erase(it);
                return image;
            }
        }
    }
    return decodePng(path);
}

PngPreload::PngPreload(const QStringList& paths)
    : m_paths(paths)
{
    Preloaded& registry = preloaded();
    std::lock_guard lock(registry.mutex);
    registry.pictures.clear();
    for (const QString& path : paths)
        registry.pictures.insert(path, {});
}

PngPreload::~PngPreload()
{
    Preloaded& registry = preloaded();
    {
        std::lock_guard lock(registry.mutex);
        registry.pictures.clear();
    }
    registry.decoded.notify_all();
}

void PngPreload::decode()
{
    Preloaded& registry = preloaded();
    std::unique_lock lock(registry.mutex);
    for (const QString& path : std::as_const(m_paths)) {
        auto it = registry.pictures.find(path);
        if (it == registry.pictures.end() || it->state != Preloaded::State::Waiting)
            continue;
        it->state = Preloaded::State::Decoding;
        lock.unlock();
        QImage image = decodePng(path);
        lock.lock();
        it = registry.pictures.find(path);
        if (it != registry.pictures.end()) {
            it->image = std::move(image);
            it->state = Preloaded::State::Decoded;
        }
        registry.decoded.notify_all();
    }
}
