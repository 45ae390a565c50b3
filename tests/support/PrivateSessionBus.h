#pragma once

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

// A session bus of the test's own, started before anything connects to the
// session bus: the tray icon then meets only the hosts the test makes, never
// those of the desktop the test runs in. Stopped when the object goes.
class PrivateSessionBus
{
public:
    PrivateSessionBus()
    {
        // The daemon forks and prints its address, then its process id.
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out)
            return;
        char address[512] = {};
        char pid[32] = {};
        const bool read =
            std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out);
        pclose(out);
        if (!read)
            return;
        m_pid = pid_t(std::atol(pid));
        const QByteArray line = QByteArray(address).trimmed();
        setenv("DBUS_SESSION_BUS_ADDRESS", line.constData(), 1);
    }
    ~PrivateSessionBus()
    {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};
