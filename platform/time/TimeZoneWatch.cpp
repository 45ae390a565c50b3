#include "TimeZoneWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

TimeZoneWatch::TimeZoneWatch(const QString& zoneFile, QObject* parent)
    : QObject(parent)
    , m_zoneFile(zoneFile)
{
#ifdef Q_OS_LINUX
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    watchZone();
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TimeZoneWatch::onReadable);
#endif
}

TimeZoneWatch::~TimeZoneWatch()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void TimeZoneWatch::watch(Watched& watched, const QString& path)
{
#ifdef Q_OS_LINUX
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (folder != watched.folder) {
        // A folder has one watch however often it is asked for: the one the
        // zone file lies in stays.
        if (watched.descriptor >= 0 && &watched != &m_link && watched.folder != m_link.folder)
            ::inotify_rm_watch(m_fd, watched.descriptor);
        // Files are put in place whole (written beside and renamed over, or
        // unlinked and linked again) or now and then rewritten in place; a
        // deletion alone is not a new zone, and the replacement follows.
        watched.descriptor =
            ::inotify_add_watch(m_fd, folder.constData(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
        watched.folder = folder;
    }
    watched.name = QFile::encodeName(info.fileName());
#else
    Q_UNUSED(watched);
    Q_UNUSED(path);
#endif
}

void TimeZoneWatch::watchZone()
{
    watch(m_link, m_zoneFile);
    const QString target = QFileInfo(m_zoneFile).canonicalFilePath();
    watch(m_target, target.isEmpty() ? m_zoneFile : target);
}

void TimeZoneWatch::onReadable()
{
#ifdef Q_OS_LINUX
    bool zoneChanged = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->len == 0)
                continue;
            const auto is = [event](const Watched& w) {
                return event->wd == w.descriptor && qstrcmp(w.name.constData(), event->name) == 0;
            };
            if (is(m_link) || is(m_target))
                zoneChanged = true;
        }
    }
    if (!zoneChanged)
        return;
    // The link may now lead to another zone's file.
    watchZone();
    emit changed();
#endif
}
