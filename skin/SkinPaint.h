#pragma once

#include "TbsSkinData.h"

#include <QRect>

class QPainter;

// The shapes the skin is drawn with, from its colours. Everything is drawn
// in the widget's own pixels, so it stays sharp at any scale factor.
namespace SkinPaint {

// A vertical gradient over the rows of rect, the first row in the top colour
// and the last row in the bottom colour.
void fillGradient(QPainter& painter, const QRect& rect, const SkinGradient& gradient);

// A 1-pixel outline just inside rect.
void drawOutline(QPainter& painter, const QRect& rect, const QColor& color);

// A face filling rect: its border, rounded by radius, and its two halves.
void drawFace(QPainter& painter, const QRect& rect, const SkinFace& face, int radius);

} // namespace SkinPaint
