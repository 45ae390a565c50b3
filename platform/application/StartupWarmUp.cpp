#include "StartupWarmUp.h"

#include <QDBusConnection>

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace {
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

StartupWarmUp::StartupWarmUp()
    : m_fontConfig(startThread([] { FcInit(); }))
{
}

StartupWarmUp::~StartupWarmUp()
{
    finish();
}

void StartupWarmUp::finish()
{
    waitForFontConfig();
    if (m_sessionBus.joinable())
        m_sessionBus.join();
}

void StartupWarmUp::waitForFontConfig()
{
    if (m_fontConfig.joinable())
        m_fontConfig.join();
}

void StartupWarmUp::connectSessionBus()
{
    if (!m_sessionBus.joinable())
        m_sessionBus = startThread([] { QDBusConnection::sessionBus(); });
}
