#include "RepaintSettle.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

void settleRepaint(QWidget* widget)
{
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!x11 || !widget->isVisible())
        return;
    QWidget* window = widget->window();
    const QWindow* handle = window->windowHandle();
    QBackingStore* store = window->backingStore();
    // A window with an alpha channel clears whatever area a paint begins on;
    // with nothing drawn after, that area would be lost.
    if (!store || !handle || !handle->isExposed() || handle->format().hasAlpha())
        return;
    // Beginning a paint is where the backing store waits for the server;
    // ending it with nothing drawn leaves the pixels as they are.
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    store->beginPaint(area);
    store->endPaint();
}
