#pragma once

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>

class QWidget;

// Gives memory back whenever the program comes to rest: heap left free by
// building windows and drawing texts, and the pages of font files read to
// draw them. A program that sits in the tray all day then keeps no more than
// it uses. Pages of a font that are drawn from later come back from the page
// cache as they are touched again.
//
// Rest begins when the delay has passed after the start, or after one of the
// watched windows was last hidden (to the tray, or a pop-up closed).
class RestingMemory : public QObject
{
    Q_OBJECT
public:
    explicit RestingMemory(std::chrono::milliseconds delay, QObject* parent = nullptr);

    void watch(QWidget* window);

    struct Range
    {
        quintptr start = 0;
        quintptr end = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    // The read-only mappings of font files in the text of /proc/PID/maps.
    // Only these may be dropped: a read-only mapping has no page of its own
    // that a later touch could not read again from the file.
    static QList<Range> fontMappings(QByteArrayView maps);

    // Trims the heap and drops the resident pages of the process's font file
    // mappings. Returns the number of mappings dropped.
    static qsizetype release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_rest;
};
