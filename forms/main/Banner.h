#pragma once

#include <QRect>

class QPainter;

// The banner's artwork as shapes and text: the sky of banner.jpg, shading
// from deep to pale blue, with the program's name across it in white. The
// picture has one pixel for each of the window's; on a screen that has
// more, this drawing takes its place and stays as sharp as the rest of the
// window.
void paintBanner(QPainter& painter, const QRect& rect);
