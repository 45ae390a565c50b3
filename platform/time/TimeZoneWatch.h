#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Notices when another local time zone is chosen (the zone file, usually
// /etc/localtime, replaced or rewritten) and when the rules of the zone in
// use are updated (the file it links to replaced, as a tzdata upgrade does).
// Costs nothing while nothing changes: the kernel reports changes to the
// two folders involved, and the program does not look in between.
class TimeZoneWatch : public QObject
{
    Q_OBJECT
public:
    explicit TimeZoneWatch(const QString& zoneFile, QObject* parent = nullptr);
    ~TimeZoneWatch() override;

    // Whether changes can be noticed here at all.
    bool isWatching() const { return m_fd >= 0; }

signals:
    // The zone file, or the file it links to, was replaced or rewritten.
    void changed();

private:
    struct Watched
    {
        int descriptor = -1;
        QByteArray folder;
        QByteArray name;
    };

    void watch(Watched& watched, const QString& path);
    void watchZone();
    void onReadable();

    QString m_zoneFile;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    Watched m_link;
    Watched m_target;
};
