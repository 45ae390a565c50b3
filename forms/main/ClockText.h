#pragma once

#include <QString>
#include <QTime>

// The clock text: hh, separator, mm, separator, ss; 24-hour, zero-padded,
// ASCII digits, the fraction of the second dropped (never rounded up).
QString formatClockText(QTime time, const QString& separator);
