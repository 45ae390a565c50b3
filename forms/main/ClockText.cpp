/*
 * Builds the clock text from a time: hours, minutes and seconds, each as two ASCII digits, joined
 * by the given separator.
 */
#include "ClockText.h"

namespace {
void appendTwoDigits(QString& out, int value)
{
    // QTime values stay below 60, so two digits always suffice; 7 gives "07".
    out += QChar(u'0' + value / 10);
    out += QChar(u'0' + value % 10);
}
} // namespace

QString formatClockText(QTime time, const QString& separator)
{
    QString text;
    text.reserve(6 + 2 * separator.size());
    appendTwoDigits(text, time.hour());
    text += separator;
    appendTwoDigits(text, time.minute());
    text += separator;
    appendTwoDigits(text, time.second());
    return text;
}
