#include "UrlOpener.h"

#include <QDesktopServices>

UrlOpener::~UrlOpener() = default;

void DesktopUrlOpener::open(const QUrl& url)
{
    // The result is not looked at: a missing or failing browser shows the
    // person nothing, and the caller's state stays as it is.
    QDesktopServices::openUrl(url);
}
