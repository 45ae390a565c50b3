#include "FirstFrame.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Lives as the window's child, so that work for a window that is gone is
// dropped with it.
class FirstFrameWatch : public QObject
{
public:
    FirstFrameWatch(QWidget* window, std::function<void()> work, std::chrono::milliseconds latest)
        : QObject(window)
        , m_widget(window)
        , m_work(std::move(work))
    {
        m_latest.setSingleShot(true);
        connect(&m_latest, &QTimer::timeout, this, &FirstFrameWatch::run);
        m_latest.start(latest);
        // The native window is made when the window is first shown.
        window->installEventFilter(this);
        watchHandle();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget) {
            if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
                watchHandle();
            return false;
        }
        // Seen before the window handles it: the frame is painted and flushed
        // while the exposure is handled, so the work is queued behind it.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            runSoon();
        return false;
    }

private:
    void watchHandle()
    {
        QWindow* handle = m_widget->windowHandle();
        if (!handle || handle == m_handle.data())
            return;
        m_handle = handle;
        handle->installEventFilter(this);
        if (handle->isExposed())
            runSoon();
    }

    void runSoon()
    {
        m_latest.stop();
        QMetaObject::invokeMethod(this, &FirstFrameWatch::run, Qt::QueuedConnection);
    }

    void run()
    {
        if (!m_work)
            return;
        m_widget->removeEventFilter(this);
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_latest.stop();
        const std::function<void()> work = std::exchange(m_work, nullptr);
        deleteLater();
        work();
    }

    QWidget* m_widget;
    QPointer<QWindow> m_handle;
    std::function<void()> m_work;
    QTimer m_latest;
};

} // namespace

void afterFirstFrame(QWidget* window, std::function<void()> work, std::chrono::milliseconds latest)
{
    if (!window) {
        QTimer::singleShot(0, std::move(work));
        return;
    }
    new FirstFrameWatch(window, std::move(work), latest);
}

void prepareFirstFrame(QWidget* window)
{
    QBackingStore* store = window && window->isVisible() ? window->backingStore() : nullptr;
    if (!store)
        return;
    // The size the first paint asks for, so that it finds the store made.
    store->resize(window->size());
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    if (!image || image->isNull())
        return;
    // constBits(): bits() would detach the image, were its data shared.
    const auto first = reinterpret_cast<std::uintptr_t>(image->constBits());
    static const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = first & ~(page - 1);
    const std::uintptr_t end = (first + std::uintptr_t(image->sizeInBytes()) + page - 1) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    // One call instead of a fault per page; where the kernel lacks it (before
    // 5.14), the pages are mapped by the paint, as without this.
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}
