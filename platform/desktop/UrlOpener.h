#pragma once

#include <QUrl>

// Hands a web address to the desktop's default browser. Whether a browser
// opened is not reported: with none installed, or one that fails, nothing
// happens and the program carries on as it was.
class UrlOpener
{
public:
    virtual ~UrlOpener();
    virtual void open(const QUrl& url) = 0;
};

// The desktop's own way (xdg-open and its kin on Linux).
class DesktopUrlOpener : public UrlOpener
{
public:
    void open(const QUrl& url) override;
};
