#pragma once

#include <QString>

// The user's regional formats, as far as the program uses them.
class RegionalSettings
{
public:
    virtual ~RegionalSettings();

    // The time separator: the one character between hour and minute in the
    // user's time format; ":" when the format puts more than one character
    // there or none can be found; empty when it puts nothing there.
    virtual QString timeSeparator() const;

    // The rule above, applied to a QLocale/CLDR time format such as "HH:mm".
    static QString timeSeparatorOf(const QString& timeFormat);
};
