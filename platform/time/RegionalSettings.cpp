#include "RegionalSettings.h"

#include <QLocale>

RegionalSettings::~RegionalSettings() = default;

QString RegionalSettings::timeSeparator() const
{
    return timeSeparatorOf(QLocale::system().timeFormat(QLocale::ShortFormat));
}

QString RegionalSettings::timeSeparatorOf(const QString& timeFormat)
{
    const QString fallback = QStringLiteral(":");
    const auto isHour = [](QChar c) {
        return c == u'h' || c == u'H';
    };

    // Skip to the hour field, then collect everything up to the minute field.
    // Quoted literals ('h' in "H 'h' mm") count as separator text.
    qsizetype i = 0;
    while (i < timeFormat.size() && !isHour(timeFormat.at(i)))
        ++i;
    if (i == timeFormat.size())
        return fallback;
    while (i < timeFormat.size() && isHour(timeFormat.at(i)))
        ++i;

    QString separator;
    bool quoted = false;
    for (; i < timeFormat.size(); ++i) {
        const QChar c = timeFormat.at(i);
        if (c == u'\'') {
            if (i + 1 < timeFormat.size() && timeFormat.at(i + 1) == u'\'') {
                separator += c; // '' is a literal quote
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (!quoted && c == u'm')
            break;
        separator += c;
    }
    if (i == timeFormat.size())
        return fallback; // no minute field at all

    if (separator.isEmpty())
        return separator;
    const auto codePoints = separator.toUcs4();
    return codePoints.size() == 1 ? separator : fallback;
}
