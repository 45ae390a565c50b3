#pragma once

class QWidget;

// Has the window system take up what the last repaint of `widget` showed, so
// that the next repaint of it starts drawing at once. Call it after a repaint
// that has to be quick again later (the clock's, every second), at a moment
// when nothing is due.
//
// Why: on X11 with shared memory, Qt hands the server the window's pixels by
// reference. Before it draws over pixels the server may not have read yet,
// it waits for the server to answer a round trip; done at the next second,
// that wait would lie between the wake-up and the new time on screen. Doing
// it now moves it out of that path. Elsewhere this does nothing.
void settleRepaint(QWidget* widget);
