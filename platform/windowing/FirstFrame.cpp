#include "FirstFrame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

class FirstFrameWatch : public QObject
{
public:
    FirstFrameWatch(QWindow* window, std::function<void()> work, std::chrono::milliseconds latest)
        : QObject(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
        m_latest.setSingleShot(true);
        connect(&m_latest, &QTimer::timeout, this, &FirstFrameWatch::run);
        m_latest.start(latest);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Seen before the window handles it: the frame is painted and flushed
        // while the exposure is handled, so the work is queued behind it.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            m_latest.stop();
            QMetaObject::invokeMethod(this, &FirstFrameWatch::run, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run()
    {
        if (!m_work)
            return;
        parent()->removeEventFilter(this);
        const std::function<void()> work = std::exchange(m_work, nullptr);
        deleteLater();
        work();
    }

    std::function<void()> m_work;
    QTimer m_latest;
};

} // namespace

void afterFirstFrame(QWidget* window, std::function<void()> work, std::chrono::milliseconds latest)
{
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle) {
        QTimer::singleShot(0, std::move(work));
        return;
    }
    new FirstFrameWatch(handle, std::move(work), latest);
}
