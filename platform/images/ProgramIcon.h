#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// The program's icon, for its windows and its tray icon: every image of the
// carried .ico (at a size held twice, the later and deeper image), plus the
// icon theme's renders of sizes the .ico lacks, such as a panel's 22 px.
// Whoever draws it gets the image that best fits the size asked for.
QIcon programIcon();

// The icon's images no larger than largestSize, sharing their pixels.
QIcon withImagesUpTo(const QIcon& icon, int largestSize);

// The same, from folders laid out like an icon theme's hicolor folder
// (<N>x<N>/apps/<name>.png): each size from the first folder that holds it.
// The .ico's images are decoded at build time into such a folder, so that
// no image plugin is loaded to read them.
QIcon iconFromFiles(const QStringList& themeFolders, const QString& name);
