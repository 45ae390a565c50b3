#include "FirstFrame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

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
