#pragma once

#include <QIcon>
#include <QString>

// The program's icon, for its windows and its tray icon: every image of the
// carried .ico (at a size held twice, the later and deeper image), plus the
// icon theme's renders of sizes the .ico lacks, such as a panel's 22 px.
// Whoever draws it gets the image that best fits the size asked for.
QIcon programIcon();

// The icon's images no larger than largestSize, sharing their pixels.
QIcon withImagesUpTo(const QIcon& icon, int largestSize);

// The same, from an .ico file and a folder laid out like an icon theme's
// hicolor folder (<N>x<N>/apps/<name>.png).
QIcon iconFromFiles(const QString& icoPath, const QString& themeFolder, const QString& name);
