#include "UrlOpener.h"

#include <QDesktopServices>

UrlOpener::~UrlOpener() = default;

void DesktopUrlOpener::open(const QUrl& url)
{
    // The result is not looked at: a missing or failing browser shows the
    // person nothing, and the caller's state stays as it is. Qt would say on
    // standard error that it found no browser; the program writes no log.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QDesktopServices::openUrl(url);
    qInstallMessageHandler(previous);
}
