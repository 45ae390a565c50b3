#pragma once

#include "UrlOpener.h"

#include <QList>

// Records the addresses the program hands to the browser, and opens nothing.
class MockUrlOpener : public UrlOpener
{
public:
    void open(const QUrl& url) override { opened.append(url); }

    QList<QUrl> opened;
};
