#include "StartupWarmUp.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <system_error>

namespace {
// The warm-up waiting for the next application object's constructor.
std::atomic<StartupWarmUp*> waitingForApplication = nullptr;

// Takes `warmUp` off the wait, if it is the one waiting.
void stopWaitingForApplication(StartupWarmUp* warmUp)
{
    waitingForApplication.compare_exchange_strong(warmUp, nullptr);
}

// Runs `step` on a thread of its own; where no thread is to be had, the
// step is left to whoever needs it first, as it would be without this.
template <typename Step>
std::thread startThread(Step step)
{
    try {
        return std::thread(step);
    } catch (const std::system_error&) {
        return {};
    }
}
} // namespace

StartupWarmUp::StartupWarmUp(std::function<void()> onceStarted)
    : m_onceStarted(std::move(onceStarted))
{
    m_fonts = startThread([this] { run(); });
    if (!m_fonts.joinable())
        m_fontConfigRead = true;
}

StartupWarmUp::~StartupWarmUp()
{
    finish();
}

void StartupWarmUp::run()
{
    FcInit();
    std::unique_lock lock(m_mutex);
    m_fontConfigRead = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_started || m_finishing; });
    if (!m_started)
        return;
    lock.unlock();
    QFontDatabase::families();
    if (m_onceStarted)
        m_onceStarted();
}

void StartupWarmUp::waitForFontConfig()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_fontConfigRead; });
}

void StartupWarmUp::startWithApplication()
{
    waitingForApplication = this;
    // Qt runs these routines from the application object's constructor,
    // once the platform plugin is loaded and connected to the display, and
    // goes on to set up the rest of the application: a few milliseconds the
    // fonts can use on the other core.
    qAddPreRoutine(&StartupWarmUp::applicationConstructing);
}

void StartupWarmUp::applicationConstructing()
{
    if (StartupWarmUp* warmUp = waitingForApplication.exchange(nullptr))
        warmUp->start();
}

void StartupWarmUp::start()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_started || m_finishing)
            return;
        m_started = true;
    }
    m_changed.notify_all();
}

void StartupWarmUp::applicationStarted()
{
    stopWaitingForApplication(this);
    start();
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing || m_sessionBus.joinable())
            return;
    }
    m_sessionBus = startThread([] { QDBusConnection::sessionBus(); });
}

void StartupWarmUp::finish()
{
    stopWaitingForApplication(this);
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_changed.notify_all();
    if (m_fonts.joinable())
        m_fonts.join();
    if (m_sessionBus.joinable())
        m_sessionBus.join();
}
